// Which size a full screen without -x and -y opens: the real program on an
// Xvfb whose desktop runs below its largest mode (the rule itself is tested
// in-process in tests/platform); and the X server going away under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "case_name.h"
#include "pattern_model.h"
#include "test_support.h"

namespace {

constexpr int DESKTOP_LARGEST_WIDTH = 2560;
constexpr int DESKTOP_LARGEST_HEIGHT = 1440;
constexpr int DESKTOP_WIDTH = 1920;
constexpr int DESKTOP_HEIGHT = 1080;

// Xvfb's one output offers only its first size; a desktop set below it
// needs the mode made, added and chosen, as display settings do.
bool set_desktop_below_largest(const XvfbServer &server)
{
    return run_xrandr(server, {"--newmode", "1920x1080", "148.50", "1920", "2008", "2052", "2200",
                               "1080", "1084", "1089", "1125", "+hsync", "+vsync"}) &&
           run_xrandr(server, {"--addmode", "screen", "1920x1080"}) &&
           run_xrandr(server, {"--output", "screen", "--mode", "1920x1080"});
}

struct X11Case {
    const char *name;
    std::vector<std::string> env;  // "NAME" alone removes the variable
};

void PrintTo(const X11Case &c, std::ostream *out)
{
    *out << c.name;
}

class DesktopBelowLargestMode : public testing::TestWithParam<X11Case> {};

// sdl12-compat lists every mode of the output, 2560 x 1440 first, but
// never switches to it; classic SDL lists only the mode the X server runs.
TEST_P(DesktopBelowLargestMode, FullScreenIsOneToOne)
{
    const X11Case &c = GetParam();
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, DESKTOP_LARGEST_WIDTH, DESKTOP_LARGEST_HEIGHT));
    Display *display = open_display(server);
    RunningProgram program;
    std::vector<std::string> env = xvfb_env(server);
    env.insert(env.end(), c.env.begin(), c.env.end());
    bool started = display && set_desktop_below_largest(server) &&
                   start_program(&program, pixgrid_argv({}), env);
    WindowInfo info;
    Image image;
    bool found = started && find_window(display, "pixgrid", SUPPORT_TIMEOUT_MS, &info);
    bool shown = found && focus_window(display, info) &&
                 wait_for_image(display, info,
                                [](const Image &i) { return picture_mismatch(i, PICTURE_START).empty(); },
                                SUPPORT_TIMEOUT_MS, &image);
    if (found)
        send_text(display, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    if (display)
        close_display(display);
    stop_xvfb(&server);
    ASSERT_TRUE(found) << describe(result);
    EXPECT_EQ(info.width, DESKTOP_WIDTH);
    EXPECT_EQ(info.height, DESKTOP_HEIGHT);
    EXPECT_TRUE(shown) << picture_mismatch(image, PICTURE_START) << " "
                       << save_image(image, std::string("desktop-") + c.name);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopBelowLargestMode,
    testing::Values(X11Case{"NoCompositor", {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}},
                    // A compositor named but not there: sdl12-compat falls back
                    // to X11, and classic SDL never hears of Wayland.
                    X11Case{"CompositorGone",
                            {"WAYLAND_DISPLAY=pixgrid-no-such-compositor", "XDG_RUNTIME_DIR"}}),
    case_name<X11Case>);

// ---- the X server goes away (the compositor's loss: wayland_tests.cpp) ----

constexpr int LOSS_SCREEN_WIDTH = 640;
constexpr int LOSS_SCREEN_HEIGHT = 480;
constexpr int LOSS_LIMIT_MS = 8000;  // pixgrid gives a silent server 3 s at most
constexpr double LOSS_CPU_LIMIT_S = 1.0;
constexpr int LOSS_POLL_US = 20000;


struct LossCase {
    const char *name;
    // What happens to the server: SIGTERM closes its connections, SIGKILL
    // drops them, SIGSTOP leaves them open with no one to answer; then
    // pixgrid is asked to end.
    int signal;
    const char *message;  // the whole of standard error; null: any, not empty
};

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServerLoss : public testing::TestWithParam<LossCase> {
protected:
    void TearDown() override { end_session(&session, 0); }
    WindowSession session;
};

TEST_P(ServerLoss, ProgramEndsWithAMessageAndDoesNotSpin)
{
    ASSERT_TRUE(begin_session(&session, LOSS_SCREEN_WIDTH, LOSS_SCREEN_HEIGHT, {"--window"}, {}))
        << describe(end_session(&session, 0));
    // Our own connection dies with the server too, and Xlib ends a client
    // whose connection breaks: close it first.
    close_display(session.display);
    session.display = nullptr;
    pid_t pid = session.program.pid;
    long long cpu_before = process_cpu_ticks(pid);
    bool stopped = GetParam().signal == SIGSTOP;
    if (stopped) {
        ASSERT_EQ(kill(session.server.pid, SIGSTOP), 0);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
    } else {
        ASSERT_TRUE(signal_child(session.server.pid, GetParam().signal)) << "the server lives on";
        remove_x_server_files(session.server);
        session.server.pid = -1;
    }
    long long lost = monotonic_ms();
    long long cpu_last = cpu_before;
    while (program_running(session.program) && monotonic_ms() - lost < LOSS_LIMIT_MS) {
        cpu_last = std::max(cpu_last, process_cpu_ticks(pid));
        usleep(LOSS_POLL_US);
    }
    if (stopped)
        kill(session.server.pid, SIGCONT);  // so that its stop is an ordinary one
    ProgramResult result = end_session(&session, 0);
    double cpu_seconds =
        static_cast<double>(cpu_last - cpu_before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    EXPECT_FALSE(result.timed_out) << "still running " << LOSS_LIMIT_MS
                                   << " ms after the server went away, having used "
                                   << cpu_seconds << " s of CPU time; " << describe(result);
    EXPECT_LT(cpu_seconds, LOSS_CPU_LIMIT_S) << "spun after the server went away";
    EXPECT_NE(result.err, "") << "ended without a word: " << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    if (GetParam().message) {
        EXPECT_EQ(result.err, GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLoss,
                         testing::Values(LossCase{"Terminated", SIGTERM, nullptr},
                                         LossCase{"Killed", SIGKILL, nullptr},
                                         // pixgrid's SDL_Quit would wait for ever.
                                         LossCase{"StoppedThenTerminated", SIGSTOP,
                                                  "fatal error: the X server did not answer\n"}),
                         case_name<LossCase>);

}  // namespace
