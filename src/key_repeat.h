// pixgrid's own key repeat: a key held down gives its key code again
// KEY_REPEAT_DELAY_MS after the press and then every KEY_REPEAT_INTERVAL_MS,
// as far as frames allow, and a key that has been let go gives no more.
//
// SDL 1.2's own repeat can't promise the last part on sdl12-compat: it arms
// the repeat when it hands a press on, and for a key that gives no
// character it hands the press on only when it reads the key's release,
// after the release was meant to disarm it. A key typed while frames lag
// more than the delay behind then repeats after its release, on every
// frame, until the next key. So SDL's repeat stays off, and the loop makes
// the repeats from the presses and releases it reads itself.
//
// The invariant that keeps a released key from repeating: a repeat is taken
// only when SDL's queue is empty, that is when every release SDL has seen
// has been read and has cleared the record. Only the latest key pressed
// repeats, as with SDL's own repeat. A queue that was full loses events
// (classic SDL's holds 128, a burst of 64 keys waiting at once), a release
// among them: so a repeat is taken only while SDL's own record of the keys
// (SDL_GetKeyState), which it keeps for every event it reads whether or not
// the queue has room, still has the key down.
//
// Pure functions of the record, the event and the time (SDL_GetTicks()
// milliseconds, which may wrap), so that tests can run them on a clock of
// their own.
#pragma once
#include <SDL.h>

constexpr Uint32 KEY_REPEAT_DELAY_MS = 500;
constexpr Uint32 KEY_REPEAT_INTERVAL_MS = 30;

struct KeyRepeat {
    bool held;    // a key that gave a key code is down
    SDLKey sym;   // that key
    Uint16 code;  // the key code it gave
    Uint32 due;   // when its next repeat is due
};

// The record before any key.
constexpr KeyRepeat KEY_REPEAT_IDLE = {false, SDLK_UNKNOWN, 0, 0};

// One event read from SDL's queue: a key press with a key code starts the
// repeat of that key; its release, or the loss of the keyboard focus (which
// may hide the release), ends it. Returns the key code the event carries (a
// press's, else 0).
Uint16 key_repeat_event(KeyRepeat *repeat, const SDL_Event *event, Uint16 code, Uint32 now);

// With SDL's queue empty, before key_repeat_wait: whether SDL's record of
// the keys has the held key down. A key it has let go ends the repeat.
void key_repeat_check(KeyRepeat *repeat, bool down);

// With SDL's queue empty: how long to wait before the next repeat is due
// (0: it is due now), or -1 where no key is held.
int key_repeat_wait(const KeyRepeat *repeat, Uint32 now);

// Takes the repeat that is due and returns its key code. The next one is
// due an interval after this one, or at once where the frames have fallen
// further behind than that: one repeat per frame, never a backlog.
Uint16 key_repeat_take(KeyRepeat *repeat, Uint32 now);
