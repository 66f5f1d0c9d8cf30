// SDL 2 under sdl12-compat, reached at run time. pixgrid builds against
// SDL 1.2 alone, and sdl12-compat loads SDL 2 into a scope of its own, so
// SDL 2's functions are looked up by name: first in the process's global
// scope (where a preloaded library would stand), then in the SDL 2 that
// sdl12-compat loaded; on classic SDL none is found, and the same binary
// links and runs. What pixgrid reads of SDL 2's records is the start of
// their public layouts, which SDL 2 keeps stable for all of 2.x.
#pragma once
#include <SDL.h>

struct wl_display;

struct Sdl2PixelFormat {
    Uint32 format;
    void *palette;
    Uint8 bits_per_pixel;
    Uint8 bytes_per_pixel;
    Uint8 padding[2];
    Uint32 rmask, gmask, bmask, amask;
};

struct Sdl2Surface {
    Uint32 flags;
    Sdl2PixelFormat *format;
    int w, h;
    int pitch;
    void *pixels;
};

struct Sdl2Rect {
    int x, y, w, h;
};

struct Sdl2RendererInfo {
    const char *name;
    Uint32 flags;
    Uint32 num_texture_formats;
    Uint32 texture_formats[16];
    int max_texture_width;
    int max_texture_height;
};

// What the display path calls (present.cpp).
struct Sdl2Functions {
    void *(*get_window)();  // sdl12-compat's own export: its SDL 2 window
    Sdl2Surface *(*get_window_surface)(void *window);
    int (*update_window_surface_rects)(void *window, const Sdl2Rect *rects, int count);
    void *(*get_renderer)(void *window);
    int (*get_renderer_info)(void *renderer, Sdl2RendererInfo *info);
};

// True when every function was found.
bool find_sdl2(Sdl2Functions *functions);
// The Wayland connection of sdl12-compat's window: SDL 2's own, where its
// Wayland driver runs; null anywhere else (classic SDL, another driver, no
// window yet).
wl_display *sdl2_wayland_display();
