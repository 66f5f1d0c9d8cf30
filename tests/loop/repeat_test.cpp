// The key repeat rule (src/key_repeat.h) on a clock of the test's own: a
// table of keys pressed, held and released while frames take a given time,
// and the key codes the loop must read, in order. The fixture turns the
// loop of read_key into steps: a frame takes its time, then events that
// have arrived by then are read one at a time, and only with none left may
// a due repeat be taken; with no key held it waits for the next event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "key_repeat.h"
#include "test_loop.h"

namespace {

constexpr int REPEAT_PRESS = 0;
constexpr int REPEAT_RELEASE = 1;
constexpr int REPEAT_FOCUS_LOST = 2;
// A release that SDL read while its queue was full: no event, but SDL's own
// record of the keys has the key up from then on.
constexpr int REPEAT_RELEASE_DROPPED = 3;

struct KeyEvent {
    Uint32 at;   // ms after the start
    int kind;
    SDLKey sym;
    Uint16 code;  // what the press gives (0: no character, as Shift alone)
};

struct RepeatCase {
    const char *name;
    Uint32 frame_ms;             // every frame, the first one at the start too
    std::vector<KeyEvent> events;
    Uint32 end_ms;               // how long the loop runs
    std::string codes;           // the key codes read, one letter each (see letter())
};

void PrintTo(const RepeatCase &c, std::ostream *out)
{
    *out << c.name;
}

char letter(Uint16 code)
{
    switch (code) {
    case KEY_RIGHT: return '>';
    case KEY_LEFT: return '<';
    default: return static_cast<char>(code);
    }
}

SDL_Event sdl_event(const KeyEvent &key)
{
    SDL_Event event = {};
    if (key.kind == REPEAT_FOCUS_LOST) {
        event.type = SDL_ACTIVEEVENT;
        event.active.gain = 0;
        event.active.state = SDL_APPINPUTFOCUS;
        return event;
    }
    event.type = key.kind == REPEAT_PRESS ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key.sym;
    return event;
}

// SDL's record of the key at `elapsed` ms: down after its last press that
// has come by then, up after its last release, dropped or not.
bool key_down(const RepeatCase &c, SDLKey sym, Uint32 elapsed)
{
    bool down = false;
    for (const KeyEvent &key : c.events)
        if (key.at <= elapsed && key.sym == sym && key.kind != REPEAT_FOCUS_LOST)
            down = key.kind == REPEAT_PRESS;
    return down;
}

// The codes the loop reads, as letters, on a clock that starts at `start`.
std::string run_loop(const RepeatCase &c, Uint32 start)
{
    KeyRepeat repeat = KEY_REPEAT_IDLE;
    std::string read;
    size_t next = 0;  // the first event not read yet
    Uint32 now = start;
    while (now - start < c.end_ms) {
        now += c.frame_ms;
        for (;;) {
            if (next < c.events.size() && c.events[next].at <= now - start) {
                const KeyEvent &key = c.events[next++];
                if (key.kind == REPEAT_RELEASE_DROPPED)
                    continue;
                SDL_Event event = sdl_event(key);
                if (Uint16 code = key_repeat_event(&repeat, &event, key.code, now)) {
                    read += letter(code);
                    break;
                }
                continue;
            }
            key_repeat_check(&repeat, key_down(c, repeat.sym, now - start));
            int wait = key_repeat_wait(&repeat, now);
            if (wait == 0) {
                read += letter(key_repeat_take(&repeat, now));
                break;
            }
            Uint32 arrival = next < c.events.size() ? start + c.events[next].at : 0;
            if (wait < 0 && next == c.events.size())
                return read;  // nothing held, nothing coming: blocked for good
            Uint32 wake = now + static_cast<Uint32>(wait);
            if (wait < 0 || (next < c.events.size() &&
                             static_cast<Sint32>(arrival - wake) < 0))
                wake = static_cast<Sint32>(arrival - now) > 0 ? arrival : now;
            now = wake;
            if (now - start >= c.end_ms)
                return read;
        }
    }
    return read;
}

// Keys typed `count` times, `apart` ms from press to press, each released
// 6 ms after its press.
std::vector<KeyEvent> typed(SDLKey sym, Uint16 code, int count, Uint32 apart)
{
    std::vector<KeyEvent> events;
    for (int i = 0; i < count; i++) {
        Uint32 at = static_cast<Uint32>(i) * apart;
        events.push_back({at, REPEAT_PRESS, sym, code});
        events.push_back({at + 6, REPEAT_RELEASE, sym, code});
    }
    return events;
}

const RepeatCase REPEAT_CASES[] = {
    // The burst that walked on by itself: 61 keys in 0.7 s against 6 s of
    // frames. Exactly the keys typed, and nothing in the 10 s after.
    {"BurstOfArrowsOnSlowFrames", 100, typed(SDLK_RIGHT, KEY_RIGHT, 61, 12), 16000,
     std::string(61, '>')},
    {"BurstOfLettersOnSlowFrames", 250, typed(SDLK_z, 'z', 20, 12), 16000, std::string(20, 'z')},
    {"OneTapOnQuickFrames", 2, typed(SDLK_RIGHT, KEY_RIGHT, 1, 0), 3000, ">"},
    // Read at 2 ms: repeats at 502, 532, ... 982; the release at 1000 comes
    // before the one due at 1012.
    {"HeldOneSecondOnQuickFrames", 2,
     {{0, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT}, {1000, REPEAT_RELEASE, SDLK_RIGHT, KEY_RIGHT}},
     3000, std::string(1 + 17, '>')},
    // Read at 100 ms: the first repeat at 600, then one per frame (700,
    // 800, 900); the release is read before the frame at 1000 is due.
    {"HeldOneSecondOnSlowFrames", 100,
     {{0, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT}, {1000, REPEAT_RELEASE, SDLK_RIGHT, KEY_RIGHT}},
     3000, std::string(1 + 4, '>')},
    // A burst that overflowed SDL's queue: the last release is lost, SDL's
    // record of the keys has it, and the key stops there.
    {"LastReleaseDropped", 100,
     {{0, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT},
      {6, REPEAT_RELEASE, SDLK_RIGHT, KEY_RIGHT},
      {12, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT},
      {18, REPEAT_RELEASE_DROPPED, SDLK_RIGHT, KEY_RIGHT}},
     5000, ">>"},
    // A press that SDL read while its queue was full leaves the key down in
    // its record: the held key repeats as ever once its own delay is up,
    // at 512, 542, ... 992.
    {"HeldAfterADroppedRelease", 2,
     {{0, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT},
      {6, REPEAT_RELEASE_DROPPED, SDLK_RIGHT, KEY_RIGHT},
      {12, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT},
      {1000, REPEAT_RELEASE, SDLK_RIGHT, KEY_RIGHT}},
     3000, std::string(2 + 17, '>')},
    // The release may never come where the focus went elsewhere.
    {"FocusLostWhileHeld", 2,
     {{0, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT}, {200, REPEAT_FOCUS_LOST, SDLK_UNKNOWN, 0}},
     3000, ">"},
    // Shift alone gives no code and leaves the letter's repeat alone:
    // R at 10, repeats at 510 ... 690, released at 700.
    {"ShiftHeldUnderARepeatingLetter", 2,
     {{0, REPEAT_PRESS, SDLK_LSHIFT, 0},
      {10, REPEAT_PRESS, SDLK_r, 'R'},
      {700, REPEAT_RELEASE, SDLK_r, 'R'},
      {800, REPEAT_RELEASE, SDLK_LSHIFT, 0}},
     3000, std::string(1 + 7, 'R')},
    // The latest key pressed repeats, as with SDL's own repeat: Left taken
    // and let go stops Right's repeat too.
    {"AnotherKeyTakesOver", 2,
     {{0, REPEAT_PRESS, SDLK_RIGHT, KEY_RIGHT},
      {600, REPEAT_PRESS, SDLK_LEFT, KEY_LEFT},
      {606, REPEAT_RELEASE, SDLK_LEFT, KEY_LEFT},
      {1000, REPEAT_RELEASE, SDLK_RIGHT, KEY_RIGHT}},
     3000, ">>>>><"},
};

class Repeat : public testing::TestWithParam<RepeatCase> {};

TEST_P(Repeat, ReadsTheKeysTypedAndRepeatsOnlyAHeldKey)
{
    EXPECT_EQ(run_loop(GetParam(), 0), GetParam().codes);
}

// SDL's ticks wrap after 49 days; the rule must not care.
TEST_P(Repeat, TheSameWhereTheTicksWrap)
{
    EXPECT_EQ(run_loop(GetParam(), 0xFFFFFFFFu - 700u), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Repeat, testing::ValuesIn(REPEAT_CASES), case_name<RepeatCase>);

}  // namespace
