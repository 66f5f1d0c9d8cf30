// How pixgrid ends when the world around it misbehaves: each signal that
// asks it to end, a closed standard error, its window destroyed by another
// client, and start-ups among servers that never answer or close at once.
// Every run has a deadline; its status and its message are checked.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "case_name.h"
#include "answers.h"
#include "hostile_socket.h"
#include "pattern_model.h"
#include "platform.h"
#include "test_support.h"
#include "xorg.h"

namespace {

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
// pixgrid gives a silent server 2 s; a start-up on a busy machine under the
// sanitizers takes a few more.
constexpr int ENDING_LIMIT_MS = 15000;
const char *const SDL_QUIT_DONE = "SDL_Quit done\n";

std::string read_file(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string trace_path(const char *name)
{
    return "/tmp/pixgrid-ending-" + std::to_string(getpid()) + "-" + name;
}

// The program's window comes up with the start picture, and q ends it.
void show_start_then_quit(Display *display, RunningProgram *program)
{
    WindowInfo info;
    ASSERT_TRUE(find_window(display, "pixgrid", SUPPORT_TIMEOUT_MS, &info))
        << describe(kill_program(program));
    ASSERT_TRUE(focus_window(display, info));
    Image image;
    EXPECT_TRUE(wait_for_image(
        display, info,
        [](const Image &shown) { return picture_mismatch(shown, PICTURE_START).empty(); },
        SUPPORT_TIMEOUT_MS, &image))
        << picture_mismatch(image, PICTURE_START);
    ASSERT_TRUE(send_text(display, "q"));
}

// ---- signals ----

struct SignalCase {
    const char *name;
    int signal;
    bool ends;  // false: pixgrid goes on, and q ends it
};

void PrintTo(const SignalCase &c, std::ostream *out)
{
    *out << c.name;
}

class Signals : public testing::TestWithParam<SignalCase> {
protected:
    void TearDown() override
    {
        end_session(&session, 0);
        unlink(path.c_str());
    }
    WindowSession session;
    std::string path;
};

// Full screen, where classic SDL switches the monitor's mode: SDL_Quit is
// what puts it back, so each ending must get through it, with status 0 as
// for a close request. Xvfb has one mode only, so here the trace of
// SDL_Quit stands for the mode; the mode itself needs a server that sets
// modes.
TEST_P(Signals, EndAsACloseRequestDoesWithSdlShutDown)
{
    const SignalCase &c = GetParam();
    path = trace_path(c.name);
    unlink(path.c_str());
    ASSERT_TRUE(begin_session(&session, SCREEN_WIDTH, SCREEN_HEIGHT, {},
                              fault_env({"PIXGRID_FAULT_TRACE=" + path})))
        << describe(end_session(&session, 0));
    ASSERT_EQ(kill(session.program.pid, c.signal), 0);
    if (!c.ends) {
        // Delivered at once: a signal that kills has done so before the key.
        ASSERT_TRUE(send_text(session.display, "q"));
    }
    ProgramResult result = end_session(&session, ENDING_LIMIT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(path).find(SDL_QUIT_DONE) != std::string::npos, true)
        << "SDL was not shut down:\n" << read_file(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, Signals,
                         testing::Values(SignalCase{"HangUp", SIGHUP, true},
                                         SignalCase{"Interrupt", SIGINT, true},
                                         SignalCase{"Terminate", SIGTERM, true},
                                         SignalCase{"Quit", SIGQUIT, true},
                                         // Those whose default would end it too.
                                         SignalCase{"User1", SIGUSR1, true},
                                         SignalCase{"User2", SIGUSR2, true},
                                         SignalCase{"Alarm", SIGALRM, true},
                                         SignalCase{"CpuLimit", SIGXCPU, true},
                                         SignalCase{"FileSizeLimit", SIGXFSZ, true},
                                         SignalCase{"VirtualTimer", SIGVTALRM, true},
                                         SignalCase{"ProfilingTimer", SIGPROF, true},
                                         SignalCase{"PowerFailure", SIGPWR, true},
                                         SignalCase{"Io", SIGIO, true},
                                         SignalCase{"RealTimeFirst", SIGRTMIN, true},
                                         SignalCase{"RealTimeLast", SIGRTMAX, true},
                                         // Nothing of pixgrid's uses a pipe.
                                         SignalCase{"BrokenPipe", SIGPIPE, false}),
                         case_name<SignalCase>);

// A signal ignored by whoever started pixgrid stays ignored: nohup's
// SIGHUP, the SIGINT and SIGQUIT that a shell's background job starts
// with. pixgrid takes it and still draws the next key.
class IgnoredSignals : public testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(GetParam().signal, &ignore, &inherited);
    }
    void TearDown() override
    {
        end_session(&session, 0);
        sigaction(GetParam().signal, &inherited, nullptr);
    }
    WindowSession session;
    struct sigaction inherited = {};
};

TEST_P(IgnoredSignals, StayIgnored)
{
    const SignalCase &c = GetParam();
    ASSERT_TRUE(begin_session(&session, SCREEN_WIDTH, SCREEN_HEIGHT, {"--window"}, {}))
        << describe(end_session(&session, 0));
    Image image;
    ASSERT_TRUE(wait_for_image(
        session.display, session.info,
        [](const Image &shown) { return picture_mismatch(shown, PICTURE_START).empty(); },
        SUPPORT_TIMEOUT_MS, &image))
        << picture_mismatch(image, PICTURE_START);
    ASSERT_EQ(kill(session.program.pid, c.signal), 0);
    ASSERT_TRUE(send_text(session.display, "v"));
    const ScreenState lines = {PATTERN_VERTICAL, PICTURE_RED, 32, 0, 0, OVERLAY_NONE};
    EXPECT_TRUE(wait_for_image(
        session.display, session.info,
        [&lines](const Image &shown) { return picture_mismatch(shown, lines).empty(); },
        SUPPORT_TIMEOUT_MS, &image))
        << "no frame after the ignored signal: " << picture_mismatch(image, lines);
    ASSERT_TRUE(send_text(session.display, "q"));
    ProgramResult result = end_session(&session, ENDING_LIMIT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, IgnoredSignals,
                         testing::Values(SignalCase{"HangUp", SIGHUP, false},
                                         SignalCase{"Interrupt", SIGINT, false},
                                         SignalCase{"Quit", SIGQUIT, false},
                                         SignalCase{"User1", SIGUSR1, false}),
                         case_name<SignalCase>);

// ---- the mode itself, on a server that switches modes ----

struct ModeSize2 {
    int width = 0;
    int height = 0;
    bool operator==(const ModeSize2 &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ModeSize2 &mode)
{
    return out << mode.width << " x " << mode.height;
}

// The monitor's mode as XF86VidMode reports it, which is what classic SDL
// switches; 0 x 0 where it cannot be read.
ModeSize2 current_mode(Display *display)
{
    int dot_clock = 0;
    XF86VidModeModeLine line = {};
    ModeSize2 mode;
    if (XF86VidModeGetModeLine(display, DefaultScreen(display), &dot_clock, &line)) {
        mode = {line.hdisplay, line.vdisplay};
        if (line.c_private)
            XFree(line.c_private);
    }
    return mode;
}

// A mode of the server's list smaller than the current one.
ModeSize2 smaller_mode(Display *display, const ModeSize2 &desktop)
{
    int count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    ModeSize2 smaller;
    if (!XF86VidModeGetAllModeLines(display, DefaultScreen(display), &count, &modes))
        return smaller;
    for (int i = 0; i < count && !smaller.width; i++)
        if (modes[i]->hdisplay < desktop.width && modes[i]->vdisplay < desktop.height &&
            modes[i]->hdisplay >= 640)
            smaller = {modes[i]->hdisplay, modes[i]->vdisplay};
    XFree(modes);
    return smaller;
}

constexpr int MODE_SIGNAL = 0;  // the case's signal
constexpr int MODE_XKILL = 1;   // the server drops pixgrid's connection
// Another program resizes the screen (xrandr -s) to a size between the
// test's and the desktop's, then q: the user's mode is still the one to
// come back, not the intermediate one.
constexpr int MODE_RESIZED = 2;

struct ModeCase {
    const char *name;
    int how;
    int signal;
    bool ends;  // false: pixgrid goes on, and q ends it
    int status;
    // The end of standard error: all of it for a signal. Killed, pixgrid may
    // first hear of it from a drawing request that failed, which Xlib's own
    // handler prints before the connection's end reaches pixgrid's.
    const char *message;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class ModeRestored : public testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override
    {
        if (linked_sdl_is_compat())
            GTEST_SKIP() << "sdl12-compat never switches the monitor's mode";
        std::string why = xorg_unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(start_xorg(&xorg));
        display = open_display(xorg.server);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        if (display)
            close_display(display);
        stop_xorg(&xorg);
    }
    // Waits until the monitor shows the mode, or the deadline passes.
    bool wait_for_mode(const ModeSize2 &mode)
    {
        long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS;
        while (current_mode(display) != mode && monotonic_ms() < deadline)
            usleep(20000);
        return current_mode(display) == mode;
    }
    XorgServer xorg;
    Display *display = nullptr;
    RunningProgram program;
};

// Classic SDL switches the monitor to -x and -y; every way out that the
// server still answers puts the desktop's mode back: SDL_Quit for the
// signals, a connection of pixgrid's own where the server dropped it.
TEST_P(ModeRestored, OnEveryWayOut)
{
    const ModeCase &c = GetParam();
    if (c.how == MODE_RESIZED) {
        // The field's desktop; connected again, since Xlib keeps the
        // screen's size from the connection's start.
        ASSERT_TRUE(set_outputs(xorg.server, {{"DUMMY0", 1920, 1080, 0, 0}}));
        close_display(display);
        display = open_display(xorg.server);
        ASSERT_NE(display, nullptr);
    }
    ModeSize2 desktop = current_mode(display);
    std::vector<OutputPlace> outputs = lit_outputs(xorg.server);
    // Resized, the screen goes to 1280 x 1024 from the test's 1024 x 768
    // (as from a desktop of 1920 x 1080 in the field).
    ModeSize2 test = c.how == MODE_RESIZED ? ModeSize2{1024, 768} : smaller_mode(display, desktop);
    ASSERT_NE(test.width, 0) << "no mode below " << desktop;
    ASSERT_TRUE(start_program(&program,
                              pixgrid_argv({"-x", std::to_string(test.width), "-y",
                                            std::to_string(test.height)}),
                              xvfb_env(xorg.server)));
    WindowInfo info;
    ASSERT_TRUE(find_window(display, "pixgrid", SUPPORT_TIMEOUT_MS, &info))
        << describe(kill_program(&program));
    ASSERT_TRUE(wait_for_mode(test)) << "the mode is " << current_mode(display) << ", not " << test;
    if (c.how == MODE_XKILL) {
        XKillClient(display, info.window);
        sync_display(display);
    } else if (c.how == MODE_RESIZED) {
        ModeSize2 between = {1280, 1024};
        ASSERT_TRUE(run_xrandr(xorg.server, {"-s", std::to_string(between.width) + "x" +
                                                       std::to_string(between.height)}));
        ASSERT_TRUE(focus_window(display, info));
        ASSERT_TRUE(send_text(display, "q"));
    } else {
        ASSERT_EQ(kill(program.pid, c.signal), 0);
        if (!c.ends) {
            ASSERT_TRUE(focus_window(display, info));
            ASSERT_TRUE(send_text(display, "q"));
        }
    }
    ProgramResult result = wait_program(&program, ENDING_LIMIT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == c.status) << describe(result);
    std::string tail = c.message;
    if (c.how == MODE_XKILL) {
        EXPECT_TRUE(result.err.size() >= tail.size() &&
                    result.err.compare(result.err.size() - tail.size(), tail.size(), tail) == 0)
            << result.err;
    } else {
        EXPECT_EQ(result.err, tail);
    }
    EXPECT_TRUE(wait_for_mode(desktop)) << "left at " << current_mode(display) << ", not " << desktop;
    // RandR's view of the monitor too, which xrandr -s changes.
    std::vector<OutputPlace> after = lit_outputs(xorg.server);
    EXPECT_EQ(after, outputs) << "before: " << describe(outputs) << " after: " << describe(after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeRestored,
    testing::Values(ModeCase{"HangUp", MODE_SIGNAL, SIGHUP, true, 0, ""},
                    ModeCase{"Interrupt", MODE_SIGNAL, SIGINT, true, 0, ""},
                    ModeCase{"Terminate", MODE_SIGNAL, SIGTERM, true, 0, ""},
                    ModeCase{"Quit", MODE_SIGNAL, SIGQUIT, true, 0, ""},
                    // What a CPU limit, a job runner and a UPS daemon send.
                    ModeCase{"CpuLimit", MODE_SIGNAL, SIGXCPU, true, 0, ""},
                    ModeCase{"User1", MODE_SIGNAL, SIGUSR1, true, 0, ""},
                    ModeCase{"RealTime", MODE_SIGNAL, SIGRTMIN + 3, true, 0, ""},
                    ModeCase{"PowerFailure", MODE_SIGNAL, SIGPWR, true, 0, ""},
                    ModeCase{"BrokenPipe", MODE_SIGNAL, SIGPIPE, false, 0, ""},
                    ModeCase{"ScreenResizedMeanwhile", MODE_RESIZED, 0, true, 0, ""},
                    ModeCase{"Xkill", MODE_XKILL, 0, true, 2,
                             "fatal error: lost the connection to the X server\n"}),
    case_name<ModeCase>);

// A script that reads pixgrid's messages and has gone: the message is lost,
// the status is not.
TEST(ClosedStandardError, BogusOptionStillEndsWithStatus1)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipe_fds[1], STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        execl(pixgrid_path(), pixgrid_path(), "--bogus", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    int status = 0;
    if (!wait_child(pid, ENDING_LIMIT_MS, &status))
        FAIL() << "still running after " << ENDING_LIMIT_MS << " ms";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// ---- descriptors: closed by the caller, or too few allowed ----

// A closed descriptor from 0 to 2 would be taken by the first socket or
// file opened, the X connection among them, and every message would then be
// written into the X stream. pixgrid opens each on /dev/null first: the
// messages are lost, the statuses are the usual ones, and a run draws and
// takes its keys. A descriptor limit too low for a run is raised where the
// hard limit lets it, else refused with a message that says so.
constexpr int DESCRIPTORS_RUN = -1;  // the window comes up with the start picture, and q ends it

struct DescriptorCase {
    const char *name;
    const char *before;  // the shell's commands before the exec
    const char *after;   // its redirections of the exec
    std::vector<std::string> options;
    int classic;  // the status, or DESCRIPTORS_RUN
    int compat;
    const char *message;  // the whole of standard error, {display} for DISPLAY; null: unread
};

void PrintTo(const DescriptorCase &c, std::ostream *out)
{
    *out << c.name;
}

class Descriptors : public testing::TestWithParam<DescriptorCase> {
protected:
    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        if (display)
            close_display(display);
        stop_xvfb(&server);
    }
    XvfbServer server;
    Display *display = nullptr;
    RunningProgram program;
};

std::string with_display(const std::string &text, const std::string &display);

TEST_P(Descriptors, NoMessageReachesTheServer)
{
    const DescriptorCase &c = GetParam();
    int expected = linked_sdl_is_compat() ? c.compat : c.classic;
    ASSERT_TRUE(start_xvfb(&server, SCREEN_WIDTH, SCREEN_HEIGHT));
    display = open_display(server);
    ASSERT_NE(display, nullptr);
    std::vector<std::string> argv = {
        "/bin/sh", "-c", std::string(c.before) + "exec \"$0\" \"$@\" " + c.after};
    std::vector<std::string> program_args = pixgrid_argv(c.options);
    argv.insert(argv.end(), program_args.begin(), program_args.end());
    ASSERT_TRUE(start_program(&program, argv, xvfb_env(server)));
    if (expected == DESCRIPTORS_RUN)
        show_start_then_quit(display, &program);
    ProgramResult result = wait_program(&program, ENDING_LIMIT_MS);
    int status = expected == DESCRIPTORS_RUN ? 0 : expected;
    EXPECT_TRUE(result.exited && result.exit_status == status) << describe(result);
    if (c.message) {
        EXPECT_EQ(result.err, with_display(c.message, server.display));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Descriptors,
    testing::Values(
        DescriptorCase{"HelpWithoutStandardError", "", "2>&-", {"--help"}, 0, 0, nullptr},
        DescriptorCase{"BogusOptionWithoutStandardError", "", "2>&-", {"--bogus"}, 1, 1, nullptr},
        DescriptorCase{"MissingValueWithNoneOfThem", "", "0<&- 1>&- 2>&-", {"-x"}, 1, 1, nullptr},
        DescriptorCase{"WindowWithoutStandardError", "", "2>&-", {"--window"}, DESCRIPTORS_RUN,
                       DESCRIPTORS_RUN, nullptr},
        // Xvfb has one mode: a message of SDL's failure, after the screen's start.
        DescriptorCase{"NoSuchModeWithoutStandardError", "", "2>&-", {"-x", "320", "-y", "240"},
                       2, 2, nullptr},
        DescriptorCase{"WindowWithoutInput", "", "0<&-", {"--window"}, DESCRIPTORS_RUN,
                       DESCRIPTORS_RUN, ""},
        DescriptorCase{"TooFewAllowed", "ulimit -n 8; ", "", {"--window"}, 2, 2,
                       "fatal error: only 8 file descriptors may be open (ulimit -n); pixgrid "
                       "needs 16 to reach the display at DISPLAY={display}\n"},
        DescriptorCase{"FewUnderAHigherHardLimit", "ulimit -S -n 5; ", "", {"--window"},
                       DESCRIPTORS_RUN, DESCRIPTORS_RUN, ""}),
    case_name<DescriptorCase>);

// ---- the window destroyed by another client ----

class DestroyedWindow : public testing::TestWithParam<const char *> {
protected:
    void TearDown() override
    {
        end_session(&session, 0);
        unlink(path.c_str());
    }
    WindowSession session;
    std::string path;
};

// As xdotool's windowclose does. Classic SDL would wait for ever on a window
// that is gone; sdl12-compat's next request on it fails. Classic SDL may
// have switched the mode: SDL_Quit still runs there.
TEST_P(DestroyedWindow, EndsWithStatus2)
{
    std::string option = GetParam();
    path = trace_path(option.empty() ? "destroyed-full" : "destroyed-window");
    unlink(path.c_str());
    std::vector<std::string> options;
    if (!option.empty())
        options.push_back(option);
    ASSERT_TRUE(begin_session(&session, SCREEN_WIDTH, SCREEN_HEIGHT, options,
                              fault_env({"PIXGRID_FAULT_TRACE=" + path})))
        << describe(end_session(&session, 0));
    XDestroyWindow(session.display, session.info.window);
    sync_display(session.display);
    ProgramResult result = end_session(&session, ENDING_LIMIT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    // Whichever comes first: a request on the window fails (as the frame is
    // drawn), or classic SDL hears of its end.
    bool said = result.err == "fatal error: X server error: BadWindow (invalid Window parameter)\n" ||
                result.err == "fatal error: X server error: BadDrawable (invalid Pixmap or Window "
                              "parameter)\n" ||
                (!linked_sdl_is_compat() && result.err == "fatal error: the window was destroyed\n");
    EXPECT_TRUE(said) << result.err;
    if (!linked_sdl_is_compat()) {
        EXPECT_NE(read_file(path).find(SDL_QUIT_DONE), std::string::npos) << read_file(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyedWindow, testing::Values("--window", ""),
                         [](const testing::TestParamInfo<const char *> &param) {
                             return std::string(*param.param ? "Window" : "FullScreen");
                         });

// ---- hostile start-ups ----

// A local socket that takes connections and then either never says a word
// (the kernel completes them into the backlog; nothing reads) or closes
// each one at once.
constexpr int HOSTILE_NONE = 0;
constexpr int HOSTILE_SILENT = 1;
constexpr int HOSTILE_CLOSING = 2;
constexpr int HOSTILE_WORKING = 3;  // for the X server: a real Xvfb
// For the X server only, as DISPLAY=127.0.0.1:N: a TCP listener that never
// answers, one that closes each connection, and a port that refuses; and
// a local display number with no socket at all.
constexpr int HOSTILE_SILENT_TCP = 4;
constexpr int HOSTILE_CLOSING_TCP = 5;
constexpr int HOSTILE_REFUSED_TCP = 6;
constexpr int HOSTILE_ABSENT = 7;

const char *const HOSTILE_WAYLAND_NAME = "hostile-wayland";
constexpr int HOSTILE_RUNS = 0;  // status 0: the window comes up, and q ends it

struct Outcome {
    int status;           // HOSTILE_RUNS or the exit status
    const char *message;  // a part of standard error; {display} stands for DISPLAY
};

struct StartCase {
    const char *name;
    int x;        // HOSTILE_NONE (no DISPLAY), HOSTILE_SILENT or HOSTILE_WORKING
    int wayland;  // HOSTILE_NONE, HOSTILE_SILENT or HOSTILE_CLOSING
    bool silent_bus;
    bool empty_driver;
    Outcome classic;
    Outcome compat;
};

void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string with_display(const std::string &text, const std::string &display)
{
    std::string result = text;
    size_t at = result.find("{display}");
    if (at != std::string::npos)
        result.replace(at, 9, display);
    return result;
}

class HostileStart : public testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        folder = "/tmp/pixgrid-hostile-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
    }
    void TearDown() override
    {
        end_session(&session, 0);
        close_hostile(&wayland);
        close_hostile(&x);
        close_hostile(&bus);
        unlink((folder + "/" + HOSTILE_WAYLAND_NAME).c_str());
        unlink((folder + "/bus").c_str());
        rmdir(folder.c_str());
    }
    // A silent X server at a display number no server uses, in the abstract
    // namespace that Xlib tries first.
    bool silent_x_display(std::string *display)
    {
        for (int number = 7300; number < 7400; number++) {
            close_hostile(&x);
            std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(path.c_str(), F_OK) != 0 && listen_on(&x, path, true)) {
                *display = ":" + std::to_string(number);
                return true;
            }
        }
        return false;
    }
    // DISPLAY for one of the TCP kinds.
    bool tcp_x_display(int kind, std::string *display)
    {
        int port = -1;
        if (kind == HOSTILE_REFUSED_TCP) {
            port = refused_tcp_port();
        } else if (listen_on_tcp(&x, &port) && kind == HOSTILE_CLOSING_TCP) {
            close_each_connection(&x);
        }
        *display = "127.0.0.1:" + std::to_string(port - 6000);
        return port > 6000;
    }
    // A local display number with no socket, in either namespace.
    bool absent_x_display(std::string *display)
    {
        for (int number = 7400; number < 7500; number++) {
            std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            HostileSocket probe;
            bool free = access(path.c_str(), F_OK) != 0 && listen_on(&probe, path, true);
            close_hostile(&probe);
            if (free) {
                *display = ":" + std::to_string(number);
                return true;
            }
        }
        return false;
    }
    std::string folder;
    WindowSession session;
    HostileSocket wayland;
    HostileSocket x;
    HostileSocket bus;
};

// What pixgrid must not do among them: wait for ever, or crash in SDL's
// start-up. What it does instead: fall back to X11 from a compositor that
// closes at once, and otherwise end with status 2 and a message that names
// the server that did not answer.
TEST_P(HostileStart, NeverHangsOrCrashes)
{
    const StartCase &c = GetParam();
    const Outcome &expected = linked_sdl_is_compat() ? c.compat : c.classic;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder, "WAYLAND_SOCKET",
                                    "DBUS_SESSION_BUS_ADDRESS", "SDL_VIDEODRIVER"};
    if (c.wayland == HOSTILE_NONE) {
        env.push_back("WAYLAND_DISPLAY");
    } else {
        ASSERT_TRUE(listen_on(&wayland, folder + "/" + HOSTILE_WAYLAND_NAME, false));
        if (c.wayland == HOSTILE_CLOSING)
            close_each_connection(&wayland);
        env.push_back(std::string("WAYLAND_DISPLAY=") + HOSTILE_WAYLAND_NAME);
    }
    if (c.silent_bus) {
        ASSERT_TRUE(listen_on(&bus, folder + "/bus", false));
        env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/bus");
    }
    if (c.empty_driver)
        env.push_back("SDL_VIDEODRIVER=");
    std::string display;
    ProgramResult result;
    if (c.x == HOSTILE_WORKING) {
        bool began = begin_session(&session, SCREEN_WIDTH, SCREEN_HEIGHT, {"--window"}, env);
        display = session.server.display;
        if (began) {
            EXPECT_TRUE(send_text(session.display, "q"));
        }
        ASSERT_TRUE(began || expected.status != HOSTILE_RUNS)
            << "no window: " << describe(end_session(&session, ENDING_LIMIT_MS));
        result = end_session(&session, ENDING_LIMIT_MS);
    } else {
        if (c.x == HOSTILE_SILENT) {
            ASSERT_TRUE(silent_x_display(&display)) << "no free display number";
        } else if (c.x == HOSTILE_ABSENT) {
            ASSERT_TRUE(absent_x_display(&display)) << "no free display number";
        } else if (c.x != HOSTILE_NONE) {
            ASSERT_TRUE(tcp_x_display(c.x, &display)) << "no port";
        }
        env.push_back(c.x == HOSTILE_NONE ? "DISPLAY" : "DISPLAY=" + display);
        result = run_program(pixgrid_argv({"--window"}), env, ENDING_LIMIT_MS);
    }
    EXPECT_FALSE(result.timed_out) << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == expected.status) << describe(result);
    if (expected.message) {
        EXPECT_NE(result.err.find(with_display(expected.message, display)), std::string::npos)
            << result.err;
    } else {
        EXPECT_EQ(result.err, "");
    }
}

const char *const NO_DISPLAY =
    "fatal error: SDL initialization error no graphical display found (SDL chose the ";
// With no display at all sdl12-compat is sent to the console's KMS driver,
// which needs a KMS device these machines lack.
const char *const NO_KMS_DEVICE = "fatal error: SDL initialization error KMSDRM not available";
const Outcome RUNS = {HOSTILE_RUNS, nullptr};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileStart,
    testing::Values(
        // SDL 2 takes an empty driver for none; so does pixgrid, which then
        // refuses the fallback driver rather than run where no one sees it
        // (classic), or chooses the console's driver (sdl12-compat).
        StartCase{"EmptyDriverWithoutDisplay", HOSTILE_NONE, HOSTILE_NONE, false, true,
                  {2, NO_DISPLAY}, {2, NO_KMS_DEVICE}},
        StartCase{"EmptyDriverOnX", HOSTILE_WORKING, HOSTILE_NONE, false, true, RUNS, RUNS},
        // sdl12-compat's SDL 2 crashed in its Wayland start-up on such a socket.
        StartCase{"ClosingWaylandSocketBesideX", HOSTILE_WORKING, HOSTILE_CLOSING, false, false,
                  RUNS, RUNS},
        StartCase{"ClosingWaylandSocketAlone", HOSTILE_NONE, HOSTILE_CLOSING, false, false,
                  {2, NO_DISPLAY},
                  {2, "fatal error: the Wayland compositor at hostile-wayland closed the "
                      "connection\n"}},
        // Classic SDL has no Wayland driver and never asks it.
        StartCase{"SilentWaylandSocket", HOSTILE_WORKING, HOSTILE_SILENT, false, false, RUNS,
                  {2, "fatal error: the Wayland compositor at hostile-wayland did not answer\n"}},
        StartCase{"SilentXSocket", HOSTILE_SILENT, HOSTILE_NONE, false, false,
                  {2, "fatal error: the X server at {display} did not answer\n"},
                  {2, "fatal error: the X server at {display} did not answer\n"}},
        // Over TCP as on the local socket, where SDL (or classic's reading
        // of the monitors) would wait for ever.
        StartCase{"SilentXOverTcp", HOSTILE_SILENT_TCP, HOSTILE_NONE, false, false,
                  {2, "fatal error: the X server at {display} did not answer\n"},
                  {2, "fatal error: the X server at {display} did not answer\n"}},
        // Refused: SDL's own reason, then which display and why.
        StartCase{"ClosingXOverTcp", HOSTILE_CLOSING_TCP, HOSTILE_NONE, false, false,
                  {2, "; the X server at DISPLAY={display} closed the connection\n"},
                  {2, "; the X server at DISPLAY={display} closed the connection\n"}},
        StartCase{"RefusedXOverTcp", HOSTILE_REFUSED_TCP, HOSTILE_NONE, false, false,
                  {2, "; the X server at DISPLAY={display} refused the connection (Connection "
                      "refused)\n"},
                  {2, "; the X server at DISPLAY={display} refused the connection (Connection "
                      "refused)\n"}},
        StartCase{"NoXServer", HOSTILE_ABSENT, HOSTILE_NONE, false, false,
                  {2, "; the X server at DISPLAY={display} does not exist (no such socket)\n"},
                  {2, "; the X server at DISPLAY={display} does not exist (no such socket)\n"}},
        // Classic SDL joins no bus.
        StartCase{"SilentSessionBus", HOSTILE_WORKING, HOSTILE_NONE, true, false, RUNS,
                  {2, "fatal error: the D-Bus session bus at unix:path="}}),
    case_name<StartCase>);

// ---- signals while the start waits ----

// pixgrid gives each server it asks before SDL 2 s; a signal meanwhile ends
// the wait at once, with a message and status 2, on either SDL.
struct StartSignalCase {
    const char *name;
    int signal;
    const char *message;
};

void PrintTo(const StartSignalCase &c, std::ostream *out)
{
    *out << c.name;
}

class StartSignals : public testing::TestWithParam<StartSignalCase> {
protected:
    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        close_hostile(&x);
    }
    HostileSocket x;
    RunningProgram program;
};

TEST_P(StartSignals, EndTheWaitWithAMessage)
{
    const StartSignalCase &c = GetParam();
    int port = -1;
    ASSERT_TRUE(listen_on_tcp(&x, &port));
    std::string display = "127.0.0.1:" + std::to_string(port - 6000);
    ASSERT_TRUE(start_program(&program, pixgrid_argv({"--window"}),
                              {"DISPLAY=" + display, "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                               "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS"}));
    // Its connection waits in the backlog: pixgrid is asking.
    pollfd waiting = {x.fd, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, ENDING_LIMIT_MS), 1) << describe(kill_program(&program));
    long long sent = monotonic_ms();
    ASSERT_EQ(kill(program.pid, c.signal), 0);
    ProgramResult result = wait_program(&program, ENDING_LIMIT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    EXPECT_EQ(result.err, c.message);
    EXPECT_LT(monotonic_ms() - sent, ANSWER_LIMIT_MS) << "waited for the deadline";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartSignals,
    testing::Values(
        StartSignalCase{"Terminate", SIGTERM,
                        "fatal error: terminated (SIGTERM) while waiting for the display at start\n"},
        StartSignalCase{"Interrupt", SIGINT,
                        "fatal error: interrupted (SIGINT) while waiting for the display at "
                        "start\n"},
        StartSignalCase{"HangUp", SIGHUP,
                        "fatal error: hung up (SIGHUP) while waiting for the display at start\n"}),
    case_name<StartSignalCase>);

// ---- a connection handed over in WAYLAND_SOCKET ----

// A launcher hands its program a connection to the compositor in
// WAYLAND_SOCKET. One that is none (a wrong number, a descriptor of
// another kind, a peer that has gone or never answers) made SDL 2 crash in
// its start-up or wait for ever: pixgrid asks it first, goes to X11 where
// it can, and otherwise ends with a message. Classic SDL never looks at it.
constexpr int HANDED_DEV_NULL = 0;
constexpr int HANDED_PIPE = 1;
constexpr int HANDED_DIRECTORY = 2;
constexpr int HANDED_LISTENING = 3;
constexpr int HANDED_PEER_GONE = 4;
constexpr int HANDED_PEER_SILENT = 5;
constexpr int HANDED_X_CONNECTION = 6;
constexpr int HANDED_NOT_OPEN = 7;
constexpr int HANDED_NO_NUMBER = 8;

struct HandedCase {
    const char *name;
    int kind;
    bool x;  // DISPLAY names a working Xvfb
    Outcome classic;
    Outcome compat;  // {socket} stands for the variable's value
};

void PrintTo(const HandedCase &c, std::ostream *out)
{
    *out << c.name;
}

class HandedSocket : public testing::TestWithParam<HandedCase> {
protected:
    void TearDown() override
    {
        end_session(&session, 0);
        for (int fd : fds)
            close(fd);
        close_hostile(&listener);
        rmdir(folder.c_str());
    }
    // The variable's value for the kind; its descriptors stay open, and
    // without FD_CLOEXEC, so that pixgrid inherits them.
    std::string handed_value(int kind, const std::string &x_display)
    {
        int fd = -1;
        int pair[2] = {-1, -1};
        switch (kind) {
        case HANDED_DEV_NULL: fd = open("/dev/null", O_RDWR); break;
        case HANDED_PIPE:
            if (pipe(pair) == 0) {
                fds.push_back(pair[1]);
                fd = pair[0];
            }
            break;
        case HANDED_DIRECTORY:
            folder = scratch_folder("handed");
            fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            break;
        case HANDED_LISTENING:
            if (listen_on(&listener, "pixgrid-handed-" + std::to_string(getpid()), true)) {
                fd = listener.fd;
                fcntl(fd, F_SETFD, 0);
            }
            break;
        case HANDED_PEER_GONE:
        case HANDED_PEER_SILENT:
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
                if (kind == HANDED_PEER_GONE)
                    close(pair[1]);
                else
                    fds.push_back(pair[1]);
                fd = pair[0];
            }
            break;
        case HANDED_X_CONNECTION: {
            // The abstract socket first, as Xlib connects: a compositor's
            // Xwayland that finds no lock file for this display (Xvfb with
            // -displayfd makes none) may take over the socket's file.
            std::string path = "/tmp/.X11-unix/X" + x_display.substr(1);
            for (bool abstract : {true, false}) {
                sockaddr_un name = {};
                name.sun_family = AF_UNIX;
                memcpy(name.sun_path + (abstract ? 1 : 0), path.data(), path.size());
                auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                                   (abstract ? 1 : 0));
                fd = socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&name), size) == 0)
                    break;
                if (fd >= 0)
                    close(fd);
                fd = -1;
            }
            break;
        }
        case HANDED_NOT_OPEN: return "987";
        default: return "first";
        }
        if (fd < 0)
            return "";
        if (kind != HANDED_LISTENING)
            fds.push_back(fd);
        return std::to_string(fd);
    }
    WindowSession session;
    std::vector<int> fds;
    HostileSocket listener;
    std::string folder;
};

TEST_P(HandedSocket, NeverCrashesOrHangs)
{
    const HandedCase &c = GetParam();
    const Outcome &expected = linked_sdl_is_compat() ? c.compat : c.classic;
    std::vector<std::string> env = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                    "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    std::string value;
    ProgramResult result;
    if (c.x) {
        // The Xvfb first, for the kind that connects to it.
        ASSERT_TRUE(start_xvfb(&session.server, SCREEN_WIDTH, SCREEN_HEIGHT));
        session.display = open_display(session.server);
        ASSERT_NE(session.display, nullptr);
        value = handed_value(c.kind, session.server.display);
        ASSERT_NE(value, "");
        env.push_back("WAYLAND_SOCKET=" + value);
        std::vector<std::string> full_env = xvfb_env(session.server);
        full_env.insert(full_env.end(), env.begin(), env.end());
        ASSERT_TRUE(start_program(&session.program, pixgrid_argv({"--window"}), full_env));
        if (expected.status == HOSTILE_RUNS)
            show_start_then_quit(session.display, &session.program);
        result = end_session(&session, ENDING_LIMIT_MS);
    } else {
        value = handed_value(c.kind, "");
        ASSERT_NE(value, "");
        env.push_back("WAYLAND_SOCKET=" + value);
        env.push_back("DISPLAY");
        result = run_program(pixgrid_argv({"--window"}), env, ENDING_LIMIT_MS);
    }
    EXPECT_FALSE(result.timed_out) << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == expected.status) << describe(result);
    if (expected.message) {
        std::string message = expected.message;
        size_t at = message.find("{socket}");
        if (at != std::string::npos)
            message.replace(at, 8, value);
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.err, "");
    }
}

const Outcome NOT_WAYLAND = {2,
                             "fatal error: WAYLAND_SOCKET={socket} is no connection to a Wayland "
                             "compositor\n"};

INSTANTIATE_TEST_SUITE_P(
    Cases, HandedSocket,
    testing::Values(
        // Beside a working X server: X11 instead.
        HandedCase{"DevNullBesideX", HANDED_DEV_NULL, true, RUNS, RUNS},
        HandedCase{"PipeBesideX", HANDED_PIPE, true, RUNS, RUNS},
        HandedCase{"DirectoryBesideX", HANDED_DIRECTORY, true, RUNS, RUNS},
        HandedCase{"ListeningSocketBesideX", HANDED_LISTENING, true, RUNS, RUNS},
        HandedCase{"PeerGoneBesideX", HANDED_PEER_GONE, true, RUNS, RUNS},
        HandedCase{"XConnectionBesideX", HANDED_X_CONNECTION, true, RUNS, RUNS},
        HandedCase{"NotOpenBesideX", HANDED_NOT_OPEN, true, RUNS, RUNS},
        HandedCase{"NoNumberBesideX", HANDED_NO_NUMBER, true, RUNS, RUNS},
        // A peer that takes the question and never answers: as a silent
        // compositor, whatever is beside it.
        HandedCase{"SilentPeerBesideX", HANDED_PEER_SILENT, true, RUNS,
                   {2, "fatal error: the Wayland compositor on WAYLAND_SOCKET={socket} did not "
                       "answer\n"}},
        // Alone: nothing to fall back on.
        HandedCase{"DevNullAlone", HANDED_DEV_NULL, false, {2, NO_DISPLAY}, NOT_WAYLAND},
        HandedCase{"PeerGoneAlone", HANDED_PEER_GONE, false, {2, NO_DISPLAY}, NOT_WAYLAND},
        HandedCase{"ListeningSocketAlone", HANDED_LISTENING, false, {2, NO_DISPLAY}, NOT_WAYLAND}),
    case_name<HandedCase>);

// ---- neighbours on the X server ----

// Another client that holds the pointer (an open menu, a drag, a screen
// locker, another pixgrid in full screen): classic SDL's full screen waited
// for it inside SDL_SetVideoMode for ever, the mode switched and nothing
// drawn. pixgrid waits a while before the mode is touched, then says why;
// sdl12-compat takes no grab it cannot get. Either way the monitor's mode
// is the desktop's at the end.
constexpr int NEIGHBOUR_GRAB = 0;          // holds the pointer throughout
constexpr int NEIGHBOUR_BRIEF_GRAB = 1;    // lets it go a second after pixgrid starts
constexpr int NEIGHBOUR_FULL_SCREEN = 2;   // another pixgrid, full screen at a smaller mode

struct NeighbourCase {
    const char *name;
    int neighbour;
    Outcome classic;
    Outcome compat;  // HOSTILE_RUNS: the start picture, and q ends it
};

void PrintTo(const NeighbourCase &c, std::ostream *out)
{
    *out << c.name;
}

class Neighbours : public testing::TestWithParam<NeighbourCase> {
protected:
    void SetUp() override
    {
        std::string why = xorg_unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(start_xorg(&xorg));
        display = open_display(xorg.server);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        for (RunningProgram *program : {&first, &second})
            if (program->pid > 0)
                kill_program(program);
        if (display)
            close_display(display);
        stop_xorg(&xorg);
    }
    XorgServer xorg;
    Display *display = nullptr;
    RunningProgram first;   // the neighbouring pixgrid, if any
    RunningProgram second;  // the one under test
};

TEST_P(Neighbours, WaitABoundedTimeAndLeaveTheDesktopsMode)
{
    const NeighbourCase &c = GetParam();
    const Outcome &expected = linked_sdl_is_compat() ? c.compat : c.classic;
    if (c.neighbour == NEIGHBOUR_FULL_SCREEN && linked_sdl_is_compat())
        GTEST_SKIP() << "sdl12-compat never switches the monitor's mode nor holds the pointer";
    ModeSize2 desktop = current_mode(display);
    std::vector<std::string> options;
    if (c.neighbour == NEIGHBOUR_FULL_SCREEN) {
        ModeSize2 smaller = smaller_mode(display, desktop);
        ASSERT_NE(smaller.width, 0) << "no mode below " << desktop;
        options = {"-x", std::to_string(smaller.width), "-y", std::to_string(smaller.height)};
        ASSERT_TRUE(start_program(&first, pixgrid_argv(options), xvfb_env(xorg.server)));
        WindowInfo info;
        ASSERT_TRUE(find_window(display, "pixgrid", SUPPORT_TIMEOUT_MS, &info))
            << describe(kill_program(&first));
        long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS;
        while (current_mode(display) != smaller && monotonic_ms() < deadline)
            usleep(20000);
        ASSERT_EQ(current_mode(display), smaller);
    } else {
        ASSERT_EQ(XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime),
                  GrabSuccess);
        sync_display(display);
    }
    ASSERT_TRUE(start_program(&second, pixgrid_argv({}), xvfb_env(xorg.server)));
    if (c.neighbour == NEIGHBOUR_BRIEF_GRAB) {
        usleep(1000 * 1000);
        XUngrabPointer(display, CurrentTime);
        sync_display(display);
    }
    if (expected.status == HOSTILE_RUNS)
        show_start_then_quit(display, &second);
    ProgramResult result = wait_program(&second, ENDING_LIMIT_MS);
    EXPECT_FALSE(result.timed_out) << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == expected.status) << describe(result);
    EXPECT_EQ(result.err, expected.message ? expected.message : "");
    if (c.neighbour == NEIGHBOUR_FULL_SCREEN) {
        ASSERT_EQ(kill(first.pid, SIGTERM), 0);
        ProgramResult neighbour = wait_program(&first, ENDING_LIMIT_MS);
        EXPECT_TRUE(neighbour.exited && neighbour.exit_status == 0) << describe(neighbour);
    } else {
        XUngrabPointer(display, CurrentTime);
        sync_display(display);
    }
    long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS;
    while (current_mode(display) != desktop && monotonic_ms() < deadline)
        usleep(20000);
    EXPECT_EQ(current_mode(display), desktop);
}

const char *const POINTER_HELD =
    "fatal error: another program holds the pointer (an open menu, a drag, a screen locker or "
    "another full-screen program); close it and start again\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Neighbours,
    testing::Values(
        NeighbourCase{"PointerGrabbed", NEIGHBOUR_GRAB, {2, POINTER_HELD}, {HOSTILE_RUNS, nullptr}},
        NeighbourCase{"PointerGrabbedBriefly", NEIGHBOUR_BRIEF_GRAB, {HOSTILE_RUNS, nullptr},
                      {HOSTILE_RUNS, nullptr}},
        NeighbourCase{"AnotherFullScreenPixgrid", NEIGHBOUR_FULL_SCREEN, {2, POINTER_HELD},
                      {HOSTILE_RUNS, nullptr}}),
    case_name<NeighbourCase>);

}  // namespace
