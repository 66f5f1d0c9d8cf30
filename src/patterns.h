// The six test patterns. Each frame operation paints the whole screen and
// updates it; a failing lock or fill ends the process with status 2.
#pragma once
#include <SDL.h>

constexpr int PATTERN_SOLID = 0;
constexpr int PATTERN_VERTICAL = 1;
constexpr int PATTERN_HORIZONTAL = 2;
constexpr int PATTERN_CROSSHATCH = 3;
constexpr int PATTERN_DOTS = 4;
constexpr int PATTERN_DIAGONAL = 5;
constexpr int PATTERN_COUNT = 6;  // the codes are 0 to PATTERN_COUNT - 1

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

// The frame of the pattern with this PATTERN_ code: one of the above, each
// given the spacings and offsets it takes. An unknown code draws nothing.
void render_pattern(SDL_Surface *surface, int pattern, Uint32 pixel, int x_spacing, int x_offset,
                    int y_spacing, int y_offset);
