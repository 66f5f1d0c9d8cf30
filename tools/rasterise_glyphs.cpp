// Draft maker for tools/font_glyphs.txt: renders the characters ! to ~ of a
// scalable bold sans-serif face with FreeType in monochrome (no grey levels,
// the panels' ink has one colour) and writes them as ASCII-art blocks in the
// cells of the font layout. The output is only a starting point: the glyph
// file in the repository is hand-corrected afterwards, so this tool writes
// elsewhere and is never part of the normal build.
//
//   rasterise_glyphs FONT.ttf OUTPUT.txt [PIXELS_PER_EM [auto|none]]
//
// Without a size it picks the one at which "H" is exactly the cap height.
// "auto" uses FreeType's own hinter instead of the font's, "none" no hinting;
// the font's own hints gave the most even stems for the committed glyphs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "font_layout.h"

constexpr int RAST_CAP_HEIGHT = FONT_BASELINE_ROW - FONT_CAP_TOP_ROW + 1;

static FT_Int32 rast_load_flags = FT_LOAD_TARGET_MONO;

struct GlyphArt {
    int width;
    std::vector<char> cells;  // FONT_GLYPH_ROWS rows of width characters
};

// Renders one character; a non-unit x_scale narrows it through FreeType's
// transform so that the outline, not the bitmap, is squeezed.
static bool render_mono(FT_Face face, int code, double x_scale)
{
    FT_Matrix matrix = {static_cast<FT_Fixed>(x_scale * 65536.0), 0, 0, 0x10000};
    FT_Set_Transform(face, &matrix, nullptr);
    FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (FT_Load_Glyph(face, index, rast_load_flags) != 0)
        return false;
    return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
}

static bool bit_at(const FT_Bitmap &bitmap, int x, int y)
{
    const unsigned char *row = bitmap.buffer + y * bitmap.pitch;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Columns of the bitmap that hold ink, as [first, last]; false when empty.
static bool ink_columns(const FT_Bitmap &bitmap, int *first, int *last)
{
    *first = -1;
    *last = -1;
    for (int x = 0; x < static_cast<int>(bitmap.width); x++)
        for (int y = 0; y < static_cast<int>(bitmap.rows); y++)
            if (bit_at(bitmap, x, y)) {
                if (*first < 0)
                    *first = x;
                *last = x;
                break;
            }
    return *first >= 0;
}

// Centres the ink in its cell, keeping a free column on each side when the
// cell allows it; glyphs that are too wide are narrowed a little at a time.
static GlyphArt rasterise(FT_Face face, int code)
{
    GlyphArt art;
    art.width = FONT_CELL_WIDTHS[code - FONT_FIRST_CODE];
    art.cells.assign(static_cast<size_t>(art.width * FONT_GLYPH_ROWS), '.');
    int room = art.width > 2 ? art.width - 2 : art.width;
    int first = 0;
    int last = 0;
    for (double scale = 1.0; scale > 0.5; scale -= 0.02) {
        if (!render_mono(face, code, scale) || !ink_columns(face->glyph->bitmap, &first, &last))
            return art;
        if (last - first + 1 <= room) {
            if (scale < 1.0)
                std::fprintf(stderr, "%c narrowed to %.2f\n", code, scale);
            break;
        }
    }
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    int left = (art.width - (last - first + 1)) / 2 - first;
    // Block row r is image row r + 1; the baseline is image row 18.
    int top = FONT_BASELINE_ROW - face->glyph->bitmap_top;
    for (int y = 0; y < static_cast<int>(bitmap.rows); y++)
        for (int x = first; x <= last; x++) {
            int row = top + y;
            int column = left + x;
            if (bit_at(bitmap, x, y) && row >= 0 && row < FONT_GLYPH_ROWS && column >= 0 &&
                column < art.width)
                art.cells[static_cast<size_t>(row * art.width + column)] = '#';
        }
    return art;
}

static int cap_height_at(FT_Face face, int pixels)
{
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    if (!render_mono(face, 'H', 1.0))
        return 0;
    return static_cast<int>(face->glyph->bitmap.rows);
}

static int pick_size(FT_Face face)
{
    for (int pixels = 8; pixels < 64; pixels++)
        if (cap_height_at(face, pixels) >= RAST_CAP_HEIGHT)
            return pixels;
    return 0;
}

static void write_art(FILE *out, const char *font_path, int pixels)
{
    const char *slash = std::strrchr(font_path, '/');
    std::fprintf(out,
                 "# Glyphs of the panels' font, one block per character from ! (33) to ~ (126).\n"
                 "# A block is a line \"char CODE GLYPH width N\" and then exactly 22 rows of N\n"
                 "# characters, '#' for ink and '.' for background: the image rows 1 to 22.\n"
                 "# Row 18 of a block is the baseline; capitals and digits use rows 5 to 18,\n"
                 "# descenders end on row 22, rows 1 to 3 stay empty. N is the advance and is\n"
                 "# fixed by the font layout; keep a free column on each side of the ink.\n"
                 "# Lines outside blocks that are empty or start with '#' are comments.\n"
                 "#\n"
                 "# Draft drawn by tools/rasterise_glyphs from %s at %d pixels per em.\n",
                 slash ? slash + 1 : font_path, pixels);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FONT.ttf OUTPUT.txt [PIXELS_PER_EM [auto|none]]\n", argv[0]);
        return 1;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "cannot open font %s\n", argv[1]);
        return 1;
    }
    if (argc > 4 && std::strcmp(argv[4], "auto") == 0)
        rast_load_flags |= FT_LOAD_FORCE_AUTOHINT;
    if (argc > 4 && std::strcmp(argv[4], "none") == 0)
        rast_load_flags |= FT_LOAD_NO_HINTING;
    int pixels = argc > 3 ? std::atoi(argv[3]) : pick_size(face);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    write_art(out, argv[1], pixels);
    for (int code = FONT_FIRST_CODE; code <= FONT_LAST_CODE; code++) {
        GlyphArt art = rasterise(face, code);
        std::fprintf(out, "\nchar %d %c width %d\n", code, code, art.width);
        for (int row = 0; row < FONT_GLYPH_ROWS; row++)
            std::fprintf(out, "%.*s\n", art.width, &art.cells[static_cast<size_t>(row * art.width)]);
    }
    std::fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
