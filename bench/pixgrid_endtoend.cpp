// pixgrid_endtoend [WIDTHxHEIGHT]: how quickly the real pixgrid takes keys,
// full screen on a private Xvfb of that size (3840x2160 unless given), with
// the frame counter preloaded. Figures: a burst of keys on the spacing-2
// diagonal crosshatch, sent faster than they are drawn and timed from the
// first key sent until the counter shows the last key's frame, per key; the
// same per key against one memcpy of a frame of that size, timed here in
// the same run; the steps drawn while an arrow key is held for two seconds
// (pixgrid's own key repeat); and the display path that pixgrid took, from
// the fault library's trace. Run it with the SDL and the environment to
// measure (bench/run does). It prints figures only; it asserts nothing.
// Its last line is one record for bench/run to gather:
// "result WxH per_key_ms=... memcpy_ms=... ratio=... steps=... path=...".
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "counter_file.h"

constexpr int E2E_WIDTH = 3840;  // unless the argument says otherwise
constexpr int E2E_HEIGHT = 2160;
constexpr int E2E_COPIES = 15;  // memcpy runs of a whole frame; the fastest counts
constexpr int E2E_NARROWER_KEYS = 30;  // from the starting spacing of 32 down to 2
constexpr int E2E_BURST_KEYS = 31;
constexpr int E2E_BURSTS = 3;
// After each press and release; the keys alternate, so that classic SDL
// takes no pair for the X server's own repeat. Quicker than a frame at 4K,
// so that the keys queue up and the burst times pixgrid's work per key; at
// 1 ms a busy server gave two presses of one key the same time, and SDL 2
// dropped the second as a duplicate.
constexpr int E2E_BURST_DELAY_MS = 2;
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

// One copy of a frame of 32-bit pixels from one buffer to another: the
// cost of moving the frame's bytes once, on this machine, now.
static double memcpy_ms(int width, int height)
{
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes, 0);
    double best = 1e9;
    for (int i = 0; i < E2E_COPIES; i++) {
        auto start = std::chrono::steady_clock::now();
        memcpy(to.data(), from.data(), bytes);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        from[static_cast<size_t>(i)] = to[bytes - 1 - static_cast<size_t>(i)];  // keep the copy
    }
    return best;
}

static const char *path_taken(const std::string &trace)
{
    if (trace.find("SDL_GetWindowSurface ") != std::string::npos)
        return "window-surface";
    return "sdl12-screen";
}

int main(int argc, char **argv)
{
    int width = E2E_WIDTH;
    int height = E2E_HEIGHT;
    if (argc > 1 && sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        fprintf(stderr, "usage: pixgrid_endtoend [WIDTHxHEIGHT]\n");
        return 2;
    }
    CounterFile file;
    if (!create_counter_file(&file)) {
        fprintf(stderr, "pixgrid_endtoend: can't make the counter file\n");
        return 2;
    }
    const SharedCounters &counters = *file.counters;
    WindowSession session;
    deadline = monotonic_ms() + E2E_LIMIT_MS;
    std::string trace = scratch_path("endtoend-trace");
    std::vector<std::string> env = counter_env(file, ENDTOEND_COUNTER_LIBRARY);
    env.push_back(fault_trace_setting(trace));
    if (!begin_session(&session, width, height, {}, env))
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

    double copy = memcpy_ms(width, height);
    double per_key = sorted[sorted.size() / 2];
    printf("   one memcpy of the frame: %.2f ms; per key %.2f memcpys\n", copy, per_key / copy);

    step(&session, counters, "v");  // a key that is no arrow first: no repeat pending
    int64_t steps = held_key_steps(&session, counters);
    printf("   arrow key held for %d ms: %lld steps\n", E2E_HOLD_MS, static_cast<long long>(steps));
    const char *path = path_taken(read_text_file(trace));
    printf("   display path: %s\n", path);
    printf("result %dx%d per_key_ms=%.2f memcpy_ms=%.3f ratio=%.2f steps=%lld path=%s\n", width,
           height, per_key, copy, per_key / copy, static_cast<long long>(steps), path);
    fflush(stdout);

    send_text(session.display, "q");
    ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
    remove_counter_file(&file);
    unlink(trace.c_str());
    if (!result.exited || result.exit_status != 0) {
        fprintf(stderr, "pixgrid_endtoend: %s\n", describe(result).c_str());
        return 2;
    }
    return 0;
}
