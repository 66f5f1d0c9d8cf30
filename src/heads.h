// The monitors of an X screen (Xinerama heads) and the one a full screen
// goes on. Classic SDL 1.2 places a full screen on a head but never tells
// its size, so pixgrid reads the heads itself.
#pragma once
#include <SDL.h>
#include <X11/Xlib.h>
#include <cstddef>

constexpr int HEADS_MAX = 16;
constexpr int HEADS_MODES_MAX = 64;  // mode sizes of one monitor that pixgrid considers

// One monitor's rectangle on the X screen, with the number that SDL's
// SDL_VIDEO_FULLSCREEN_DISPLAY and SDL_VIDEO_FULLSCREEN_HEAD name it by.
struct Head {
    int number;
    int x;
    int y;
    int width;   // as it stands on the desk: turned, a monitor's modes
    int height;  // have these the other way round
    bool turned = false;  // its CRTC turns the picture a quarter (RandR's rotation)
};

// Whether pixgrid reads the heads: on classic SDL only (sdl12-compat
// places and sizes its full screen itself), on its X11 driver (the user
// named none, or x11) with an X display named.
bool reads_x11_heads(bool compat, const char *video_driver, const char *x_display);
// The text that names the monitor, as classic SDL reads it:
// SDL_VIDEO_FULLSCREEN_DISPLAY when it is set, else SDL_VIDEO_FULLSCREEN_HEAD.
const char *head_request(const char *display_variable, const char *head_variable);
// The number in the request, read as SDL reads it (atoi's way: leading
// blanks, a sign, digits, whatever follows ignored), so that pixgrid and
// sdl12-compat agree on it; -1, which names no head, for a null request,
// one without digits or one beyond an int.
int head_number(const char *request);
// The index in heads[0..count) of the head with that number; the primary
// (the first, as the X server lists them) where no head has it, which is
// what sdl12-compat does; -1 when there are no heads.
int choose_head(const Head *heads, int count, int number);
// Reads up to max heads of the X display, each turned where RandR turns the
// CRTC that shows it; 0 where the display cannot be opened or has no active
// Xinerama.
int read_x11_heads(const char *x_display, Head *heads, int max);

// Classic SDL switches no mode once a head is named, so pixgrid switches the
// chosen monitor itself, through RandR: the monitor is the CRTC that shows
// exactly the head's rectangle.
// The distinct sizes of that monitor's modes, turned as the CRTC turns them,
// that fit in the head (a larger one would overlap the others or leave the
// screen), in the server's order; their count, 0 where there is no such
// monitor.
int head_mode_sizes(const char *x_display, const Head &head, SDL_Rect *sizes, int max);
// Switches the monitor to a mode of exactly width x height (as turned) at
// the head's corner, keeping its turn; false where it cannot. The mode it
// replaced is kept for restore_head_mode, which the caller registers with
// atexit.
bool switch_head_mode(const char *x_display, const Head &head, int width, int height);
void restore_head_mode();

// Classic SDL with one monitor switches the mode itself and puts back the
// mode it found at its start; but where another program resized the screen
// meanwhile (xrandr -s), SDL's restore stays inside that size. So the
// screen's RandR size from before the switch is kept (false where it can't
// be read), and restore_screen_size, registered with atexit, puts it back
// where it differs at the end.
bool save_screen_size(const char *x_display);
void restore_screen_size();

// ---- a monitor that changes under the full screen ----
//
// The full screen is watched on a connection of pixgrid's own: the
// rectangle it covers on the X screen against the monitors as RandR changes
// them. A monitor switched off, turned or given another mode leaves the
// picture beyond the screen, cut off or with the hint off its middle, while
// keys still reach it. pixgrid then ends (status 2) and says what happened
// rather than follow: the full screen's size is the one choice the whole
// test rests on, classic SDL would put back at its exit a mode the monitor
// no longer has, and a new start makes every choice and note afresh.

constexpr int HEADS_SAME = 0;     // a monitor still shows exactly the rectangle
constexpr int HEADS_GONE = 1;     // no monitor starts at its corner any more
constexpr int HEADS_RESIZED = 2;  // the monitor at its corner has another size

// What became of the monitor that showed `shown`, among the heads now; for
// HEADS_RESIZED, *now is the monitor at the corner.
int head_change(const Head &shown, const Head *heads, int count, Head *now);
// The message for a change (with its newline); "" for HEADS_SAME.
void format_head_change(int change, const Head &shown, const Head &now, char *text,
                        size_t size);

// The X window's rectangle on the root window, on a connection of the
// caller's; false where the window is gone.
bool x_window_rectangle(Display *display, unsigned long window, Head *rectangle);
// Starts the watch of the X window `window` once it is open, if it covers
// exactly one monitor; false (and no watch) otherwise.
bool watch_heads(const char *x_display, unsigned long window);
// A window's watch instead (Xwayland): its moves, on which the output it is
// on may change; false (and no watch) where it can't be made.
bool watch_window_moves(const char *x_display, unsigned long window);
// True once after the watched window moved or changed its size.
bool heads_watch_moved();
// The watch's connection, to wait on; -1 where none.
int heads_watch_fd();
// Reads what the watch's connection has received, without waiting; the
// change, if any, with the monitor's rectangle before and now.
int heads_watch_change(Head *shown, Head *now);
// The mode that switch_head_mode replaced is no longer the monitor's to
// put back: someone else changed it.
void forget_head_mode();
