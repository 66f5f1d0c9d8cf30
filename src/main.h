// Start-up, console text, the one error path, and the full-screen mode choice.
#pragma once
#include <SDL.h>
#include <cstdio>

constexpr int MAIN_MAX_SIZE = 16383;  // largest width or height pixgrid opens (see open_screen)

extern const char *program_name;

[[noreturn]] void report_fatal(int status, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void print_usage(FILE *stream);
void print_command_keys(FILE *stream);

// Picks from SDL's null-terminated list: the latest entry at least as wide and
// as tall as every earlier pick among those matching *width and *height
// (negative: any). Lists each match on list_stream when it is not null.
// Returns false when nothing matched; *width and *height are then untouched.
bool pick_video_mode(SDL_Rect **modes, int *width, int *height, FILE *list_stream);
void choose_video_mode(int *width, int *height, FILE *list_stream);

// atoi's reading of a number, but saturating at INT_MIN and INT_MAX where
// the digits do not fit, instead of wrapping round to a different size.
int parse_resolution(const char *text);

// True for the SDL 1.2 that runs on SDL 2 (its versions are 1.2.50 and up),
// false for classic SDL 1.2. SDL_Linked_Version works before SDL_Init, so
// start-up can choose SDL 2 settings before SDL reads them.
bool sdl_version_is_compat(const SDL_version *version);
bool linked_sdl_is_compat();

// libwayland's rule for where a compositor is: WAYLAND_DISPLAY (either may
// be null), else the socket wayland-0 in XDG_RUNTIME_DIR.
bool compositor_present(const char *wayland_display, const char *runtime_dir);
// The SDL_VIDEODRIVER that pixgrid sets itself, or null to leave it: on
// sdl12-compat, when the user set none and a Wayland compositor is there,
// the Wayland driver with X11 to fall back on.
const char *preferred_video_driver(bool compat, bool user_chose_driver, bool compositor);
// The driver to set in place of `driver` (which preferred_video_driver
// gave) when the compositor's seat has a keyboard without a keymap: X11,
// through Xwayland, since SDL 2's Wayland driver crashes there.
const char *keyboard_safe_driver(const char *driver, bool keymap_missing);
// True when full screen should open the desktop's current size rather than
// the largest mode: on sdl12-compat (which never changes the mode), without
// -x and -y (width and height negative), on a driver that reports the
// desktop's size in pixels.
bool wants_desktop_size(bool compat, const char *driver, int width, int height);
