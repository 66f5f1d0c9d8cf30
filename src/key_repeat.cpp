// The key repeat rule (see key_repeat.h).
#include "key_repeat.h"

// Ticks wrap after 49 days: times are compared by their difference.
static Sint32 ticks_until(Uint32 when, Uint32 now)
{
    return static_cast<Sint32>(when - now);
}

Uint16 key_repeat_event(KeyRepeat *repeat, const SDL_Event *event, Uint16 code, Uint32 now)
{
    switch (event->type) {
    case SDL_KEYDOWN:
        if (!code)
            return 0;  // Shift alone and the like: the held key goes on
        *repeat = {true, event->key.keysym.sym, code, now + KEY_REPEAT_DELAY_MS};
        return code;
    case SDL_KEYUP:
        if (repeat->held && event->key.keysym.sym == repeat->sym)
            *repeat = KEY_REPEAT_IDLE;
        return 0;
    case SDL_ACTIVEEVENT:
        if (!event->active.gain && (event->active.state & SDL_APPINPUTFOCUS))
            *repeat = KEY_REPEAT_IDLE;
        return 0;
    default:
        return 0;
    }
}

void key_repeat_check(KeyRepeat *repeat, bool down)
{
    if (repeat->held && !down)
        *repeat = KEY_REPEAT_IDLE;
}

int key_repeat_wait(const KeyRepeat *repeat, Uint32 now)
{
    if (!repeat->held)
        return -1;
    Sint32 wait = ticks_until(repeat->due, now);
    return wait > 0 ? static_cast<int>(wait) : 0;
}

Uint16 key_repeat_take(KeyRepeat *repeat, Uint32 now)
{
    Uint32 next = repeat->due + KEY_REPEAT_INTERVAL_MS;
    repeat->due = ticks_until(next, now) < 0 ? now : next;
    return repeat->code;
}
