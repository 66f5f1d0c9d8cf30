// pixgrid_endtoend: how quickly the real pixgrid takes keys at 3840 x 2160,
// full screen on a private Xvfb, with the frame counter preloaded. Two
// figures: a burst of keys on the spacing-2 diagonal crosshatch, timed from
// the first key sent until the counter shows the last key's frame; and the
// steps drawn while an arrow key is held for two seconds (SDL's own key
// repeat). Run it with the SDL and the environment to measure (bench/run
// does). It prints figures only; it asserts nothing.
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "counter_file.h"

constexpr int E2E_WIDTH = 3840;
constexpr int E2E_HEIGHT = 2160;
constexpr int E2E_NARROWER_KEYS = 30;  // from the starting spacing of 32 down to 2
constexpr int E2E_BURST_KEYS = 31;
constexpr int E2E_BURSTS = 3;
constexpr int E2E_BURST_DELAY_MS = 2;  // after each press and release; the keys alternate
constexpr int E2E_HOLD_MS = 2000;
constexpr long long E2E_LIMIT_MS = 120000;  // for the whole run: generous, this is no test

static long long deadline;

[[noreturn]] static void give_up(const char *what, WindowSession *session)
{
    fprintf(stderr, "pixgrid_endtoend: %s\n", what);
    fprintf(stderr, "pixgrid_endtoend: %s\n", describe(end_session(session, 0)).c_str());
    exit(2);
}

// Types one key and waits for the frame it draws.
static void step(WindowSession *session, const SharedCounters &counters, const char *key)
{
    int64_t frames = counters.frames.load();
    bool sent = key[1] ? send_key(session->display, key) : send_text(session->display, key);
    if (!sent || !wait_for_frames(counters, session->program, frames + 1, deadline))
        give_up("a set-up key drew no frame", session);
}

static double burst_ms_per_key(WindowSession *session, const SharedCounters &counters)
{
    int64_t frames = counters.frames.load();
    long long started = monotonic_ms();
    for (int i = 0; i < E2E_BURST_KEYS; i++)
        if (!send_key(session->display, i % 2 ? "Left" : "Right", E2E_BURST_DELAY_MS))
            give_up("could not send a key", session);
    if (!wait_for_frames(counters, session->program, frames + E2E_BURST_KEYS, deadline))
        give_up("the burst's last frame never came", session);
    return static_cast<double>(monotonic_ms() - started) / E2E_BURST_KEYS;
}

// The frames drawn from the press until the release of a held arrow key.
static int64_t held_key_steps(WindowSession *session, const SharedCounters &counters)
{
    KeyCode code = XKeysymToKeycode(session->display, XStringToKeysym("Right"));
    int64_t frames = counters.frames.load();
    XTestFakeKeyEvent(session->display, code, True, 0);
    XFlush(session->display);
    usleep(E2E_HOLD_MS * 1000);
    int64_t steps = counters.frames.load() - frames;
    XTestFakeKeyEvent(session->display, code, False, 0);
    XFlush(session->display);
    return steps;
}

int main()
{
    CounterFile file;
    if (!create_counter_file(&file)) {
        fprintf(stderr, "pixgrid_endtoend: can't make the counter file\n");
        return 2;
    }
    const SharedCounters &counters = *file.counters;
    WindowSession session;
    deadline = monotonic_ms() + E2E_LIMIT_MS;
    if (!begin_session(&session, E2E_WIDTH, E2E_HEIGHT, {},
                       counter_env(file, ENDTOEND_COUNTER_LIBRARY)))
        give_up("pixgrid did not open its full screen", &session);
    if (!wait_for_frames(counters, session.program, 1, deadline))
        give_up("no first frame", &session);
    step(&session, counters, "x");
    for (int i = 0; i < E2E_NARROWER_KEYS; i++)
        step(&session, counters, "-");

    std::vector<double> bursts;
    for (int i = 0; i < E2E_BURSTS; i++)
        bursts.push_back(burst_ms_per_key(&session, counters));
    std::vector<double> sorted = bursts;
    std::sort(sorted.begin(), sorted.end());
    printf("   burst of %d keys, spacing-2 diagonal: %6.1f ms a key (median; runs:",
           E2E_BURST_KEYS, sorted[sorted.size() / 2]);
    for (double ms : bursts)
        printf(" %.1f", ms);
    printf(")\n");

    step(&session, counters, "v");  // a key that is no arrow first: no repeat pending
    int64_t steps = held_key_steps(&session, counters);
    printf("   arrow key held for %d ms: %lld steps\n", E2E_HOLD_MS, static_cast<long long>(steps));
    fflush(stdout);

    send_text(session.display, "q");
    ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
    remove_counter_file(&file);
    if (!result.exited || result.exit_status != 0) {
        fprintf(stderr, "pixgrid_endtoend: %s\n", describe(result).c_str());
        return 2;
    }
    return 0;
}
