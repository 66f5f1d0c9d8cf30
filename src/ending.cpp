// The ways out: signals, the quit event, the X server's failures and the
// window's end, and the shut-down at exit, each bounded in time.
#include "ending.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "answers.h"
#include "heads.h"
#include "main.h"
#include "platform.h"
#include "sdl2.h"

constexpr size_t ENDING_TEXT_SIZE = 256;
// The event that tells end_on_event of a failed X request on classic SDL.
constexpr Uint8 ENDING_X_ERROR_EVENT = SDL_USEREVENT;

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
    if (platform->driver == DRIVER_X11)
        return "the X server";
    if (platform->driver == DRIVER_WAYLAND)
        return "the Wayland compositor";
    return "the display";
}

// Whether the display that SDL's driver talks to answers, on pixgrid's own
// connection to it (X11) or on SDL's (Wayland).
static int display_answer(const Platform *platform)
{
    if (platform->driver == DRIVER_X11)
        return x_server_answer(getenv("DISPLAY"), ANSWER_LIMIT_MS);
    if (platform->driver == DRIVER_WAYLAND) {
        wl_display *display = sdl2_wayland_display();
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

// ---- the X server's failures ----

// A failed X request that nothing is to come of: once the ending has begun
// it can only be SDL undoing what is gone already (a window that another
// client destroyed), and Xlib's own handler would call exit again from
// inside the exit handler; on a connection of pixgrid's own that puts a
// mode back, SDL's handler would hand it on to Xlib's exit.
static int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

// An X request that failed, which Xlib's own handler reports with exit(1):
// its exit handler's SDL_Quit then waits for ever on the connection that the
// error handler still holds, as when a compositor ends under a program on
// its Xwayland. Nothing can be shown any more, so end at once, without the
// exit handlers.
static int failed_request(Display *display, XErrorEvent *error)
{
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    report_fatal_now("X server error: %s\n", text);
}

// On classic SDL, which may have switched the mode, the exit handlers must
// run, and not from inside Xlib (whose calls from within its error handler
// wait for ever): the first failure is kept and told to end_on_event as an
// event of its own, which ends the run with status 2. A request on a window
// that another client destroyed fails so as the frame is drawn.
static char failed_request_text[128];  // "" while no request failed

static int failed_request_later(Display *display, XErrorEvent *error)
{
    if (failed_request_text[0])
        return 0;
    XGetErrorText(display, error->error_code, failed_request_text, sizeof failed_request_text);
    if (!failed_request_text[0])
        snprintf(failed_request_text, sizeof failed_request_text, "error %d", error->error_code);
    SDL_Event event = {};
    event.type = ENDING_X_ERROR_EVENT;
    SDL_PushEvent(&event);
    return 0;
}

// Classic SDL: the text of the X request that failed, for the event that
// tells of it; null for any other event.
static const char *failed_x_request(const SDL_Event *event)
{
    return event->type == ENDING_X_ERROR_EVENT && failed_request_text[0] ? failed_request_text
                                                                          : nullptr;
}

// The mode that lost_display puts back: the desktop's, on classic SDL,
// which switches the monitor's mode through XF86VidMode; 0 x 0 on
// sdl12-compat, which never does.
static int desktop_mode_width;
static int desktop_mode_height;

// The desktop's mode line among XF86VidMode's, where the current one is
// another; null where nothing is to be done.
static XF86VidModeModeInfo *mode_to_restore(Display *display, int screen,
                                            XF86VidModeModeInfo **modes, int count)
{
    int dot_clock = 0;
    XF86VidModeModeLine current = {};
    if (!XF86VidModeGetModeLine(display, screen, &dot_clock, &current))
        return nullptr;
    if (current.c_private)
        XFree(current.c_private);
    if (current.hdisplay == desktop_mode_width && current.vdisplay == desktop_mode_height)
        return nullptr;
    for (int i = 0; i < count; i++)
        if (modes[i]->hdisplay == desktop_mode_width && modes[i]->vdisplay == desktop_mode_height)
            return modes[i];
    return nullptr;
}

// SDL_Quit would put the mode back, but not on the connection that the
// server has dropped. Where the server still answers (it dropped pixgrid
// alone, as xkill makes it), a connection of pixgrid's own can.
static void restore_desktop_mode()
{
    if (!desktop_mode_width)
        return;
    XSetErrorHandler(ignore_x_error);  // SDL's would hand a failure to Xlib's exit
    Display *display = open_answering_x_display(nullptr);
    if (!display)
        return;
    int screen = DefaultScreen(display);
    int event_base = 0;
    int error_base = 0;
    int count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (XF86VidModeQueryExtension(display, &event_base, &error_base) &&
        XF86VidModeGetAllModeLines(display, screen, &count, &modes)) {
        XF86VidModeModeInfo *mode = mode_to_restore(display, screen, modes, count);
        if (mode) {
            XF86VidModeSwitchToMode(display, screen, mode);
            XF86VidModeSetViewPort(display, screen, 0, 0);
        }
        XFree(modes);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// When the X server goes away, Xlib's own handler calls exit, and the exit
// handler's SDL_Quit then waits for ever on the dead connection (SDL 2 under
// sdl12-compat spins there). Nothing can be shown any more: put the mode
// back where that can still be done, and end without the exit handlers.
static int lost_display(Display *)
{
    restore_desktop_mode();
    restore_head_mode();  // the monitor that pixgrid switched itself, if any
    restore_screen_size();  // the screen's size, where another program changed it
    report_fatal_now("lost the connection to the X server\n");
}

void watch_x_errors(const Platform *platform)
{
    XSetErrorHandler(platform->compat ? failed_request : failed_request_later);
}

// Classic SDL never tells of its window's end: it waits for events from a
// window that no longer exists. Its X events that it does not handle itself
// come as SDL_SYSWMEVENT once asked for; the window's DestroyNotify is one.
// sdl12-compat fails the next request on the window instead (failed_request).
void watch_display(const Platform *platform)
{
    XSetIOErrorHandler(lost_display);
    if (platform->compat)
        return;
    desktop_mode_width = platform->desktop_width;
    desktop_mode_height = platform->desktop_height;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

static bool window_destroyed(const SDL_Event *event)
{
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg)
        return false;
    const SDL_SysWMmsg *message = event->syswm.msg;
    return message->subsystem == SDL_SYSWM_X11 && message->event.xevent.type == DestroyNotify;
}

// ---- the edges ----

void ignore_broken_pipes()
{
    signal(SIGPIPE, SIG_IGN);
}

static void end_sdl()
{
    if (sdl_forgotten)
        return;
    if (!ending_signal)
        start_ending();
    const char *what = display_name(ending_platform);
    int answer = display_answer(ending_platform);
    if (answer == ANSWER_CLOSED)
        report_fatal_now("lost the connection to %s\n", what);
    if (answer != ANSWER_YES)
        report_fatal_now("%s did not answer\n", what);
    XSetErrorHandler(ignore_x_error);
    SDL_Quit();
    set_ticks(0);
}

void end_sdl_at_exit(const Platform *platform)
{
    ending_platform = platform;
    atexit(end_sdl);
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

// The signals that were ignored when pixgrid started (nohup's SIGHUP, the
// SIGINT and SIGQUIT of a shell's background job) stay ignored: whoever
// started it asked for that. Read before SDL_Init, since classic SDL itself
// sets SIGALRM to be ignored.
static sigset_t ignored_at_start;

static void note_ignored_signal(int signal_number)
{
    struct sigaction found = {};
    sigaction(signal_number, nullptr, &found);
    if (found.sa_handler == SIG_IGN && !(found.sa_flags & SA_SIGINFO))
        sigaddset(&ignored_at_start, signal_number);
}

static void end_on_signal(int signal_number)
{
    if (sigismember(&ignored_at_start, signal_number) == 1)
        return;
    struct sigaction action = {};
    action.sa_handler = ending_by_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// One of those, or one of the real-time signals, which are other
// programs' own (a job runner's): none of pixgrid's.
static bool ends_pixgrid(int signal_number)
{
    for (int listed : ending_signals)
        if (listed == signal_number)
            return true;
    return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

bool ending_signal_came()
{
    return ending_signal != 0;
}

void watch_signals()
{
    set_last_resort(display_name(ending_platform));
    sigaction(SIGTERM, nullptr, &sdl_quit_action);
    if (sdl_quit_action.sa_flags & SA_SIGINFO || sdl_quit_action.sa_handler == SIG_DFL ||
        sdl_quit_action.sa_handler == SIG_IGN)
        return;  // SDL posts no quit for signals: their default action stands
    for (int signal_number = 1; signal_number < NSIG; signal_number++)
        if (ends_pixgrid(signal_number))
            end_on_signal(signal_number);
}

[[noreturn]] static void end_on_quit(const Platform *platform)
{
    int answer = ANSWER_YES;
    if (quit_may_be_display_loss(platform)) {
        wl_display *display = sdl2_wayland_display();
        if (display)
            answer = connection_answer(display, ANSWER_LIMIT_MS);
    }
    QuitVerdict verdict = quit_verdict(answer);
    if (verdict.status) {
        sdl_forgotten = true;  // SDL would wait on the dead connection
        report_fatal(verdict.status, "%s", verdict.message);
    }
    exit(0);
}

void end_on_event(const Platform *platform, const SDL_Event *event)
{
    if (event->type == SDL_QUIT)
        end_on_quit(platform);
    if (window_destroyed(event))
        report_fatal(2, "the window was destroyed\n");
    if (const char *error = failed_x_request(event))
        report_fatal(2, "X server error: %s\n", error);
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
    sigemptyset(&ignored_at_start);
    for (int signal_number = 1; signal_number < NSIG; signal_number++)
        if (ends_pixgrid(signal_number))
            note_ignored_signal(signal_number);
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
