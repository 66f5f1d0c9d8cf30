// The font module on the embedded image and on small images made here:
// the scan of the marker row, measuring, and drawing checked pixel by pixel
// against the model of font_model.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SFont.h"
#include "font_model.h"

namespace {

// Tests the font module by comparing what it measures and draws with the independent model, first
// on the embedded image and then on small images painted here. A typical test makes a target
// surface, fills it with a known colour, lets the module write on it, and compares the result with
// a blank picture on which model_write placed the same text. A surface given to font_from_surface
// is not freed by the tests afterwards; font_free ends its use. Some tests overwrite the edge
// entries past edge_count, which shows whether the module reads beyond what its scan recorded.
SDL_Surface *panel_surface(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
}

class EmbeddedFont : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image = decode_font_image();
        // A second decode, so that the model reads pixels from a surface the font module has not
        // been given.
        font = font_from_surface(decode_font_image());
        if (image)
            cells = embedded_cells(image);
    }
    static void TearDownTestSuite()
    {
        // The font may be null after a failed setup; SDL_FreeSurface takes null by itself.
        if (font)
            font_free(font);
        SDL_FreeSurface(image);
        font = nullptr;
        image = nullptr;
    }
    void SetUp() override
    {
        // Stops the test body if the shared setup failed, starting with the image, whose failure
        // SDL can explain.
        ASSERT_NE(image, nullptr) << SDL_GetError();
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(cells.cells.size(), static_cast<size_t>(MODEL_GLYPHS));
    }

    // Draws text on a black panel-format target and compares it with the model.
    std::string draw_and_compare(SDL_Surface *target, int x, int y, const char *text)
    {
        // Black counts as background in an InkPicture, so only what font_write adds can differ
        // from the model's blank picture.
        fill_rgb(target, PICTURE_BLACK);
        font_write(target, font, x, y, text);
        InkPicture expected = blank_picture(target->w, target->h);
        model_write(&expected, image, cells, x, y, text);
        return first_difference(expected, ink_of(target));
    }

    static SDL_Surface *image;  // for the model
    static BitmapFont *font;    // made from a decode of its own
    static FontCells cells;
};
SDL_Surface *EmbeddedFont::image;
BitmapFont *EmbeddedFont::font;
FontCells EmbeddedFont::cells;

TEST_F(EmbeddedFont, ScanRecordsEveryMarkerRun)
{
    // Two entries for each run, its first column and the column after it: 94 glyphs stand between
    // 95 runs, which gives 190.
    EXPECT_EQ(font->edge_count, 190);
    EXPECT_EQ(font->last_column, 1684);  // the last run reaches the right edge
    // The marker row is not part of a glyph: 23 - 1 = 22.
    EXPECT_EQ(font_line_height(font), 22);
    EXPECT_EQ(font->edges[0], 0);
    EXPECT_EQ(font->edges[1], 1);  // "!" covers columns 1 to 6
    EXPECT_EQ(font->edges[2], 7);
    EXPECT_EQ(font->edges[188], 1682);
    EXPECT_EQ(font->edges[189], 1684);
    // Cell k lies between the end of run k and the start of run k + 1. For "!" that is edges[2] -
    // edges[1] = 7 - 1 = 6; for "~", k = 93, the cell ends at edges[188].
    for (int k = 0; k < MODEL_GLYPHS; k++)
        EXPECT_EQ(font->edges[2 * k + 2] - font->edges[2 * k + 1], MODEL_CELL_WIDTHS[k])
            << "cell of '" << static_cast<char>(MODEL_FIRST_CODE + k) << "'";
    // The key must be the image's black background, or drawing would cover the target with whole
    // cells instead of ink.
    EXPECT_TRUE(font->surface->flags & SDL_SRCCOLORKEY);
    EXPECT_EQ(font->surface->format->colorkey, SDL_MapRGB(font->surface->format, 0, 0, 0));
}

struct Measure {
    const char *text;
    int width;
};

// A width is the plain sum of the cell advances, with nothing added between glyphs: "AMW" is 17 +
// 17 + 21 = 55. Bytes without a cell count 6 each, so four control bytes give 24.
const Measure MEASURES[] = {
    {"press / or ? for help", 212},
    {"", 0},
    {" ", 6},
    {"          ", 60},
    {"\t\n\x01\x1f", 24},          // control bytes advance like a space
    {"\x80\xa0\xff", 18},          // so do bytes of 128 and more
    {"!", 6},
    {"~", 13},
    {"AMW", 17 + 17 + 21},
    {"Hello, World!", 15 + 13 + 6 + 6 + 13 + 5 + 6 + 21 + 13 + 10 + 6 + 13 + 6},
};

TEST_F(EmbeddedFont, MeasuresByTheCellTable)
{
    for (const Measure &m : MEASURES)
        EXPECT_EQ(font_text_width(font, m.text), m.width) << '"' << m.text << '"';
    EXPECT_EQ(font_text_width(font, nullptr), 0);
    std::string all;
    for (int c = MODEL_FIRST_CODE; c <= MODEL_LAST_CODE; c++)
        all += static_cast<char>(c);
    // The 94 cells together; the other 548 of the image's 1684 columns are marker runs.
    EXPECT_EQ(font_text_width(font, all.c_str()), 1136);
}

struct Drawing {
    const char *name;
    const char *text;
    int x, y, w, h;
};

// Each case puts the pen or a cell across a different edge. "WWA" from column 2 moves the pen to 2
// + 21 + 21 = 44, the first column outside its target, so the A must not appear. "ABC" from -10
// shows only the last 7 of the 17 columns of A. "every glyph" ends at 5 + 1136 = 1141, inside its
// 1150 columns. Strings are split after hex escapes because a following C or D would be read as
// another hex digit.
const Drawing DRAWINGS[] = {
    {"inside", "Hello, World!", 8, 0, 200, 30},
    {"descenders clipped at the bottom", "{[(|)]} jgpqy,;", 3, 4, 180, 24},
    {"clipped at the top", "  Tall Q ab", 0, -3, 120, 22},
    {"crossing the right edge", "MWMW", 8, 0, 40, 22},
    {"pen exactly at the right edge", "WWA", 2, 0, 44, 22},
    {"pen left of the target", "ABC", -10, 2, 40, 30},
    {"odd run before the cell at column 0", "!\"#$", 0, 0, 60, 22},
    {"control and high bytes", "A\tB\x80" "C\xff" "D\x01" "E", 2, 0, 130, 22},
    {"pen past the right edge", "ABC", 61, 0, 60, 22},
    {"every glyph",
     "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
     5, 0, 1150, 22},
};

TEST_F(EmbeddedFont, DrawsEachCellAtThePen)
{
    for (const Drawing &d : DRAWINGS) {
        SDL_Surface *target = panel_surface(d.w, d.h);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(draw_and_compare(target, d.x, d.y, d.text), "") << d.name;
        SDL_FreeSurface(target);
    }
}

TEST_F(EmbeddedFont, DrawsOntoTargetsOfOtherPixelSizes)
{
    struct Format {
        int bits;
        Uint32 r, g, b;
    };
    // The font image has 24 bits per pixel, so these targets also test the conversion of the ink
    // colour to other masks and sizes.
    const Format formats[] = {
        {16, 0xF800, 0x07E0, 0x001F},
        {24, 0xFF0000, 0x00FF00, 0x0000FF},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF},
    };
    for (const Format &f : formats) {
        SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, 90, 26, f.bits, f.r, f.g, f.b, 0);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(draw_and_compare(target, 4, 2, "Ag|j~"), "") << f.bits << " bits";
        SDL_FreeSurface(target);
    }
}

// Only ink is copied: the background of the cells and of the runs beside
// them is the colour key, so what was on the target stays.
TEST_F(EmbeddedFont, LeavesTheTargetUnderTheGlyphBackground)
{
    // Neither the background nor the ink colour, so a black pixel copied by mistake is visible.
    const Rgb blue = {0, 0, 255};
    SDL_Surface *target = panel_surface(80, 22);
    ASSERT_NE(target, nullptr);
    fill_rgb(target, blue);
    font_write(target, font, 3, 0, "H!g");
    InkPicture expected = blank_picture(target->w, target->h);
    model_write(&expected, image, cells, 3, 0, "H!g");
    // Compared in real colours, since an InkPicture cannot tell blue from another wrong colour.
    for (int y = 0; y < target->h; y++)
        for (int x = 0; x < target->w; x++)
            ASSERT_EQ(surface_rgb(target, x, y), expected.at(x, y) ? PICTURE_TEXT_GREEN : blue)
                << "(" << x << ", " << y << ")";
    SDL_FreeSurface(target);
}

TEST_F(EmbeddedFont, CentresByTheMeasuredWidth)
{
    struct Centred {
        const char *text;
        int w;
        int x;  // target width / 2 - text width / 2, each halving truncated
    };
    // The first text is 212 wide: 230 / 2 - 212 / 2 = 115 - 106 = 9. "A" is 17 wide: 50 - 8 = 42.
    // An empty text has width 0 and draws nothing.
    const Centred cases[] = {{"press / or ? for help", 230, 9}, {"A", 101, 42}, {"", 50, 25}};
    for (const Centred &c : cases) {
        SDL_Surface *target = panel_surface(c.w, 30);
        ASSERT_NE(target, nullptr);
        font_write_centered(target, font, 4, c.text);
        InkPicture expected = blank_picture(c.w, 30);
        model_write(&expected, image, cells, c.x, 4, c.text);
        EXPECT_EQ(first_difference(expected, ink_of(target)), "") << c.text;
        SDL_FreeSurface(target);
    }
}

TEST_F(EmbeddedFont, NullTextDrawsNothing)
{
    SDL_Surface *target = panel_surface(40, 22);
    ASSERT_NE(target, nullptr);
    fill_rgb(target, PICTURE_BLACK);
    // Null is accepted as a text without glyphs, both with a given position and when the width has
    // to be measured first.
    font_write(target, font, 8, 0, nullptr);
    font_write_centered(target, font, 0, nullptr);
    EXPECT_EQ(first_difference(blank_picture(40, 22), ink_of(target)), "");
    SDL_FreeSurface(target);
}

// Byte 127 passes the range test but its cell would need edge entries that
// the scan never wrote; with those entries poisoned it must still draw
// nothing and advance like a space.
TEST_F(EmbeddedFont, ByteBeyondTheLastCellReadsNoUnwrittenEdge)
{
    // A font of its own, because the edge table is changed below and the suite's font is shared.
    BitmapFont *poisoned = font_from_surface(decode_font_image());
    ASSERT_NE(poisoned, nullptr);
    // Byte 127 would be cell 94, from edges[189] to edges[190]. The second is the first unwritten
    // entry, and using it would give a width of 30000 - 1684 = 28316 instead of 6.
    for (int i = poisoned->edge_count; i < FONT_EDGE_CAPACITY; i++)
        poisoned->edges[i] = 30000;
    EXPECT_EQ(font_text_width(poisoned, "\x7f"), MODEL_SPACE_ADVANCE);
    SDL_Surface *target = panel_surface(60, 22);
    ASSERT_NE(target, nullptr);
    fill_rgb(target, PICTURE_BLACK);
    // The byte is tried before and after a real glyph; the first one moves "!" from column 4 to
    // column 10.
    font_write(target, poisoned, 4, 0, "\x7f!\x7f");
    InkPicture expected = blank_picture(60, 22);
    model_write(&expected, image, cells, 4 + MODEL_SPACE_ADVANCE, 0, "!");
    EXPECT_EQ(first_difference(expected, ink_of(target)), "");
    SDL_FreeSurface(target);
    font_free(poisoned);
}

// Passing null through means a failed decode can be handed straight to font_from_surface, as the
// fixtures above do, and be noticed from the null font.
TEST(FontFromSurface, NullSurfaceGivesNoFont)
{
    EXPECT_EQ(font_from_surface(nullptr), nullptr);
}

// A small font drawn here in each pixel size the scan reads: three glyphs,
// "!" 3 columns wide, '"' 4 and "#" 2, between runs of 1, 2, 3 and 1 columns.
struct SmallFormat {
    const char *name;
    int bits;
    Uint32 r, g, b;
};

// The 8-bit entry has no masks because its pixels are palette indexes. The two 24-bit entries
// differ only in byte order, which catches a scan that mixes up red and blue.
const SmallFormat SMALL_FORMATS[] = {
    {"8-bit palette", 8, 0, 0, 0},
    {"16-bit", 16, 0xF800, 0x07E0, 0x001F},
    {"24-bit RGB", 24, 0x0000FF, 0x00FF00, 0xFF0000},
    {"24-bit BGR", 24, 0xFF0000, 0x00FF00, 0x0000FF},
    {"32-bit", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
};

constexpr int SMALL_HEIGHT = 6;
// Pairs of first column and column after the run: [0, 1), [4, 6), [10, 13) and [15, 16). The gaps
// between them are the three cells, at columns 1, 6 and 13.
const int SMALL_EDGES[] = {0, 1, 4, 6, 10, 13, 15, 16};
// The same cells as the model wants them: first column, width, width of the run before. The space
// advance of 3 is the width of the "!" cell.
const FontCells SMALL_CELLS = {{{1, 3, 1}, {6, 4, 2}, {13, 2, 3}}, 3};

SDL_Surface *small_surface(const SmallFormat &format, int w, int h)
{
    SDL_Surface *surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, format.bits, format.r, format.g, format.b, 0);
    // An 8-bit pixel is only an index, so the palette needs the background, marker and ink colours
    // before anything is painted.
    if (surface && format.bits == 8) {
        SDL_Color colours[3] = {{0, 0, 0, 0}, {255, 0, 255, 0}, {0, 153, 0, 0}};
        SDL_SetColors(surface, colours, 0, 3);
    }
    if (surface)
        fill_rgb(surface, PICTURE_BLACK);
    return surface;
}

// Paints the marker runs into row 0 and a few ink pixels below. The width must be at least 16 to
// hold the last run; wider images leave unmarked columns after it. Returns null if the surface
// cannot be made.
SDL_Surface *small_font_image(const SmallFormat &format, int w)
{
    SDL_Surface *image = small_surface(format, w, SMALL_HEIGHT);
    if (!image)
        return nullptr;
    for (size_t i = 0; i < std::size(SMALL_EDGES); i += 2)
        for (int x = SMALL_EDGES[i]; x < SMALL_EDGES[i + 1]; x++)
            put_rgb(image, x, 0, MODEL_MARKER);
    // Column and row of each ink pixel. "!" gets a stem in its middle column, and "#" gets ink in
    // its first column in the first and last glyph rows, so a cell cut or shifted by one pixel is
    // noticed.
    const int ink[][2] = {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {7, 2}, {8, 2}, {13, 1}, {13, 5}};
    for (const auto &p : ink)
        put_rgb(image, p[0], p[1], PICTURE_TEXT_GREEN);
    return image;
}

TEST(SmallFont, ScansAndDrawsInEveryPixelSize)
{
    for (const SmallFormat &format : SMALL_FORMATS) {
        SCOPED_TRACE(format.name);
        for (int w : {16, 18}) {  // the last run at the right edge, and short of it
            BitmapFont *font = font_from_surface(small_font_image(format, w));
            ASSERT_NE(font, nullptr);
            ASSERT_EQ(font->edge_count, 8);
            for (int i = 0; i < 8; i++)
                EXPECT_EQ(font->edges[i], SMALL_EDGES[i]) << "entry " << i;
            // A last run that touches the right edge gives the image width, 16; otherwise it is
            // the last column of the image, 18 - 1 = 17.
            EXPECT_EQ(font->last_column, w == 16 ? 16 : 17);
            EXPECT_EQ(font_line_height(font), SMALL_HEIGHT - 1);
            EXPECT_EQ(font_text_width(font, "!\"# "), 3 + 4 + 2 + 3);

            // "$" has no cell here: its entries were never written.
            for (int i = font->edge_count; i < FONT_EDGE_CAPACITY; i++)
                font->edges[i] = -30000;
            // "$" would be cell 3, from edges[7] to edges[8], and entry 8 is the first unwritten
            // one. It must advance by 3 like a space.
            EXPECT_EQ(font_text_width(font, "$"), 3);
            SDL_Surface *target = small_surface(format, 24, SMALL_HEIGHT);
            ASSERT_NE(target, nullptr);
            // From column 1 the pens are 1, 4, 8, 10 and 13, so the last "!" stands in the right
            // place only if "$" advanced by 3.
            font_write(target, font, 1, 0, "!\"#$!");
            InkPicture expected = blank_picture(24, SMALL_HEIGHT);
            // The font still holds the image it was given, so the model reads its glyph pixels
            // from there.
            model_write(&expected, font->surface, SMALL_CELLS, 1, 0, "!\"#$!");
            EXPECT_EQ(first_difference(expected, ink_of(target)), "");
            SDL_FreeSurface(target);
            font_free(font);
        }
    }
}

// 300 runs of one column: the table holds 256 of them and the scan must not
// write past it.
TEST(SmallFont, MoreRunsThanTheTableHoldsStayInside)
{
    SDL_Surface *image = small_surface(SMALL_FORMATS[2], 600, 4);
    ASSERT_NE(image, nullptr);
    // Marker on the even columns makes every odd column a cell one column wide.
    for (int x = 0; x < 600; x += 2)
        put_rgb(image, x, 0, MODEL_MARKER);
    put_rgb(image, 3, 2, PICTURE_TEXT_GREEN);  // "!" lives in column 1, '"' in column 3
    BitmapFont *font = font_from_surface(image);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->edge_count, FONT_EDGE_CAPACITY);
    // The recorded runs must be the leftmost ones, in order and unharmed: run r covers column 2 *
    // r alone.
    for (int r = 0; r < FONT_EDGE_CAPACITY / 2; r++) {
        ASSERT_EQ(font->edges[2 * r], 2 * r);
        ASSERT_EQ(font->edges[2 * r + 1], 2 * r + 1);
    }
    EXPECT_EQ(font->last_column, 599);
    // Four cells of one column. Even "~", between entries 187 and 188, lies within the part of the
    // table that was filled.
    EXPECT_EQ(font_text_width(font, "!\"#~"), 4);
    SDL_Surface *target = panel_surface(10, 3);
    ASSERT_NE(target, nullptr);
    fill_rgb(target, PICTURE_BLACK);
    font_write(target, font, 2, 0, "\"");
    InkPicture expected = blank_picture(10, 3);
    // Row 1, column 2: the ink of image row 2 moves up by one because the marker row is left out,
    // and its one-column cell is drawn at pen 2.
    expected.cells[1 * 10 + 2] = 1;
    EXPECT_EQ(first_difference(expected, ink_of(target)), "");
    SDL_FreeSurface(target);
    font_free(font);
}

}  // namespace
