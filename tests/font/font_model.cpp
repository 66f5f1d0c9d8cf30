/*
 * Predicts, pixel by pixel, the picture that text in the embedded font should give, and compares
 * such pictures. The marker runs in the image's top row bound the glyph cells, which
 * embedded_cells collects with the advances from the fixed table. model_write walks a string over
 * these cells and sets ink in an InkPicture, while ink_of reduces an SDL surface to the same form,
 * so that first_difference can compare the two. The caller passes the same decoded image to
 * embedded_cells and model_write, because the cells hold only columns into it.
 */
#include "font_model.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstring>

#include "font_image.h"

// The advances of "!" to "~", the contract that the panels' layout rests on.
const int MODEL_CELL_WIDTHS[MODEL_GLYPHS] = {
    6,  11, 15, 14, 19, 17, 6,  7,  7,  9,  13, 5,  8,  7,  8,  12,
    10, 12, 12, 15, 12, 12, 12, 12, 12, 7,  7,  13, 12, 13, 13, 16,
    17, 14, 14, 14, 13, 12, 15, 15, 6,  13, 17, 12, 17, 15, 15, 13,
    16, 15, 13, 14, 15, 17, 21, 17, 16, 13, 7,  6,  7,  11, 11, 6,
    13, 13, 13, 13, 13, 10, 13, 13, 6,  8,  14, 6,  18, 13, 13, 13,
    13, 10, 12, 9,  13, 13, 19, 15, 13, 11, 9,  4,  9,  13,
};

static Uint8 *pixel_address(SDL_Surface *surface, int x, int y)
{
    // The pitch counts bytes and may exceed width times pixel size, so rows must be stepped by it.
    // The caller keeps x and y inside the surface.
    return static_cast<Uint8 *>(surface->pixels) + y * surface->pitch +
           x * surface->format->BytesPerPixel;
}

void put_rgb(SDL_Surface *surface, int x, int y, Rgb colour)
{
    Uint32 value = SDL_MapRGB(surface->format, static_cast<Uint8>(colour.r),
                              static_cast<Uint8>(colour.g), static_cast<Uint8>(colour.b));
    Uint8 *p = pixel_address(surface, x, y);
    switch (surface->format->BytesPerPixel) {
    case 1: *p = static_cast<Uint8>(value); break;
    case 2: { Uint16 v = static_cast<Uint16>(value); std::memcpy(p, &v, 2); break; }
    case 3:
        // Three-byte pixels have no integer type, so the bytes go out one by one in memory order:
        // shifts 0, 8, 16 on little-endian machines and 16, 8, 0 on big-endian ones.
        for (int i = 0; i < 3; i++) {
            int shift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 16 - 8 * i;
            p[i] = static_cast<Uint8>(value >> shift);
        }
        break;
    default: std::memcpy(p, &value, 4); break;
    }
}

void fill_rgb(SDL_Surface *surface, Rgb colour)
{
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGB(surface->format, static_cast<Uint8>(colour.r),
                            static_cast<Uint8>(colour.g), static_cast<Uint8>(colour.b)));
}

SDL_Surface *decode_font_image()
{
    SDL_RWops *stream = SDL_RWFromMem(const_cast<unsigned char *>(font_image), font_image_length);
    // The 1 makes IMG_Load_RW close the stream, even on failure; the caller owns the surface and
    // gets null if decoding fails.
    return IMG_Load_RW(stream, 1);
}

std::vector<MarkerRun> marker_runs(SDL_Surface *image)
{
    std::vector<MarkerRun> runs;
    for (int x = 0; x < image->w; x++) {
        if (!(surface_rgb(image, x, 0) == MODEL_MARKER))
            continue;
        int first = x;
        while (x < image->w && surface_rgb(image, x, 0) == MODEL_MARKER)
            x++;
        // The end is exclusive: markers in columns 7 and 8 give {7, 9}. The outer x++ then skips
        // column 9, already known to be no marker.
        runs.push_back({first, x});
    }
    return runs;
}

CellPlace cell_place(const std::vector<MarkerRun> &runs, int code)
{
    // A cell lies between two runs, so run k + 1 must exist as well. Runs {0, 1} and {7, 9} give
    // the first glyph first column 1, width 6 and a run of 1 before it.
    size_t k = static_cast<size_t>(code - MODEL_FIRST_CODE);
    return {runs[k].end, runs[k + 1].first - runs[k].end, runs[k].end - runs[k].first};
}

InkPicture blank_picture(int w, int h)
{
    InkPicture picture;
    picture.w = w;
    picture.h = h;
    picture.cells.assign(static_cast<size_t>(w * h), 0);
    return picture;
}

// Tolerant of the rounding of 16-bit targets, which store 153 as 152 or 154.
static char classify(Rgb c)
{
    if (c == PICTURE_BLACK)
        return 0;
    if (c.r <= 8 && c.b <= 8 && c.g >= 145 && c.g <= 161)
        return 1;
    // Any other colour gets a value of its own, so a wrong shade shows up as a difference instead
    // of passing for ink or background.
    return 2;
}

InkPicture ink_of(SDL_Surface *surface)
{
    InkPicture picture = blank_picture(surface->w, surface->h);
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++)
            picture.cells[static_cast<size_t>(y * surface->w + x)] =
                classify(surface_rgb(surface, x, y));
    return picture;
}

FontCells embedded_cells(SDL_Surface *image)
{
    std::vector<MarkerRun> runs = marker_runs(image);
    FontCells font = {{}, MODEL_SPACE_ADVANCE};
    if (runs.size() != static_cast<size_t>(MODEL_GLYPHS + 1))
        return font;  // no cells: the image tests say why
    for (int code = MODEL_FIRST_CODE; code <= MODEL_LAST_CODE; code++) {
        CellPlace cell = cell_place(runs, code);
        // The table replaces the measured width, so the expected layout does not shift along with
        // a changed image.
        cell.width = MODEL_CELL_WIDTHS[code - MODEL_FIRST_CODE];
        font.cells.push_back(cell);
    }
    return font;
}

static const CellPlace *cell_of(const FontCells &font, char byte)
{
    // The signed cast makes bytes from 0x80 up negative whether or not plain char is signed, so
    // they have no cell, like the space, and advance by font.space.
    int k = static_cast<signed char>(byte) - MODEL_FIRST_CODE;
    return k >= 0 && k < static_cast<int>(font.cells.size()) ? &font.cells[static_cast<size_t>(k)]
                                                              : nullptr;
}

static int advance_of(const FontCells &font, char byte)
{
    const CellPlace *cell = cell_of(font, byte);
    return cell ? cell->width : font.space;
}

int model_text_width(const FontCells &font, const char *text)
{
    int width = 0;
    for (; *text; text++)
        width += advance_of(font, *text);
    return width;
}

// The cell lands at the pen, except that the drawing position is truncated
// toward zero: left of column 0 an odd run before the cell moves it right.
static int landing_column(int pen, int run_before)
{
    // Pen 1 after a run of 3 gives 2 < 3, so the cell lands at 2; pen 2 gives 4 < 3, which fails,
    // and it stays at 2. Even runs halve exactly and never shift.
    return 2 * pen < run_before && run_before % 2 == 1 ? pen + 1 : pen;
}

static void model_glyph(InkPicture *picture, SDL_Surface *image, const CellPlace &cell, int x,
                        int y)
{
    int left = landing_column(x, cell.run_before);
    for (int row = 0; row + 1 < image->h; row++)
        for (int column = 0; column < cell.width; column++) {
            int tx = left + column;
            int ty = y + row;
            if (tx < 0 || ty < 0 || tx >= picture->w || ty >= picture->h)
                continue;
            // Row 0 of the image holds the markers, hence row + 1. Only ink is written, so
            // background pixels leave earlier glyphs intact where cells overlap.
            if (classify(surface_rgb(image, cell.first_column + column, row + 1)) == 1)
                picture->cells[static_cast<size_t>(ty * picture->w + tx)] = 1;
        }
}

void model_write(InkPicture *picture, SDL_Surface *image, const FontCells &font, int x, int y,
                 const char *text)
{
    // A pen left of column 0 must carry on, since later glyphs may reach the picture; past the
    // right edge nothing more can land.
    for (; *text && x <= picture->w; text++) {
        if (const CellPlace *cell = cell_of(font, *text))
            model_glyph(picture, image, *cell, x, y);
        x += advance_of(font, *text);
    }
}

std::string first_difference(const InkPicture &expected, const InkPicture &actual)
{
    if (expected.w != actual.w || expected.h != actual.h)
        return "sizes differ";
    int count = 0;
    int first = -1;
    for (size_t i = 0; i < expected.cells.size(); i++)
        if (expected.cells[i] != actual.cells[i]) {
            count++;
            if (first < 0)
                first = static_cast<int>(i);
        }
    if (count == 0)
        return "";
    char text[160];
    // The index is unfolded by the width: in a picture 10 wide, index 23 is (3, 2).
    std::snprintf(text, sizeof text, "%d pixels differ; first at (%d, %d): expected %d, got %d",
                  count, first % expected.w, first / expected.w,
                  expected.cells[static_cast<size_t>(first)],
                  actual.cells[static_cast<size_t>(first)]);
    return text;
}
