// The interactive test: key codes, patterns, overlays, and the loop itself.
#pragma once
#include <SDL.h>

#include "key_repeat.h"
#include "patterns.h"  // the PATTERN_ codes

struct Platform;

// Keys known by their SDL symbol get codes from Unicode's private-use area;
// every other key arrives as the character SDL's translation gives it.
constexpr Uint16 KEY_ESCAPE = 0xE000;
constexpr Uint16 KEY_UP = 0xE001;
constexpr Uint16 KEY_DOWN = 0xE002;
constexpr Uint16 KEY_LEFT = 0xE003;
constexpr Uint16 KEY_RIGHT = 0xE004;

constexpr int OVERLAY_NONE = 0;
constexpr int OVERLAY_HINT = 1;
constexpr int OVERLAY_HELP = 2;

// Not a key: the window lost its picture (an expose on sdl12-compat, which
// does not put its own picture back), and the turn is drawn again. No
// command has this code, so the state and the overlay stay as they were.
constexpr Uint16 KEY_REDRAW = 0xE005;

struct TestState {
    int pattern;
    Uint32 foreground_pixel;
    int spacing;   // never below 2
    int x_offset;  // in [0, spacing) whenever a frame is drawn
    int y_offset;
    int overlay;
};

// The state at start, with red mapped on the given format.
TestState initial_state(const SDL_PixelFormat *format);

// Applies one key code to the state of a w x h screen. Returns false for the
// quit command, which changes nothing; true for every other code.
bool apply_key(TestState *state, Uint16 key, const SDL_PixelFormat *format, int w, int h);

// Brings both offsets back below the spacing, as each turn does first.
void reduce_offsets(TestState *state);

// The key code of a key press, or 0 for a press that carries none.
Uint16 key_code(const SDL_keysym *keysym);

// Draws one complete frame of the state and lays its panel over it.
void draw_turn(SDL_Surface *screen, const TestState *state);

// The next key code: a key press read from SDL, a repeat of the key held
// down (see key_repeat.h) or KEY_REDRAW. A quit event ends the process:
// with status 0, or with status 2 where it was the display's loss.
Uint16 read_key(const Platform *platform, KeyRepeat *repeat);
[[noreturn]] void run_test_loop(SDL_Surface *screen, const Platform *platform);
