// The six test patterns. Each frame operation paints the whole screen and
// updates it; a failing lock or fill ends the process with status 2.
#pragma once
#include <SDL.h>

extern Uint32 background_pixel;  // black on the screen's format, set before the first frame

void lock_screen(SDL_Surface *surface);
void unlock_screen(SDL_Surface *surface);

void render_solid(SDL_Surface *surface, Uint32 pixel);
void render_vertical_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int x_offset);
void render_horizontal_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int y_offset);
void render_crosshatch(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                       int y_spacing, int y_offset);
void render_dots(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                 int y_spacing, int y_offset);
void render_diagonal_crosshatch(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                                int y_spacing, int y_offset);
