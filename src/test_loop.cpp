// The test loop: one complete frame per key code, and the key commands.
#include "test_loop.h"

#include <cstdlib>
#include <poll.h>

#include "ending.h"
#include "heads.h"
#include "main.h"
#include "panels.h"
#include "patterns.h"
#include "platform.h"
#include "present.h"
#include "scaling.h"

constexpr int CMD_QUIT = 0;
constexpr int CMD_COLOUR = 1;     // value: index into loop_colours
constexpr int CMD_PATTERN = 2;    // value: pattern code
constexpr int CMD_TWO_PIXEL = 3;  // white vertical lines of pitch 2
constexpr int CMD_WIDER = 4;
constexpr int CMD_NARROWER = 5;
constexpr int CMD_PRESET = 6;     // value: the proposed spacing
constexpr int CMD_MOVE_X = 7;     // value: -1 or +1
constexpr int CMD_MOVE_Y = 8;
constexpr int CMD_HELP = 9;

constexpr int LOOP_START_SPACING = 32;
constexpr int LOOP_MIN_SPACING = 2;
// The longest sleep between looks at the queue while a key is held.
constexpr int LOOP_POLL_MS = 10;

struct Colour {
    Uint8 r, g, b;
};

constexpr int COLOUR_RED = 0;
constexpr int COLOUR_GREEN = 1;
constexpr int COLOUR_BLUE = 2;
constexpr int COLOUR_WHITE = 3;
constexpr int COLOUR_BLACK = 4;
static const Colour loop_colours[] = {  // in the order of the COLOUR_ codes
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0},
};

struct KeyCommand {
    Uint16 key;  // letters in lower case: both cases act alike
    int command;
    int value;
};

static const KeyCommand key_commands[] = {
    {'q', CMD_QUIT, 0},           {KEY_ESCAPE, CMD_QUIT, 0},
    {'r', CMD_COLOUR, COLOUR_RED},   {'g', CMD_COLOUR, COLOUR_GREEN},
    {'b', CMD_COLOUR, COLOUR_BLUE},  {'w', CMD_COLOUR, COLOUR_WHITE},
    {'k', CMD_COLOUR, COLOUR_BLACK},
    {'s', CMD_PATTERN, PATTERN_SOLID},
    {'v', CMD_PATTERN, PATTERN_VERTICAL},
    {'h', CMD_PATTERN, PATTERN_HORIZONTAL},
    {'c', CMD_PATTERN, PATTERN_CROSSHATCH},
    {'d', CMD_PATTERN, PATTERN_DOTS},
    {'x', CMD_PATTERN, PATTERN_DIAGONAL},
    {'a', CMD_TWO_PIXEL, 0},
    {'+', CMD_WIDER, 0},          {'=', CMD_WIDER, 0},
    {'-', CMD_NARROWER, 0},
    {'0', CMD_PRESET, 4},         {'1', CMD_PRESET, 8},
    {'2', CMD_PRESET, 16},        {'3', CMD_PRESET, 32},
    {'4', CMD_PRESET, 64},        {'5', CMD_PRESET, 96},
    {'6', CMD_PRESET, 128},       {'7', CMD_PRESET, 192},
    {'8', CMD_PRESET, 256},       {'9', CMD_PRESET, 320},
    {KEY_LEFT, CMD_MOVE_X, -1},   {KEY_RIGHT, CMD_MOVE_X, +1},
    {KEY_UP, CMD_MOVE_Y, -1},     {KEY_DOWN, CMD_MOVE_Y, +1},
    {'/', CMD_HELP, 0},           {'?', CMD_HELP, 0},
};

struct SpecialKey {
    SDLKey sym;
    Uint16 code;
};

// Matched by symbol before the character, so Escape never arrives as 27.
static const SpecialKey special_keys[] = {
    {SDLK_ESCAPE, KEY_ESCAPE}, {SDLK_UP, KEY_UP},       {SDLK_DOWN, KEY_DOWN},
    {SDLK_LEFT, KEY_LEFT},     {SDLK_RIGHT, KEY_RIGHT},
};

static Uint32 map_colour(const SDL_PixelFormat *format, int colour)
{
    const Colour &c = loop_colours[colour];
    return SDL_MapRGB(const_cast<SDL_PixelFormat *>(format), c.r, c.g, c.b);
}

TestState initial_state(const SDL_PixelFormat *format)
{
    return {PATTERN_CROSSHATCH, map_colour(format, COLOUR_RED), LOOP_START_SPACING, 0, 0,
            OVERLAY_HINT};
}

static const KeyCommand *find_command(Uint16 key)
{
    if (key >= 'A' && key <= 'Z')
        key = static_cast<Uint16>(key - 'A' + 'a');
    for (const KeyCommand &command : key_commands)
        if (command.key == key)
            return &command;
    return nullptr;
}

// A new spacing is taken only for a line pattern and only below both sizes.
static void propose_spacing(TestState *state, int spacing, int w, int h)
{
    if (state->pattern != PATTERN_SOLID && spacing < w && spacing < h)
        state->spacing = spacing;
}

static int step_offset(int offset, int delta, int spacing)
{
    if (delta < 0)
        return offset == 0 ? spacing - 1 : offset - 1;
    return offset >= spacing - 1 ? 0 : offset + 1;
}

bool apply_key(TestState *state, Uint16 key, const SDL_PixelFormat *format, int w, int h)
{
    const KeyCommand *command = find_command(key);
    if (!command)
        return true;  // no command: the same frame again, overlay kept
    if (command->command == CMD_QUIT)
        return false;
    if (command->command == CMD_HELP) {
        state->overlay = state->overlay == OVERLAY_HELP ? OVERLAY_NONE : OVERLAY_HELP;
        return true;
    }
    state->overlay = OVERLAY_NONE;  // every other command hides the panel
    switch (command->command) {
    case CMD_COLOUR: state->foreground_pixel = map_colour(format, command->value); break;
    case CMD_PATTERN: state->pattern = command->value; break;
    case CMD_TWO_PIXEL:
        state->foreground_pixel = map_colour(format, COLOUR_WHITE);
        state->spacing = LOOP_MIN_SPACING;
        state->x_offset = 0;
        state->pattern = PATTERN_VERTICAL;
        break;
    case CMD_WIDER: propose_spacing(state, state->spacing + 1, w, h); break;
    case CMD_NARROWER:
        if (state->pattern != PATTERN_SOLID && state->spacing > LOOP_MIN_SPACING)
            state->spacing--;
        break;
    case CMD_PRESET: propose_spacing(state, command->value, w, h); break;
    case CMD_MOVE_X: state->x_offset = step_offset(state->x_offset, command->value, state->spacing); break;
    case CMD_MOVE_Y: state->y_offset = step_offset(state->y_offset, command->value, state->spacing); break;
    }
    return true;
}

void reduce_offsets(TestState *state)
{
    if (state->x_offset >= state->spacing)
        state->x_offset %= state->spacing;
    if (state->y_offset >= state->spacing)
        state->y_offset %= state->spacing;
}

Uint16 key_code(const SDL_keysym *keysym)
{
    for (const SpecialKey &special : special_keys)
        if (keysym->sym == special.sym)
            return special.code;
    return keysym->unicode;  // 0 for a key that gives no character
}

void draw_turn(SDL_Surface *screen, const TestState *state)
{
    int s = state->spacing;
    render_pattern(screen, state->pattern, state->foreground_pixel, s, state->x_offset, s,
                   state->y_offset);
    if (state->overlay == OVERLAY_HINT)
        show_panel(screen, hint_panel);
    else if (state->overlay == OVERLAY_HELP)
        show_panel(screen, help_panel);
}

// The monitor under the full screen changed (heads.h): the mode that
// pixgrid switched, if any, is no longer its to put back.
static void end_on_head_change()
{
    Head shown, now;
    int change = screen_watch_change(&shown, &now);
    if (change == HEADS_SAME)
        return;
    char text[256];
    format_head_change(change, shown, now, text, sizeof text);
    forget_head_mode();
    report_fatal(2, "%s", text);
}

// SDL's own record of the key, which SDL_PollEvent has just brought up to
// date with every event it read, also those its queue had no room for.
static bool key_down(SDLKey sym)
{
    int count = 0;
    const Uint8 *keys = SDL_GetKeyState(&count);
    return keys && sym >= 0 && sym < count && keys[sym];
}

// Waits for the next event, or for the held key's repeat: true with an
// event, false when the repeat is due. SDL's own wait is a poll every 10 ms
// too; while a key is held the poll stops at the repeat's time. While the
// monitors are watched, the wait is on the watch's connection as well.
static bool next_event(SDL_Event *event, KeyRepeat *repeat, const Platform *platform)
{
    for (;;) {
        if (ending_signal_came()) {
            event->type = SDL_QUIT;
            return true;
        }
        if (SDL_PollEvent(event))
            return true;
        key_repeat_check(repeat, key_down(repeat->sym));
        end_on_head_change();
        // A window moved by the window manager may be on another output.
        if (screen_window_moved())
            report_scaling_again(stderr, platform);
        int wait = key_repeat_wait(repeat, SDL_GetTicks());
        if (wait == 0)
            return false;  // the queue is empty: no release of the key is waiting
        if (wait < 0 && screen_watch_fd() >= 0) {
            pollfd watch = {screen_watch_fd(), POLLIN, 0};
            poll(&watch, 1, LOOP_POLL_MS);
            continue;
        }
        if (wait < 0 && !platform->compat) {
            // Classic SDL's own wait is this same poll every 10 ms; here the
            // loop also sees an ending signal whose quit event SDL lost.
            SDL_Delay(LOOP_POLL_MS);
            continue;
        }
        if (wait < 0) {
            // SDL 2 waits for the display itself and takes signals as a
            // flag of its own. A failed wait fills no event; waiting again
            // would only spin.
            if (!SDL_WaitEvent(event))
                report_fatal(2, "SDL_WaitEvent failed: %s\n", SDL_GetError());
            return true;
        }
        SDL_Delay(static_cast<Uint32>(wait < LOOP_POLL_MS ? wait : LOOP_POLL_MS));
    }
}

// A quit key as SDL reads it: SDL's event filter sees every event before
// its queue does, also one that a full queue then loses (a storm of keys
// fills classic SDL's 128 places at once). The loop quits at its next look
// at the queue, without drawing the keys that came before the quit key.
static bool quit_key_seen;

static int note_quit_key(const SDL_Event *event)
{
    if (event->type == SDL_KEYDOWN) {
        const KeyCommand *command = find_command(key_code(&event->key.keysym));
        if (command && command->command == CMD_QUIT)
            quit_key_seen = true;
    }
    return 1;
}

Uint16 read_key(const Platform *platform, KeyRepeat *repeat)
{
    SDL_Event event;
    for (;;) {
        if (quit_key_seen)
            return KEY_ESCAPE;
        if (!next_event(&event, repeat, platform))
            return key_repeat_take(repeat, SDL_GetTicks());
        end_on_event(platform, &event);
        if (event.type == SDL_VIDEOEXPOSE)
            return KEY_REDRAW;
        if (event.type == PRESENT_DISPLAY_EVENT) {
            present_display_taken();
            report_scaling_again(stderr, platform);
            continue;
        }
        Uint16 code = event.type == SDL_KEYDOWN ? key_code(&event.key.keysym) : 0;
        // Releases, focus changes: the repeat's record; mouse and the rest: nothing.
        if (key_repeat_event(repeat, &event, code, SDL_GetTicks()))
            return code;
    }
}

void run_test_loop(SDL_Surface *screen, const Platform *platform)
{
    background_pixel = SDL_MapRGB(screen->format, 0, 0, 0);
    TestState state = initial_state(screen->format);
    KeyRepeat repeat = KEY_REPEAT_IDLE;
    SDL_EnableKeyRepeat(0, 0);  // pixgrid repeats held keys itself (key_repeat.h)
    SDL_SetEventFilter(note_quit_key);
    open_present(screen, platform);
    for (;;) {
        reduce_offsets(&state);
        // The window surface's pixel values are the screen's (present.h).
        draw_turn(present_canvas(), &state);
        if (!apply_key(&state, read_key(platform, &repeat), screen->format, screen->w, screen->h))
            exit(0);
    }
}
