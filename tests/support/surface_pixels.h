// Reading the pixels of an SDL surface of any pixel size, for the tests that
// hold a surface's bytes against a model.
#pragma once
#include <SDL.h>

#include "rgb.h"

// The raw value of pixel (x, y) in the host's order, as SDL stores each
// pixel size. The caller holds the lock where the surface needs one.
Uint32 surface_pixel(SDL_Surface *surface, int x, int y);
// The same pixel's colour through the surface's format.
Rgb surface_rgb(SDL_Surface *surface, int x, int y);
