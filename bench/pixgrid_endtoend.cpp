// pixgrid_endtoend [WIDTHxHEIGHT | --display :N]: how quickly the real
// pixgrid draws the keys it is given, full screen on a private Xvfb of that
// size (3840x2160 unless given), or on the running X server :N at its
// screen's size (Xorg in the QEMU guest: pixgrid_guestbench), with the
// frame counter preloaded. Figures: a burst of keys
// on the spacing-2 diagonal crosshatch, queued while pixgrid is stopped
// (SIGSTOP, the keys through XTEST, then SIGCONT) and timed from its
// continuing until the counter shows the last key's frame, per key, so that
// the figure is pixgrid's and the X server's work and not the sender's; the
// floor it is compared with, measured here after each burst on the same
// cores: pixgrid's own renderer drawing that frame into a plain surface of
// the screen's size, plus one memcpy of the frame (the X server's copy of
// it); the steps drawn while an arrow key is held for two seconds (pixgrid's
// own key repeat); and the display path that pixgrid took and the SDL 2
// renderer it asked for, from the fault library's trace. Run it with the SDL and the environment to measure
// (bench/run does). It prints figures only; it asserts nothing.
// Its last line is one record for bench/run to gather: "result WxH
// per_key_ms=... draw_ms=... memcpy_ms=... floor_ms=... ratio=... steps=...
// path=... renderer=...", ratio being per key over the floor (the median
// of the bursts'), renderer "default" where pixgrid left SDL's choice alone.
#include <SDL.h>
#include <X11/extensions/XTest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "counter_file.h"
#include "patterns.h"

constexpr int E2E_WIDTH = 3840;  // unless the argument says otherwise
constexpr int E2E_HEIGHT = 2160;
constexpr int E2E_NARROWER_KEYS = 30;  // from the starting spacing of 32 down to 2
constexpr int E2E_SPACING = 2;
constexpr int E2E_BURST_KEYS = 31;
constexpr int E2E_BURSTS = 5;
constexpr int E2E_FLOOR_REPS = 9;  // draws and memcpys after each burst; the median counts
// After each press and release while pixgrid is stopped: the keys alternate,
// so that classic SDL takes no pair for the X server's own repeat, and each
// event gets a server time of its own (SDL 2 drops a second press of a key
// that has the same time as the first).
constexpr int E2E_KEY_GAP_MS = 2;
constexpr int E2E_HOLD_MS = 2000;

// What differs on a server that is not the bench's own: there it is Xorg
// in an emulated machine, where everything takes many times longer.
struct E2eLimits {
    // After the last key, before pixgrid goes on: time for the X server to
    // write the events to pixgrid's connection.
    int settle_ms;
    int program_ms;       // for pixgrid to show its window, and to end after its quit key
    long long limit_ms;   // for the whole run: generous, this is no test
};
constexpr E2eLimits E2E_ON_XVFB = {50, SUPPORT_TIMEOUT_MS, 300000};
constexpr E2eLimits E2E_ON_GIVEN_SERVER = {500, 180000, 1200000};

static long long deadline;
static E2eLimits limits = E2E_ON_XVFB;

[[noreturn]] static void give_up(const char *what, WindowSession *session)
{
    fprintf(stderr, "pixgrid_endtoend: %s\n", what);
    fprintf(stderr, "pixgrid_endtoend: %s\n", describe(end_session(session, 0)).c_str());
    exit(2);
}

static double now_ms()
{
    std::chrono::duration<double, std::milli> since =
        std::chrono::steady_clock::now().time_since_epoch();
    return since.count();
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Types one key and waits for the frame it draws.
static void step(WindowSession *session, const SharedCounters &counters, const char *key)
{
    int64_t frames = counters.frames.load();
    bool sent = key[1] ? send_key(session->display, key) : send_text(session->display, key);
    if (!sent || !wait_for_frames(counters, session->program, frames + 1, deadline))
        give_up("a set-up key drew no frame", session);
}

// Whether the process is stopped, as /proc shows its state ("T").
static bool stopped(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t name_end = line.rfind(')');
    return name_end != std::string::npos && line.compare(name_end + 1, 3, " T ") == 0;
}

// The burst's keys queued while pixgrid is stopped, then the time from its
// continuing until it has shown the last key's frame, per key.
static double queued_ms_per_key(WindowSession *session, const SharedCounters &counters)
{
    pid_t pid = session->program.pid;
    int64_t frames = counters.frames.load();
    kill(pid, SIGSTOP);
    while (!stopped(pid)) {
        if (monotonic_ms() > deadline)
            give_up("pixgrid did not stop", session);
        usleep(100);
    }
    for (int i = 0; i < E2E_BURST_KEYS; i++)
        if (!send_key(session->display, i % 2 ? "Left" : "Right", E2E_KEY_GAP_MS))
            give_up("could not send a key", session);
    usleep(static_cast<useconds_t>(limits.settle_ms) * 1000);
    if (counters.frames.load() != frames)
        give_up("a frame came while pixgrid was stopped", session);
    double started = now_ms();
    kill(pid, SIGCONT);
    // wait_for_frames sleeps between looks, leaving the cores to pixgrid
    // and the X server.
    if (!wait_for_frames(counters, session->program, frames + E2E_BURST_KEYS, deadline))
        give_up("the burst's last frame never came", session);
    return (now_ms() - started) / E2E_BURST_KEYS;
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

// What a key costs at the least, on this machine, now: pixgrid's renderer
// drawing the burst's frame into a surface of the screen's size and format
// (a plain one, which SDL does not show), and one copy of the frame's bytes.
struct Floor {
    double draw_ms;
    double memcpy_ms;
};

static Floor measure_floor(SDL_Surface *surface, std::vector<unsigned char> &copy)
{
    Uint32 red = SDL_MapRGB(surface->format, 255, 0, 0);
    size_t bytes = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    std::vector<double> draws;
    std::vector<double> copies;
    for (int i = 0; i < E2E_FLOOR_REPS; i++) {
        double t0 = now_ms();
        render_pattern(surface, PATTERN_DIAGONAL, red, E2E_SPACING, i % 2, E2E_SPACING, 0);
        double t1 = now_ms();
        memcpy(copy.data(), surface->pixels, bytes);
        double t2 = now_ms();
        draws.push_back(t1 - t0);
        copies.push_back(t2 - t1);
        // Keep the copy: read it back into the frame that the next draw overwrites.
        static_cast<unsigned char *>(surface->pixels)[i] = copy[bytes - 1 - static_cast<size_t>(i)];
    }
    return {median(draws), median(copies)};
}

// A surface of the screen's size and format on a 24-bit Xvfb (32-bit
// pixels, no alpha), after SDL's dummy video driver has started here: the
// renderer ends each frame with SDL_UpdateRect, which classic SDL cannot
// take before its video has started, and which does nothing on a surface
// other than the screen. Called once pixgrid runs, so that the setting
// stays out of its environment.
static SDL_Surface *floor_surface(int width, int height)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
    if (started < 0) {
        fprintf(stderr, "pixgrid_endtoend: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_Surface *surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xff0000, 0xff00, 0xff, 0);
    if (surface)
        background_pixel = SDL_MapRGB(surface->format, 0, 0, 0);
    return surface;
}

static const char *path_taken(const std::string &trace)
{
    if (trace.find("SDL_GetWindowSurface ") != std::string::npos)
        return "window-surface";
    return "sdl12-screen";
}

// The SDL 2 renderer that pixgrid asked for when it opened the screen (the
// trace's last "renderer asked for:"): "default" where it left SDL's
// choice alone, as it does where there is a GPU device node.
static std::string renderer_asked(const std::string &trace)
{
    std::vector<std::string> lines = trace_lines(trace, "renderer asked for: ");
    if (lines.empty())
        return "unknown";
    std::string name = lines.back().substr(strlen("renderer asked for: "));
    return name == "(none)" ? "default" : name;
}

// The screen of a running X server: its display name and size; false,
// with a message, where it does not take a connection.
static bool given_server(const char *name, XvfbServer *server, int *width, int *height)
{
    if (sscanf(name, ":%d", &server->display_number) != 1) {
        fprintf(stderr, "pixgrid_endtoend: %s is no display (\":N\")\n", name);
        return false;
    }
    server->display = name;
    Display *display = open_display(*server);
    if (!display) {
        fprintf(stderr, "pixgrid_endtoend: no X server answers on %s\n", name);
        return false;
    }
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    close_display(display);
    return true;
}

int main(int argc, char **argv)
{
    int width = E2E_WIDTH;
    int height = E2E_HEIGHT;
    XvfbServer server;  // pid -1: the server given, which is not ours to stop
    bool on_given = argc == 3 && !strcmp(argv[1], "--display");
    if (on_given) {
        if (!given_server(argv[2], &server, &width, &height))
            return 2;
        limits = E2E_ON_GIVEN_SERVER;
    } else if (argc > 2 || (argc == 2 && sscanf(argv[1], "%dx%d", &width, &height) != 2)) {
        fprintf(stderr, "usage: pixgrid_endtoend [WIDTHxHEIGHT | --display :N]\n");
        return 2;
    }
    CounterFile file;
    if (!create_counter_file(&file)) {
        fprintf(stderr, "pixgrid_endtoend: can't make the counter file\n");
        return 2;
    }
    const SharedCounters &counters = *file.counters;
    WindowSession session;
    deadline = monotonic_ms() + limits.limit_ms;
    std::string trace = scratch_path("endtoend-trace");
    std::vector<std::string> env = counter_env(file, ENDTOEND_COUNTER_LIBRARY);
    env.push_back(fault_trace_setting(trace));
    bool began = on_given ? begin_session_on(&session, server, {}, env, limits.program_ms)
                          : begin_session(&session, width, height, {}, env);
    if (!began)
        give_up("pixgrid did not open its full screen", &session);
    if (!wait_for_frames(counters, session.program, 1, deadline))
        give_up("no first frame", &session);
    SDL_Surface *surface = floor_surface(width, height);
    if (!surface)
        give_up("no surface to draw the floor's frame into", &session);
    std::vector<unsigned char> copy(static_cast<size_t>(surface->pitch) *
                                    static_cast<size_t>(surface->h));
    step(&session, counters, "x");
    for (int i = 0; i < E2E_NARROWER_KEYS; i++)
        step(&session, counters, "-");

    std::vector<double> per_key;
    std::vector<double> draws;
    std::vector<double> copies;
    std::vector<double> ratios;
    for (int i = 0; i < E2E_BURSTS; i++) {
        per_key.push_back(queued_ms_per_key(&session, counters));
        Floor floor = measure_floor(surface, copy);
        draws.push_back(floor.draw_ms);
        copies.push_back(floor.memcpy_ms);
        ratios.push_back(per_key.back() / (floor.draw_ms + floor.memcpy_ms));
    }
    printf("   %d queued keys, spacing-2 diagonal, per key (ms):", E2E_BURST_KEYS);
    for (double ms : per_key)
        printf(" %.2f", ms);
    printf("\n   draw + memcpy after each burst (ms):");
    for (size_t i = 0; i < draws.size(); i++)
        printf(" %.2f+%.2f", draws[i], copies[i]);
    printf("\n   per key over draw + memcpy:");
    for (double ratio : ratios)
        printf(" %.2f", ratio);
    printf("\n");

    step(&session, counters, "v");  // a key that is no arrow first: no repeat pending
    int64_t steps = held_key_steps(&session, counters);
    printf("   arrow key held for %d ms: %lld steps\n", E2E_HOLD_MS, static_cast<long long>(steps));
    std::string trace_text = read_text_file(trace);
    const char *path = path_taken(trace_text);
    std::string renderer = renderer_asked(trace_text);
    printf("   display path: %s, SDL 2 renderer asked for: %s\n", path, renderer.c_str());
    double draw = median(draws);
    double memcpy_median = median(copies);
    printf("result %dx%d per_key_ms=%.2f draw_ms=%.2f memcpy_ms=%.2f floor_ms=%.2f ratio=%.2f "
           "steps=%lld path=%s renderer=%s\n",
           width, height, median(per_key), draw, memcpy_median, draw + memcpy_median,
           median(ratios), static_cast<long long>(steps), path, renderer.c_str());
    fflush(stdout);

    send_text(session.display, "q");
    ProgramResult result = end_session(&session, limits.program_ms);
    remove_counter_file(&file);
    unlink(trace.c_str());
    SDL_FreeSurface(surface);
    SDL_Quit();
    if (!result.exited || result.exit_status != 0) {
        fprintf(stderr, "pixgrid_endtoend: %s\n", describe(result).c_str());
        return 2;
    }
    return 0;
}
