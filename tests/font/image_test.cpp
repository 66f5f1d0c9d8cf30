// The embedded font image as SDL_image decodes it: size, colours, marker row,
// cells and the placement rules of the glyph artwork.
#include <gtest/gtest.h>

#include <cstring>

#include "font_model.h"

namespace {

class DecodedImage : public testing::Test {
protected:
    static void SetUpTestSuite() { image = decode_font_image(); }
    static void TearDownTestSuite()
    {
        SDL_FreeSurface(image);
        image = nullptr;
    }
    void SetUp() override { ASSERT_NE(image, nullptr) << SDL_GetError(); }

    static SDL_Surface *image;
};
SDL_Surface *DecodedImage::image;

struct InkRows {
    int top = -1;  // -1: the cell has no ink
    int bottom = -1;
    int left = -1;
    int right = -1;
};

InkRows ink_extent(SDL_Surface *image, const CellPlace &cell)
{
    InkRows extent;
    for (int row = 1; row < image->h; row++)
        for (int column = 0; column < cell.width; column++) {
            if (!(surface_rgb(image, cell.first_column + column, row) == PICTURE_TEXT_GREEN))
                continue;
            if (extent.top < 0)
                extent.top = row;
            extent.bottom = row;
            if (extent.left < 0 || column < extent.left)
                extent.left = column;
            if (column > extent.right)
                extent.right = column;
        }
    return extent;
}

TEST_F(DecodedImage, IsThe24BitPictureOf1684By23)
{
    EXPECT_EQ(image->w, MODEL_IMAGE_WIDTH);
    EXPECT_EQ(image->h, MODEL_IMAGE_HEIGHT);
    EXPECT_EQ(image->format->BytesPerPixel, 3);
    EXPECT_EQ(image->format->BitsPerPixel, 24);
}

TEST_F(DecodedImage, UsesOnlyBlackInkAndMarkerWithMarkerInRowZeroAlone)
{
    int ink = 0;
    for (int y = 0; y < image->h; y++)
        for (int x = 0; x < image->w; x++) {
            Rgb c = surface_rgb(image, x, y);
            ASSERT_TRUE(c == PICTURE_BLACK || c == PICTURE_TEXT_GREEN || (c == MODEL_MARKER && y == 0))
                << "pixel (" << x << ", " << y << ") is " << testing::PrintToString(c);
            ink += c == PICTURE_TEXT_GREEN;
        }
    EXPECT_GT(ink, 0);
    // Column 0 of the last row gives the font its transparent colour.
    EXPECT_EQ(surface_rgb(image, 0, image->h - 1), PICTURE_BLACK);
}

TEST_F(DecodedImage, MarkerRunsFrameCellsOfTheTableWidths)
{
    std::vector<MarkerRun> runs = marker_runs(image);
    ASSERT_EQ(runs.size(), static_cast<size_t>(MODEL_GLYPHS + 1));
    EXPECT_EQ(runs.front().first, 0);
    EXPECT_EQ(runs.front().end, 1);
    EXPECT_EQ(runs.back().first, 1682);
    EXPECT_EQ(runs.back().end, 1684);
    for (size_t r = 1; r + 1 < runs.size(); r++) {
        int width = runs[r].end - runs[r].first;
        EXPECT_TRUE(width >= 4 && width <= 8) << "run " << r << " is " << width << " wide";
    }
    for (int code = MODEL_FIRST_CODE; code <= MODEL_LAST_CODE; code++)
        EXPECT_EQ(cell_place(runs, code).width, MODEL_CELL_WIDTHS[code - MODEL_FIRST_CODE])
            << "cell of '" << static_cast<char>(code) << "'";
}

TEST_F(DecodedImage, NoInkInMarkerColumnsOrAboveRowFour)
{
    for (const MarkerRun &run : marker_runs(image))
        for (int x = run.first; x < run.end; x++)
            for (int y = 1; y < image->h; y++)
                ASSERT_EQ(surface_rgb(image, x, y), PICTURE_BLACK) << "(" << x << ", " << y << ")";
    for (int y = 1; y < 4; y++)
        for (int x = 0; x < image->w; x++)
            ASSERT_EQ(surface_rgb(image, x, y), PICTURE_BLACK) << "(" << x << ", " << y << ")";
}

// Capitals and digits stand on the baseline, row 18, and are 14 rows tall;
// exactly the descender characters reach the last row.
TEST_F(DecodedImage, GlyphsKeepCapHeightBaselineAndDescenders)
{
    std::vector<MarkerRun> runs = marker_runs(image);
    ASSERT_EQ(runs.size(), static_cast<size_t>(MODEL_GLYPHS + 1));
    const char *descenders = "gjpqy,;()[]{}|";
    for (int code = MODEL_FIRST_CODE; code <= MODEL_LAST_CODE; code++) {
        char c = static_cast<char>(code);
        InkRows extent = ink_extent(image, cell_place(runs, code));
        SCOPED_TRACE(std::string("glyph '") + c + "'");
        ASSERT_GE(extent.top, 4);  // every character has a glyph
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            EXPECT_EQ(extent.top, 5);
            EXPECT_EQ(extent.bottom, 18);
        }
        bool descends = std::strchr(descenders, c) != nullptr;
        EXPECT_EQ(extent.bottom == MODEL_IMAGE_HEIGHT - 1, descends) << "bottom " << extent.bottom;
    }
}

TEST_F(DecodedImage, CellsKeepAFreeColumnBesideTheirInk)
{
    std::vector<MarkerRun> runs = marker_runs(image);
    ASSERT_EQ(runs.size(), static_cast<size_t>(MODEL_GLYPHS + 1));
    int crowded = 0;
    for (int code = MODEL_FIRST_CODE; code <= MODEL_LAST_CODE; code++) {
        CellPlace cell = cell_place(runs, code);
        InkRows extent = ink_extent(image, cell);
        crowded += extent.left == 0 || extent.right == cell.width - 1;
    }
    EXPECT_LE(crowded, 4) << "most cells must leave an empty column on each side";
}

// Glyphs of one kind share their side bearings, so that words read evenly:
// letters with a straight stem on the left stand one column from the cell's
// left edge, and the symmetric diagonal letters, whatever their cell, leave
// one column on either side (an x with a wider gap on its right splits
// "pixgrid" into "pix grid"). -1: that side is not the rule's.
struct SideBearings {
    const char *glyphs;
    int left;
    int right;
};

const SideBearings SIDE_BEARINGS[] = {
    {"BDEFHIKLMNPRbhiklmnpru", 1, -1},
    {"AVWXvwxy", 1, 1},
};

TEST_F(DecodedImage, GlyphsOfAKindShareTheirSideBearings)
{
    std::vector<MarkerRun> runs = marker_runs(image);
    ASSERT_EQ(runs.size(), static_cast<size_t>(MODEL_GLYPHS + 1));
    for (const SideBearings &kind : SIDE_BEARINGS)
        for (const char *c = kind.glyphs; *c; c++) {
            CellPlace cell = cell_place(runs, *c);
            InkRows extent = ink_extent(image, cell);
            SCOPED_TRACE(std::string("glyph '") + *c + "'");
            EXPECT_EQ(extent.left, kind.left);
            if (kind.right >= 0) {
                EXPECT_EQ(cell.width - 1 - extent.right, kind.right);
            }
        }
}

// The ink columns of one row of a cell, as runs of [first, end).
std::vector<MarkerRun> ink_runs(SDL_Surface *image, const CellPlace &cell, int row)
{
    std::vector<MarkerRun> runs;
    for (int column = 0; column < cell.width; column++) {
        if (!(surface_rgb(image, cell.first_column + column, row) == PICTURE_TEXT_GREEN))
            continue;
        int first = column;
        while (column < cell.width &&
               surface_rgb(image, cell.first_column + column, row) == PICTURE_TEXT_GREEN)
            column++;
        runs.push_back({first, column});
    }
    return runs;
}

// The slash stands between letters in the home page's address and in the
// hint: each of its rows is one stroke as wide as the stem of an l, and it
// leans the right way.
TEST_F(DecodedImage, SlashHasTheStemWeightOfTheLetters)
{
    std::vector<MarkerRun> runs = marker_runs(image);
    ASSERT_EQ(runs.size(), static_cast<size_t>(MODEL_GLYPHS + 1));
    std::vector<MarkerRun> stem = ink_runs(image, cell_place(runs, 'l'), 12);
    ASSERT_EQ(stem.size(), 1u);
    int stem_width = stem[0].end - stem[0].first;
    CellPlace slash = cell_place(runs, '/');
    InkRows extent = ink_extent(image, slash);
    ASSERT_GE(extent.top, 4);
    int previous_first = slash.width;
    for (int row = extent.top; row <= extent.bottom; row++) {
        std::vector<MarkerRun> strokes = ink_runs(image, slash, row);
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].end - strokes[0].first, stem_width);
        EXPECT_LE(strokes[0].first, previous_first);
        previous_first = strokes[0].first;
    }
    EXPECT_GT(ink_runs(image, slash, extent.top)[0].first,
              ink_runs(image, slash, extent.bottom)[0].first);
}

}  // namespace
