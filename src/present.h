// Where frames are drawn and how they reach the screen.
//
// Classic SDL draws the screen surface straight into the X server's shared
// image, and SDL_UpdateRect is one copy by the server: nothing to gain.
// sdl12-compat shows its SDL 1.2 screen through an SDL 2 renderer: a blit
// into a streaming texture, a clear and a second blit into the window's
// image, then the window's update. Where that renderer is SDL 2's software
// one, the window's image is SDL 2's window surface (on X11 the shared image
// itself), so pixgrid draws its frames straight into that surface and shows
// them with SDL 2's window-surface update: the two blits and the clear go.
// Anywhere else (classic SDL, another renderer, which the user or a GPU
// chose, a scaled full screen, a missing symbol or surface) frames go
// through SDL 1.2 as before.
//
// One display path per process, chosen once the screen is open; the rule
// that chooses is a pure function of what was found (present_path_for).
#pragma once
#include <SDL.h>

struct Platform;

constexpr int PRESENT_SDL12 = 0;           // SDL 1.2's screen and SDL_UpdateRect
constexpr int PRESENT_WINDOW_SURFACE = 1;  // SDL 2's window surface and its update

// What the choice looks at, gathered at the edge (open_present).
struct PresentFacts {
    bool compat;               // SDL 1.2 runs on SDL 2
    bool x11;                  // on SDL 2's X11 driver
    bool symbols;              // the window and SDL 2's surface functions were found
    bool software_renderer;    // the window's SDL 2 renderer is the software one
    int screen_w, screen_h;    // SDL 1.2's screen
    Uint32 screen_masks[3];    // its red, green and blue masks
    int screen_bytes;          // its bytes per pixel
    int surface_w, surface_h;  // SDL 2's window surface (0 where there is none)
    Uint32 surface_masks[3];
    int surface_bytes;
    bool opening;              // at the start: the window surface must be the screen's size
};

// PRESENT_WINDOW_SURFACE where frames can be drawn into SDL 2's window
// surface pixel for pixel as SDL 1.2 would show them: sdl12-compat's X11
// driver with the software renderer, a 32-bit surface of the screen's own
// masks, and, at the start, of the screen's size (a full-screen mode that
// sdl12-compat scales to the desktop keeps its scaling). Later, after the
// window has been resized, a surface at least as large takes the frame at
// its top left, as classic SDL shows it. PRESENT_SDL12 otherwise.
int present_path_for(const PresentFacts *facts);

// Once the screen is open: finds the window surface and chooses the path.
void open_present(SDL_Surface *screen, const Platform *platform);
// Before each frame: the surface to draw it into, with the screen's size and
// pixel values. The window surface is looked up afresh, since SDL 2
// replaces it when the window changes size.
SDL_Surface *present_canvas();
// Shows a rectangle of the surface that the frame went into.
void present_rect(SDL_Surface *surface, int x, int y, int w, int h);
