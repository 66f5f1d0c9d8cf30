// Proportional bitmap fonts: one image holds every glyph side by side, and
// the coloured runs of its top row mark where each glyph's cell begins.
#pragma once
#include <SDL.h>

constexpr int FONT_EDGE_CAPACITY = 512;  // two entries per marker run

struct BitmapFont {
    SDL_Surface *surface;             // owned; row 0 is the marker row
    int edges[FONT_EDGE_CAPACITY];    // first column of each run, then the column after it
    int last_column;                  // where the scan of row 0 stopped, minus one
    int edge_count;                   // entries of edges[] actually written
};

BitmapFont *font_from_surface(SDL_Surface *surface);
void font_free(BitmapFont *font);
void font_write(SDL_Surface *target, const BitmapFont *font, int x, int y, const char *text);
int font_text_width(const BitmapFont *font, const char *text);
int font_line_height(const BitmapFont *font);
void font_write_centered(SDL_Surface *target, const BitmapFont *font, int y, const char *text);
