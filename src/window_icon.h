// pixgrid's window icon, which the window manager shows in the title bar and
// the task list: carried in the program, so no installed file is needed.
#pragma once
#include <SDL.h>

#include "window_icon_image.h"

constexpr int WINDOW_ICON_MASK_BYTES = WINDOW_ICON_SIZE * ((WINDOW_ICON_SIZE + 7) / 8);

// The drawing as a 32-bit surface without alpha (transparent pixels black),
// or null where SDL cannot make one.
SDL_Surface *make_window_icon();
// SDL 1.2's icon mask: a bit for each pixel, set where it is opaque, the
// leftmost pixel in the highest bit, each row in whole bytes.
void make_window_icon_mask(Uint8 mask[WINDOW_ICON_MASK_BYTES]);
// Gives SDL the icon; call it after SDL_Init and before SDL_SetVideoMode.
void set_window_icon();
