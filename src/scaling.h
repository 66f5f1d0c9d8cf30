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

#include "edid.h"
#include "platform.h"

// What the run opened, and the desktop it opened on.
struct ShownScreen {
    bool fullscreen;
    int width;           // the screen surface's size
    int height;
    int desktop_width;   // the desktop's size in pixels before the mode was
    int desktop_height;  // set; 0 x 0 where the driver does not tell it
    MonitorModes monitor = {};  // the monitor's mode and native mode, once the screen is open
    // Where the picture's middle lies on the X screen, on X11 under a
    // compositor (Xwayland): which output it is shown on. Unknown elsewhere.
    bool placed = false;
    int middle_x = 0;
    int middle_y = 0;
    // On SDL 2's Wayland driver: the index in the platform's outputs of the
    // one the window is on, as SDL 2 tells it; -1 where not known.
    int output = -1;
};

constexpr int SCALING_NONE = 0;         // 1:1, or nothing pixgrid can know
constexpr int SCALING_MODE = 1;         // sdl12-compat scales a full-screen mode to the desktop
constexpr int SCALING_CORNER = 2;       // classic fbcon shows a smaller mode in a corner
constexpr int SCALING_XWAYLAND = 3;     // the compositor scales Xwayland's screen to an output
constexpr int SCALING_FRACTIONAL = 4;   // a Wayland window at a fractional output scale
constexpr int SCALING_MIXED = 5;        // a Wayland window, outputs at different scales
constexpr int SCALING_USER_WINDOW = 6;  // the user's SDL12COMPAT_WINDOW_SCALING scales the window
constexpr int SCALING_WINDOW_UNITS = 7; // a window size that is no whole number of the compositor's units
constexpr int SCALING_MONITOR = 8;      // the monitor scales a mode that is not its native one
constexpr int SCALING_MONITOR_WINDOW = 9;  // ... the desktop's mode, with the window in it

struct ScalingNote {
    int kind;          // a SCALING_ code
    int width;         // what is drawn: the mode, Xwayland's screen, the window
    int height;        // (SCALING_MONITOR: the mode the monitor is sent)
    int shown_width;   // what it covers on the monitor: the desktop, the
    int shown_height;  // output, the window's pixels (0 x 0 for SCALING_MIXED;
                       // SCALING_MONITOR: the monitor's native mode)
    double scale;      // the output scale where one applies
    double other;      // SCALING_MIXED: a second scale; SCALING_USER_WINDOW: the user's value
};

// An output's mode as it stands on the desk: turned a quarter (90 or 270
// degrees, flipped or not), its width and height change places.
void output_size(const PlatformOutput *output, int *width, int *height);
// An output's scale: its turned mode over its size in the compositor's units
// where the compositor tells that (a fraction shows only there), else
// wl_output.scale.
double output_scale(const PlatformOutput *output);
// True where the compositor's outputs are not all at one scale.
bool outputs_differ_in_scale(const Platform *platform);
// The note, if any, for what the run shows.
ScalingNote scaling_note(const Platform *platform, const ShownScreen *shown);
// The monitor's own scaling, apart from the above: SCALING_MONITOR (or
// _WINDOW) where the mode it is sent and its native mode are both known and
// differ. Testing a monitor's scaler is one of pixgrid's uses, so the run
// goes on; the note only tells what the monitor does.
ScalingNote monitor_note(const ShownScreen *shown);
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
// Once the screen is open: the notes on the stream, where there are any:
// scaling_note's, then monitor_note's.
void report_scaling(FILE *stream, const Platform *platform, const ShownScreen *shown);
// Once SDL 2 has told that the window is on another output: the note
// judged again for where it is now, written where it is not the last one
// written (a window moved onto the output at 2 gets its note; one moved
// back to 1 is 1:1 again, and nothing is said).
void report_scaling_again(FILE *stream, const Platform *platform);
