// The ways out: signals, the quit event, and the shut-down at exit, each
// bounded in time.
#include "ending.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

#include "answers.h"
#include "main.h"
#include "platform.h"

constexpr size_t ENDING_TEXT_SIZE = 256;

static const Platform *ending_platform;
static bool sdl_forgotten;
static volatile sig_atomic_t ending_signal;
static struct sigaction sdl_quit_action;  // SDL's own SIGTERM handler, which posts the quit
// What the last resort writes: formatted beforehand, since a signal handler
// may only write it.
static char last_resort_text[ENDING_TEXT_SIZE] = "fatal error: the display did not answer\n";
static size_t last_resort_length = strlen(last_resort_text);
static long long last_cpu_ms;  // the process's CPU time at the last tick
static int idle_seconds;       // ticks in a row with next to no work

// ---- decisions ----

// A signal ends as a close request does: the answer alone decides.
QuitVerdict quit_verdict(int answer)
{
    if (answer == ANSWER_CLOSED)
        return {2, "lost the connection to the Wayland compositor\n"};
    if (answer == ANSWER_SILENT)
        return {2, "the Wayland compositor did not answer\n"};
    return {0, nullptr};
}

// What the display that SDL's driver talks to is called in a message.
static const char *display_name(const Platform *platform)
{
    if (!strcmp(platform->driver, "x11"))
        return "the X server";
    if (!strcmp(platform->driver, "wayland"))
        return "the Wayland compositor";
    return "the display";
}

// ---- SDL 2's Wayland connection, under sdl12-compat ----

// The start of SDL 2's SDL_SysWMinfo: its version, the kind of window
// system, and a union of 64 bytes whose Wayland member begins with the
// wl_display. Asked as version 2.0.6, the first to fill the Wayland member.
struct Sdl2WindowInfo {
    Uint8 major, minor, patch;
    int subsystem;
    union {
        wl_display *display;
        Uint8 padding[64];
    } info;
};
constexpr int ENDING_SDL2_SYSWM_WAYLAND = 6;

// Looked up at run time, so that classic SDL, which has neither function,
// links and runs the same binary.
static wl_display *sdl_wayland_display()
{
    using GetWindow = void *(*)();
    using GetWindowInfo = int (*)(void *, Sdl2WindowInfo *);
    auto get_window = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!get_window || !sdl2)
        return nullptr;
    auto get_info = reinterpret_cast<GetWindowInfo>(dlsym(sdl2, "SDL_GetWindowWMInfo"));
    void *window = get_window();
    Sdl2WindowInfo info = {2, 0, 6, 0, {}};
    bool known = get_info && window && get_info(window, &info) &&
                 info.subsystem == ENDING_SDL2_SYSWM_WAYLAND;
    dlclose(sdl2);  // only drops the count that RTLD_NOLOAD added
    return known ? info.info.display : nullptr;
}

// Whether the display that SDL's driver talks to answers, on pixgrid's own
// connection to it (X11) or on SDL's (Wayland).
static int display_answer(const Platform *platform)
{
    if (!strcmp(platform->driver, "x11"))
        return x_server_answer(getenv("DISPLAY"), ANSWER_LIMIT_MS);
    if (!strcmp(platform->driver, "wayland")) {
        wl_display *display = sdl_wayland_display();
        return display ? connection_answer(display, ANSWER_LIMIT_MS) : ANSWER_YES;
    }
    return ANSWER_YES;
}

// ---- the last resort ----

static void set_last_resort(const char *what)
{
    int length = snprintf(last_resort_text, sizeof last_resort_text,
                          "fatal error: %s did not answer\n", what);
    last_resort_length = length > 0 ? strlen(last_resort_text) : 0;
}

static long long cpu_ms()
{
    timespec cpu = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);  // async-signal-safe
    return cpu.tv_sec * 1000LL + cpu.tv_nsec / 1000000;
}

// Once a second while an ending runs.
static void last_resort(int)
{
    int saved_errno = errno;
    long long now = cpu_ms();
    idle_seconds = now - last_cpu_ms >= ENDING_BUSY_MS ? 0 : idle_seconds + 1;
    last_cpu_ms = now;
    if (idle_seconds >= ENDING_LIMIT_S) {
        ssize_t written = write(STDERR_FILENO, last_resort_text, last_resort_length);
        (void)written;
        _exit(2);
    }
    errno = saved_errno;
}

static void set_ticks(long seconds)
{
    itimerval ticks = {{seconds, 0}, {seconds, 0}};
    setitimer(ITIMER_REAL, &ticks, nullptr);
}

// From here on nothing waits for ever. SA_RESTART, so that the ticks
// interrupt no call that SDL or Xlib would not take up again.
static void start_ending()
{
    last_cpu_ms = cpu_ms();
    idle_seconds = 0;
    struct sigaction action = {};
    action.sa_handler = last_resort;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    set_ticks(1);
}

// ---- the edges ----

void ignore_broken_pipes()
{
    signal(SIGPIPE, SIG_IGN);
}

// Once the ending has begun, a failed X request can only be SDL undoing
// what is gone already (a window that another client destroyed): Xlib's
// own handler would call exit again from inside the exit handler.
static int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

static void end_sdl()
{
    if (sdl_forgotten)
        return;
    if (!ending_signal)
        start_ending();
    const char *what = display_name(ending_platform);
    int answer = display_answer(ending_platform);
    if (answer != ANSWER_YES) {
        if (answer == ANSWER_CLOSED)
            fprintf(stderr, "fatal error: lost the connection to %s\n", what);
        else
            fprintf(stderr, "fatal error: %s did not answer\n", what);
        _exit(2);
    }
    XSetErrorHandler(ignore_x_error);
    SDL_Quit();
    set_ticks(0);
}

void end_sdl_at_exit(const Platform *platform)
{
    ending_platform = platform;
    atexit(end_sdl);
}

void forget_sdl()
{
    sdl_forgotten = true;
}

// SDL's handler posts the quit event (SDL 2 at its next look at the queue).
// Asked for SIGTERM, it does so for any of the signals.
static void ending_by_signal(int signal_number)
{
    if (!ending_signal) {
        ending_signal = signal_number;
        start_ending();
    }
    sdl_quit_action.sa_handler(SIGTERM);
}

// Every signal whose default action ends the process, bar the faults of
// its own code (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP),
// after which nothing can be trusted to run: SIGXCPU is what a CPU limit
// sends, SIGXFSZ a file size limit, the timers' and the power's signals
// come from other programs. SIGALRM's handler is the last resort's once an
// ending has begun. SIGKILL and SIGSTOP can't be caught.
static const int ending_signals[] = {SIGHUP,    SIGINT,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2,
                                     SIGALRM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,
                                     SIGIO,     SIGSTKFLT};

void watch_signals()
{
    set_last_resort(display_name(ending_platform));
    sigaction(SIGTERM, nullptr, &sdl_quit_action);
    if (sdl_quit_action.sa_flags & SA_SIGINFO || sdl_quit_action.sa_handler == SIG_DFL ||
        sdl_quit_action.sa_handler == SIG_IGN)
        return;  // SDL posts no quit for signals: their default action stands
    struct sigaction action = {};
    action.sa_handler = ending_by_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : ending_signals)
        sigaction(signal_number, &action, nullptr);
    // Those of other programs' own use (a job runner's): none of pixgrid's.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        sigaction(signal_number, &action, nullptr);
}

void end_on_quit(const Platform *platform)
{
    int answer = ANSWER_YES;
    if (quit_may_be_display_loss(platform)) {
        wl_display *display = sdl_wayland_display();
        if (display)
            answer = connection_answer(display, ANSWER_LIMIT_MS);
    }
    QuitVerdict verdict = quit_verdict(answer);
    if (verdict.status) {
        forget_sdl();
        report_fatal(verdict.status, "%s", verdict.message);
    }
    exit(0);
}

// ---- the start, before SDL ----

struct StartSignal {
    int number;
    const char *text;
};

static const StartSignal start_signals[] = {
    {SIGHUP, "fatal error: hung up (SIGHUP) while waiting for the display at start\n"},
    {SIGINT, "fatal error: interrupted (SIGINT) while waiting for the display at start\n"},
    {SIGTERM, "fatal error: terminated (SIGTERM) while waiting for the display at start\n"},
    {SIGQUIT, "fatal error: quit (SIGQUIT) while waiting for the display at start\n"},
};

static void start_interrupted(int signal_number)
{
    for (const StartSignal &start : start_signals)
        if (start.number == signal_number) {
            ssize_t written = write(STDERR_FILENO, start.text, strlen(start.text));
            (void)written;
        }
    _exit(2);
}

// The dispositions found at start, put back for SDL: an ignored signal
// (nohup's SIGHUP, a background job's SIGINT) stays ignored meanwhile.
static struct sigaction found_actions[sizeof start_signals / sizeof start_signals[0]];

void end_start_on_signals()
{
    struct sigaction action = {};
    action.sa_handler = start_interrupted;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof start_signals / sizeof start_signals[0]; i++) {
        sigaction(start_signals[i].number, nullptr, &found_actions[i]);
        if (found_actions[i].sa_handler == SIG_DFL && !(found_actions[i].sa_flags & SA_SIGINFO))
            sigaction(start_signals[i].number, &action, nullptr);
    }
}

void hand_signals_to_sdl()
{
    for (size_t i = 0; i < sizeof start_signals / sizeof start_signals[0]; i++)
        sigaction(start_signals[i].number, &found_actions[i], nullptr);
}
