// Start-up, console text, the one error path, the options, the full-screen
// mode choice and the screen to open.
#pragma once
#include <SDL.h>
#include <cstdio>

constexpr int MAIN_MAX_SIZE = 16383;  // largest width or height pixgrid opens (see refuse_screen)

struct Platform;

extern const char *program_name;

// The whole run: the platform, SDL, the options, the screen and then the
// test loop, which ends the process. main() (pixgrid.cpp) only calls it,
// so that all of start-up is in the core library that tests link.
[[noreturn]] void run_pixgrid(int argc, char **argv);

[[noreturn]] void report_fatal(int status, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The same message, with status 2, for the ends that must skip the exit
// handlers: those whose SDL_Quit would wait for ever on a display that is
// gone, or that run inside Xlib, where the exit handlers' calls would wait
// on Xlib itself.
[[noreturn]] void report_fatal_now(const char *format, ...) __attribute__((format(printf, 1, 2)));
void print_usage(FILE *stream);
void print_command_keys(FILE *stream);

// Picks from SDL's null-terminated list: the latest entry at least as wide and
// as tall as every earlier pick among those matching *width and *height
// (negative: any). Lists each match on list_stream when it is not null.
// Returns false when nothing matched; *width and *height are then untouched.
bool pick_video_mode(SDL_Rect **modes, int *width, int *height, FILE *list_stream);
void choose_video_mode(int *width, int *height, FILE *list_stream);
// The size to open on a display whose mode cannot change: its current
// mode, where the sizes asked for (negative: any) allow it; false where
// they ask for another, leaving *width and *height untouched.
bool fixed_mode_size(int current_width, int current_height, int *width, int *height);

// What the options ask for: -x and -y (negative where not given; --window
// gives a default size) and full screen or not.
struct ScreenRequest {
    int width;
    int height;
    bool fullscreen;
};

// Why a screen cannot be opened, or SCREEN_OK.
constexpr int SCREEN_OK = 0;
constexpr int SCREEN_FIXED_MODE = 1;    // the framebuffer console's mode is another
constexpr int SCREEN_NO_MODES = 2;      // SDL lists no full-screen mode
constexpr int SCREEN_ANY_MODE = 3;      // SDL takes any size: no list to choose from
constexpr int SCREEN_NO_MATCH = 4;      // no mode of the size asked for
constexpr int SCREEN_OUT_OF_RANGE = 5;  // the size is not within 1 to MAIN_MAX_SIZE

// The screen to open, all of it decided before anything is opened.
struct ScreenChoice {
    int refusal;  // a SCREEN_ code
    bool fullscreen;
    int width;    // to ask SDL_SetVideoMode for
    int height;
    int window_scale;    // window_scale_divisor's N (SDL12COMPAT_WINDOW_SCALING = 1 / N); 0: none
    int desktop_width;   // full screen: the desktop's size in pixels, for the
    int desktop_height;  // scaling note (0 x 0 where pixgrid can't know it)
};

// From the options, the platform (with the monitor that full_screen_head
// picks, and the desktop's size as SDL_Init found it) and SDL's full-screen
// list as SDL_ListModes gives it (null, (SDL_Rect **)-1 or a list; unused
// for a window).
ScreenChoice choose_screen(const ScreenRequest *request, const Platform *platform,
                           SDL_Rect **modes);

// atoi's reading of a number, but saturating at INT_MIN and INT_MAX where
// the digits do not fit, instead of wrapping round to a different size.
int parse_resolution(const char *text);
