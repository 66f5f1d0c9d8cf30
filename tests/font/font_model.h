// Helpers for the font tests: writing pixels of any SDL surface, a scan of
// the font image's marker row of our own, and a model of what a string must
// look like, built from the cell-width table and the glyph cells of the image
// rather than from the font module's rectangle arithmetic.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "pattern_model.h"   // the colours: PICTURE_BLACK, the ink PICTURE_TEXT_GREEN
#include "surface_pixels.h"  // Rgb, and reading any pixel size

constexpr int MODEL_FIRST_CODE = 33;
constexpr int MODEL_LAST_CODE = 126;
constexpr int MODEL_GLYPHS = MODEL_LAST_CODE - MODEL_FIRST_CODE + 1;
constexpr int MODEL_SPACE_ADVANCE = 6;  // the "!" cell, as the space has none
constexpr int MODEL_IMAGE_WIDTH = 1684;
constexpr int MODEL_IMAGE_HEIGHT = 23;
constexpr int MODEL_GLYPH_ROWS = MODEL_IMAGE_HEIGHT - 1;
extern const int MODEL_CELL_WIDTHS[MODEL_GLYPHS];

constexpr Rgb MODEL_MARKER = {255, 0, 255};  // the glyph marks of the top row

void put_rgb(SDL_Surface *surface, int x, int y, Rgb colour);
void fill_rgb(SDL_Surface *surface, Rgb colour);

SDL_Surface *decode_font_image();  // the embedded image through SDL_image

struct MarkerRun {
    int first;  // first magenta column
    int end;    // the column after the run
};
std::vector<MarkerRun> marker_runs(SDL_Surface *image);

// Where one glyph's cell lies in the image, found from the marker runs.
struct CellPlace {
    int first_column;
    int width;
    int run_before;  // width of the marker run just left of the cell
};
CellPlace cell_place(const std::vector<MarkerRun> &runs, int code);

// A picture reduced to what matters for text: 0 background, 1 ink, 2 any
// other colour (which text must never produce).
struct InkPicture {
    int w = 0;
    int h = 0;
    std::vector<char> cells;
    char at(int x, int y) const { return cells[static_cast<size_t>(y * w + x)]; }
};

InkPicture blank_picture(int w, int h);
InkPicture ink_of(SDL_Surface *surface);

// A font as the model sees it: the cell of code 33 + k is cells[k]; bytes
// without a cell advance by space.
struct FontCells {
    std::vector<CellPlace> cells;
    int space;
};
// The embedded font: cells found from the image's marker row, advances from
// the cell-width table.
FontCells embedded_cells(SDL_Surface *image);
int model_text_width(const FontCells &font, const char *text);
// Lays the glyphs of text over picture as font_write must: each cell's
// columns at the pen, clipped to the picture, stopping before the first byte
// whose pen is past the right edge.
void model_write(InkPicture *picture, SDL_Surface *image, const FontCells &font, int x, int y,
                 const char *text);
// "" when equal, else the first differing pixel, for a readable failure.
std::string first_difference(const InkPicture &expected, const InkPicture &actual);
