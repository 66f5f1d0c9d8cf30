// Helpers for tests that run the real pixgrid binary: a private Xvfb, running
// the program with a time limit, finding its window, reading its pixels back
// and typing at it through XTEST.
#pragma once
#include <X11/Xlib.h>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <sys/types.h>
#include <vector>

#include "rgb.h"

constexpr int SUPPORT_TIMEOUT_MS = 10000;  // generous: many tests share the machine
// ctest's limit for a test that sets none of its own (PIXGRID_TEST_TIMEOUT).
// A test's own deadline for all of its work stays well below it, so that
// the test fails with its own message, not killed by ctest with nothing.
constexpr int SUPPORT_CTEST_LIMIT_MS = PIXGRID_TEST_LIMIT_S * 1000;
// Classic SDL's X11 driver drops a key release followed within 2 ms by a
// press of the same key, taking it for auto-repeat; keep well above that.
constexpr int SUPPORT_KEY_DELAY_MS = 6;

// Milliseconds of CLOCK_MONOTONIC: the tests' one clock for deadlines.
long long monotonic_ms();

// ---- the binaries under test ----

const char *pixgrid_path();        // the pixgrid executable
const char *fault_library_path();  // the LD_PRELOAD fault library (tests/fault)

// The environment that preloads the fault library, plus the given
// "NAME=value" settings (e.g. "PIXGRID_FAULT_FILL_RECT=620x1+0+32").
std::vector<std::string> fault_env(const std::vector<std::string> &settings);
// The value of LD_PRELOAD that loads these libraries in this order. The
// dynamic loader splits the list at spaces and colons and knows no
// quoting, so a library whose path holds either (a build tree in
// "My Projects") is named through a link of its own in a scratch folder
// of this process, which goes at its exit. "" when no link can be made.
std::string preload_list(const std::vector<std::string> &libraries);

// ---- files of a run ----

// A path that no other test or run uses: /tmp/pixgrid-WHAT-PID-N, with
// nothing there yet. The caller removes what it puts there.
std::string scratch_path(const std::string &what);
// A new folder of its own (mode 0700): /tmp/pixgrid-WHAT-XXXXXX made by
// mkdtemp; "" when none can be made.
std::string scratch_folder(const std::string &what);
// The word in single quotes for a POSIX shell, whatever it holds.
std::string shell_quote(const std::string &word);
// Removes the folder and everything in it, if it is there.
void remove_folder(const std::string &path);
// The whole file; "" when it cannot be read (not written yet, say).
std::string read_text_file(const std::string &path);

// ---- the fault library's trace (tests/fault) ----

// The setting that has the fault library write its trace of SDL calls, one
// call a line, to the file at path.
std::string fault_trace_setting(const std::string &path);
// The lines of a trace's text that begin with prefix, without the newline.
std::vector<std::string> trace_lines(const std::string &trace, const std::string &prefix);
// How many lines of the trace are exactly line; has_line: at least one.
size_t count_lines(const std::string &trace, const std::string &line);
bool has_line(const std::string &trace, const std::string &line);

// ---- running a program ----

struct ProgramResult {
    bool started = false;    // fork and exec worked
    bool exited = false;     // ended through exit; exit_status holds the status
    int exit_status = -1;
    int signal = 0;          // the signal that ended it, 0 if none
    bool timed_out = false;  // still running at the time limit and killed (signal SIGKILL)
    std::string out;         // everything written to standard output
    std::string err;         // everything written to standard error
};

struct RunningProgram {
    pid_t pid = -1;
    int out_fd = -1;  // memory files that collect the program's output
    int err_fd = -1;
};

// argv[0] is the path to run. Each entry of env is "NAME=value" to set a
// variable or "NAME" alone to remove it; all others are inherited.
// Standard input is /dev/null. ASAN_OPTIONS gains detect_leaks=0 and
// verify_asan_link_order=0 where it does not set them (see process.cpp).
bool start_program(RunningProgram *program, const std::vector<std::string> &argv,
                   const std::vector<std::string> &env);
// Waits for the end, killing the program once timeout_ms have passed.
ProgramResult wait_program(RunningProgram *program, int timeout_ms);
// True while the program has not ended (does not collect its status).
bool program_running(const RunningProgram &program);
// Asks the program to end with the signal and waits up to timeout_ms,
// sending the signal again now and then (a server can miss one that lands
// just before it sleeps), then kills it; collects what it left either way.
ProgramResult stop_program(RunningProgram *program, int signal, int timeout_ms);
// Kills the program at once (if it still runs) and collects what it left;
// timed_out then tells whether it was still running.
ProgramResult kill_program(RunningProgram *program);
// Does the action, then again each second, until the program ends or
// timeout_ms pass: for a first key or close request that can come before
// the window is ready for it, and then reaches nobody. Collects nothing.
void repeat_until_ended(const RunningProgram &program, const std::function<void()> &action,
                        int timeout_ms);
// start_program and wait_program in one.
ProgramResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                          int timeout_ms);
// The longest argument Linux passes (128 KiB with its NUL), and one of that
// length: the tail after as many pad characters as it takes.
constexpr size_t SUPPORT_LONGEST_ARGUMENT = 128 * 1024 - 1;
std::string padded_argument(char pad, const std::string &tail);
// The argument vector for pixgrid with the given options.
std::vector<std::string> pixgrid_argv(const std::vector<std::string> &options);
// User and system CPU time of a process so far, in clock ticks; -1 once it
// is gone.
long long process_cpu_ticks(pid_t pid);
// One line describing how the program ended, for assertion messages.
std::string describe(const ProgramResult &result);
// "" when standard error is pixgrid's scaling note: one line of its own,
// no error and no usage, naming each of the sizes ("1600 x 1200"); with
// no sizes (a 1:1 picture), when it is empty. Else what is wrong. The
// note's wording is the README's business, not the tests'.
std::string note_mismatch(const std::string &err, const std::vector<std::string> &sizes);

// ---- stopping children ----

// The longest a stop may take before the child is killed: time for a
// server on a busy machine to close its clients and remove its files.
constexpr int SUPPORT_STOP_MS = 5000;
// A signal is sent again this often while the child lives: Xvfb checks
// for SIGTERM just before it sleeps, and one that lands in between is seen
// only at its next wake-up, which an idle server may never have.
constexpr int SUPPORT_STOP_RESEND_MS = 250;
// Sends the signal to a child of this process (and its process group) until
// it ends or timeout_ms pass, and reaps it. True when it ended.
bool signal_child(pid_t pid, int signal, int timeout_ms = SUPPORT_STOP_MS);
// Waits up to timeout_ms for a child of this process to end by itself,
// then kills it; reaps it either way. True when it ended by itself.
bool wait_child(pid_t pid, int timeout_ms, int *status);
// signal_child with SIGTERM, then SIGKILL: the child is always reaped.
// True when it ended before the SIGKILL.
bool stop_child(pid_t pid, int timeout_ms = SUPPORT_STOP_MS);
struct XvfbServer;
// Removes the socket and lock file that the server, killed, left behind.
void remove_x_server_files(const XvfbServer &server);
// An X server that is no child of the tests (an Xwayland that a compositor
// started): its process as its lock file names it, and its socket, read
// while it runs; pid -1 where there is no such server.
XvfbServer running_x_server(int display_number);
// Once its compositor is stopped: waits for the server's process to end
// (SIGKILL after timeout_ms), then removes the files it left.
void reap_x_server(const XvfbServer &server, int timeout_ms = SUPPORT_STOP_MS);

// ---- a private X server ----

struct XvfbServer {
    pid_t pid = -1;
    int display_number = -1;
    std::string display;    // ":N"
    ino_t socket_inode = 0;  // its socket's, once it listens
};

// Reads the display number that a server started with -displayfd writes
// on fd once it accepts connections, and notes its display and socket in
// *server; false when it ends first or takes longer than 20 s.
bool await_x_server(XvfbServer *server, int fd);
// Starts Xvfb at width x height x 24 on a display that it picks itself.
bool start_xvfb(XvfbServer *server, int width, int height);
void stop_xvfb(XvfbServer *server);
// DISPLAY for the server, and SDL_VIDEODRIVER removed so that SDL uses X11.
std::vector<std::string> xvfb_env(const XvfbServer &server);
// What a compositor's session gives its programs: WAYLAND_DISPLAY (the
// socket's name in runtime_dir), Xwayland's DISPLAY and XAUTHORITY (""
// for none), XDG_RUNTIME_DIR, and no SDL_VIDEODRIVER or WAYLAND_SOCKET.
std::vector<std::string> session_env(const std::string &socket, const std::string &x_display,
                                     const std::string &xauthority,
                                     const std::string &runtime_dir);
// The full-screen modes that the SDL this process loads (the program's
// own) offers on the server, in its order: asked of SDL here, so that the
// expectation follows the SDL version and the screen rather than a list
// written into a test. Empty when SDL cannot start there.
struct ModeSize {
    int width;
    int height;
};
std::vector<ModeSize> sdl_fullscreen_modes(const XvfbServer &server);
// The lines that --list-modes prints for the modes of this width and height
// (negative: any), "  mode I: W x H" each with its place in the list; ""
// when none match.
std::string mode_listing(const std::vector<ModeSize> &modes, int width, int height);
// Runs xrandr with the arguments on the server; true when it ended with 0
// (else what it said goes to standard error).
bool run_xrandr(const XvfbServer &server, const std::vector<std::string> &arguments);
// Opens a connection whose X errors are counted instead of ending the test.
// This and every other call of the helpers that waits for the server ends
// the test process with a message if the server does not answer in time.
Display *open_display(const XvfbServer &server);
// XSync and XCloseDisplay under that limit.
void sync_display(Display *display);
void close_display(Display *display);

// ---- the program's window ----

struct WindowInfo {
    Window window = 0;   // the top-level window with the title (close requests go here)
    Window content = 0;  // the topmost window of the same size that shows the picture
    int x = 0;           // the content's position on the screen
    int y = 0;
    int width = 0;
    int height = 0;
};


struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row from the top left
};
Rgb pixel_at(const Image &image, int x, int y);
// The part of the image at x, y of that size, which must lie inside it.
Image crop_image(const Image &image, int x0, int y0, int width, int height);
// The first pixel of that colour, row by row from the top left: where a
// window of pixgrid's starts on a screen, since its crosshatch has lines
// along the top and the left edge.
bool find_colour(const Image &image, Rgb colour, int *x, int *y);

// Waits until a viewable top-level window with this title exists.
bool find_window(Display *display, const char *title, int timeout_ms, WindowInfo *info);
// Reads the window's picture back from the screen; fails if it is not wholly on it.
// Under the SDL 2 based layer a full-screen mode smaller than the screen is
// drawn scaled and off-centre in its window (there is no window manager to
// make the window full screen): read pixels of windows and of full-screen
// runs in the screen's own size only.
bool read_window(Display *display, const WindowInfo &info, Image *image);
// Reads the window again and again until the predicate holds (true) or
// timeout_ms pass (false); *last holds the last picture read either way.
bool wait_for_image(Display *display, const WindowInfo &info,
                    const std::function<bool(const Image &)> &predicate, int timeout_ms,
                    Image *last);
// A file name with the picture as a PPM, for looking at a failure.
std::string save_image(const Image &image, const std::string &name);
// The picture in a binary PPM (P6, maximum 255), as screen-capture tools
// write it; false for anything else.
bool read_ppm(const std::string &data, Image *image);

// ---- input ----

// Moves the pointer into the window and gives it the keyboard focus, so that
// the key presses that follow reach it.
bool focus_window(Display *display, const WindowInfo &info);
// Types the characters of text (printable ASCII), with Shift where the
// keyboard needs it. Every press and release is synced with the server,
// then delay_ms pass. This is the one XTEST key sender of the tests.
bool send_text(Display *display, const char *text, int delay_ms = SUPPORT_KEY_DELAY_MS);
// Presses and releases one key by its X keysym name: "Escape", "Left",
// "Right", "Up", "Down", "Shift_L" ("Shift" for short), "space", ...
bool send_key(Display *display, const char *name, int delay_ms = SUPPORT_KEY_DELAY_MS);
// Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
bool send_close_request(Display *display, const WindowInfo &info);
// How many X errors the connections of open_display have seen.
int x_error_count();

// ---- all of it together ----

// A private Xvfb with pixgrid running on it and its window found.
struct WindowSession {
    XvfbServer server;
    Display *display = nullptr;
    RunningProgram program;
    WindowInfo info;
};

// Starts Xvfb (screen_width x screen_height), then pixgrid with the options
// and the extra environment, waits for its window and its first frame (keys
// sent earlier can be lost in classic SDL's start) and gives it the focus.
// On false the program may have ended: end_session tells how.
bool begin_session(WindowSession *session, int screen_width, int screen_height,
                   const std::vector<std::string> &options, const std::vector<std::string> &env);
// The same on a server that is already running: one of begin_session's,
// or one that is no child of this process (pid -1, display ":N"), which
// end_session then leaves running. window_timeout_ms: how long the
// program may take to show its window.
bool begin_session_on(WindowSession *session, const XvfbServer &server,
                      const std::vector<std::string> &options, const std::vector<std::string> &env,
                      int window_timeout_ms);
// Waits up to timeout_ms for the program to end (0: kills it at once), then
// closes the connection and stops the server.
ProgramResult end_session(WindowSession *session, int timeout_ms);
