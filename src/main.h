// Start-up, console text, the one error path, the options and the full-screen
// mode choice.
#pragma once
#include <SDL.h>
#include <cstdio>

constexpr int MAIN_MAX_SIZE = 16383;  // largest width or height pixgrid opens (see open_screen)

extern const char *program_name;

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

// atoi's reading of a number, but saturating at INT_MIN and INT_MAX where
// the digits do not fit, instead of wrapping round to a different size.
int parse_resolution(const char *text);
