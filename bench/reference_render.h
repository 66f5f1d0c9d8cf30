// A plain reference renderer for the benchmark's "before" figures. It paints
// the same six pictures as src/patterns.cpp, but the slow, simple way: one
// SDL_FillRect per line, and one 1 by 1 SDL_FillRect per dot and per pixel
// of a diagonal. It never writes the pixel memory itself.
#pragma once
#include <SDL.h>

void reference_render_solid(SDL_Surface *surface, Uint32 pixel);
void reference_render_vertical_lines(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                     int spacing, int x_offset);
void reference_render_horizontal_lines(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                       int spacing, int y_offset);
void reference_render_crosshatch(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                 int x_spacing, int x_offset, int y_spacing, int y_offset);
void reference_render_dots(SDL_Surface *surface, Uint32 pixel, Uint32 background, int x_spacing,
                           int x_offset, int y_spacing, int y_offset);
void reference_render_diagonal_crosshatch(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                          int x_spacing, int x_offset, int y_spacing,
                                          int y_offset);
