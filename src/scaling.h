// Whether the picture reaches the monitor one pattern pixel to one pixel,
// and the note that says so where it does not; and the window scaling that
// keeps a window on sdl12-compat 1:1 at a whole-number output scale.
//
// The decisions are pure functions of the platform record and the sizes,
// so that tests can hold them against fixed cases without a screen; the
// edges at the bottom act on the environment and standard error.
#pragma once
#include <cstddef>
#include <cstdio>

#include "platform.h"

// What the run opened, and the desktop it opened on.
struct ShownScreen {
    bool fullscreen;
    int width;           // the screen surface's size
    int height;
    int desktop_width;   // the desktop's size in pixels before the mode was
    int desktop_height;  // set; 0 x 0 where the driver does not tell it
};

constexpr int SCALING_NONE = 0;         // 1:1, or nothing pixgrid can know
constexpr int SCALING_MODE = 1;         // sdl12-compat scales a full-screen mode to the desktop
constexpr int SCALING_CORNER = 2;       // classic fbcon shows a smaller mode in a corner
constexpr int SCALING_XWAYLAND = 3;     // the compositor scales Xwayland's screen to an output
constexpr int SCALING_FRACTIONAL = 4;   // a Wayland window at a fractional output scale
constexpr int SCALING_MIXED = 5;        // a Wayland window, outputs at different scales
constexpr int SCALING_USER_WINDOW = 6;  // the user's SDL12COMPAT_WINDOW_SCALING scales the window
constexpr int SCALING_WINDOW_UNITS = 7; // a window size that is no whole number of the compositor's units

struct ScalingNote {
    int kind;          // a SCALING_ code
    int width;         // what is drawn: the mode, Xwayland's screen, the window
    int height;
    int shown_width;   // what it covers on the monitor: the desktop, the
    int shown_height;  // output, the window's pixels (0 x 0 for SCALING_MIXED)
    double scale;      // the output scale where one applies
    double other;      // SCALING_MIXED: a second scale; SCALING_USER_WINDOW: the user's value
};

// An output's scale: its mode over its size in the compositor's units where
// the compositor tells that (a fraction shows only there), else wl_output.scale.
double output_scale(const PlatformOutput *output);
// The note, if any, for what the run shows.
ScalingNote scaling_note(const Platform *platform, const ShownScreen *shown);
// The note as one line with its newline; "" for SCALING_NONE.
void format_scaling_note(const ScalingNote *note, char *text, size_t size);
// N where a window of this size on sdl12-compat's Wayland driver would be
// shown N times over (every output at the same whole-number scale N above
// 1, and the user has not set SDL12COMPAT_WINDOW_SCALING) and 1 / N of it
// is a whole number of the compositor's units; 0 otherwise. sdl12-compat
// truncates the scaled size: 620 x 460 at 1/3 would be a 618 x 459 window
// with the picture squeezed into it.
int window_scale_divisor(const Platform *platform, int width, int height);

// Where the desktop's size in pixels comes from before a mode is set:
// SDL_GetVideoInfo's current size (X11, classic SDL's framebuffer console,
// and SDL 2's KMS driver, whose current size is the console's mode), the largest full-screen mode (SDL 2's Wayland driver, whose
// current size is in the compositor's units), or nowhere pixgrid knows.
constexpr int DESKTOP_SIZE_UNKNOWN = 0;
constexpr int DESKTOP_SIZE_CURRENT = 1;
constexpr int DESKTOP_SIZE_LARGEST_MODE = 2;
int desktop_size_source(const Platform *platform);

// ---- the edges ----

// Before the window opens: SDL12COMPAT_WINDOW_SCALING = 1 / N for the N
// that window_scale_divisor gave (nothing for 0).
void set_window_scaling(int divisor);
// Once the screen is open: the note on the stream, where there is one.
void report_scaling(FILE *stream, const Platform *platform, const ShownScreen *shown);
