// pixgrid on a real Wayland desktop: weston inside Xvfb with Xwayland, at
// output scale 2 as on a 4K screen at 200 %, with both WAYLAND_DISPLAY and
// Xwayland's DISPLAY set as desktop sessions do. The physical pixels are
// read from the Xvfb's root and held against the picture model. Classic SDL
// has no Wayland driver: there these cases do not apply and are skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "case_name.h"
#include "pattern_model.h"
#include "platform.h"
#include "desktop.h"
#include "test_support.h"

namespace {

const char *const WAYLAND_SCALE = "2";
const ScreenState TWO_PIXEL = {PATTERN_VERTICAL, PICTURE_WHITE, 2, 0, 0, OVERLAY_NONE};
const char *const WAYLAND_LOST = "fatal error: lost the connection to the Wayland compositor\n";
const char *const WAYLAND_SILENT = "fatal error: the Wayland compositor did not answer\n";
// Which comes first when the compositor takes Xwayland with it: the
// connection's end, or a request on a window that went away.
const char *const X11_LOST = "fatal error: lost the connection to the X server\n";
const char *const X11_ERROR = "fatal error: X server error: ";
const char *const WAYLAND_CLASSIC =
    "classic SDL has no Wayland driver; under Xwayland it shows the scaled screen";

bool shows(const Image &image, const ScreenState &state)
{
    return picture_mismatch(image, state).empty();
}

// Some strong red on the screen: a frame came, however it was scaled.
bool shows_red(const Image &image)
{
    long red = 0;
    for (const Rgb &pixel : image.pixels)
        red += pixel.r > 200 && pixel.g < 60 && pixel.b < 60;
    return red > 1000;
}

void record_wrong(const char *what, long count)
{
    testing::Test::RecordProperty(what, std::to_string(count));
    printf("%s: %ld wrong pixels\n", what, count);
}

// ---- one compositor for the group ----

class Wayland : public testing::Test {
protected:
    static Desktop desktop;
    static bool started;

    static void SetUpTestSuite()
    {
        if (linked_sdl_is_compat())
            started = start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_WESTON, .scale = WAYLAND_SCALE});
    }
    static void TearDownTestSuite()
    {
        stop_desktop(&desktop);
    }
    void SetUp() override
    {
        if (!linked_sdl_is_compat())
            GTEST_SKIP() << WAYLAND_CLASSIC;
        ASSERT_TRUE(started) << "weston did not start";
    }

    // Starts pixgrid with the desktop's environment and more.
    bool start(RunningProgram *program, const std::vector<std::string> &options,
               const std::vector<std::string> &env)
    {
        std::vector<std::string> full_env = desktop_env(desktop);
        full_env.insert(full_env.end(), env.begin(), env.end());
        return start_program(program, pixgrid_argv(options), full_env);
    }

    // Types "q" and expects the run to end with status 0.
    void quit(RunningProgram *program)
    {
        desktop_keys(desktop, "q");
        ProgramResult result = wait_program(program, SUPPORT_TIMEOUT_MS);
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    }
};

Desktop Wayland::desktop;
bool Wayland::started;

// With no SDL_VIDEODRIVER pixgrid takes SDL 2's Wayland driver, which draws
// the output's own pixels: 1:1 at scale 2, at start and for the hardest
// picture. Through Xwayland the compositor doubled and smoothed it.
TEST_F(Wayland, FullScreenIsOneToOne)
{
    RunningProgram program;
    ASSERT_TRUE(start(&program, {}, {}));
    Image image;
    bool at_start = wait_for_screen(desktop, 0,
                                    [](const Image &i) { return shows(i, PICTURE_START); },
                                    SUPPORT_TIMEOUT_MS, &image);
    record_wrong("wayland_start", wrong_pixel_count(image, PICTURE_START));
    bool two_pixel = at_start && desktop_keys(desktop, "a") &&
                     wait_for_screen(desktop, 0,
                                     [](const Image &i) { return shows(i, TWO_PIXEL); },
                                     SUPPORT_TIMEOUT_MS, &image);
    quit(&program);
    EXPECT_TRUE(at_start) << picture_mismatch(image, PICTURE_START) << " "
                          << save_image(image, "wayland-start");
    EXPECT_TRUE(two_pixel) << picture_mismatch(image, TWO_PIXEL) << " "
                           << save_image(image, "wayland-two-pixel");
}

// The user's SDL_VIDEODRIVER is kept: x11 goes through Xwayland, whose
// screen is half the output's size at scale 2, and no pixel rule can hold.
TEST_F(Wayland, UsersDriverWins)
{
    RunningProgram program;
    ASSERT_TRUE(start(&program, {}, {"SDL_VIDEODRIVER=x11"}));
    Image image;
    bool shown = wait_for_screen(desktop, 0, shows_red, SUPPORT_TIMEOUT_MS, &image);
    long wrong = wrong_pixel_count(image, PICTURE_START);
    record_wrong("xwayland_start", wrong);
    quit(&program);
    ASSERT_TRUE(shown) << save_image(image, "xwayland-start");
    EXPECT_GT(wrong, 0) << "Xwayland at scale 2 cannot be 1:1: did the driver change?";
}

// pixgrid leaves a window's size to the user: at scale 2 it comes out
// doubled, and SDL12COMPAT_WINDOW_SCALING=0.5 (the user's own choice)
// makes its 620 x 460 pixels the output's.
TEST_F(Wayland, UsersWindowScalingIsKept)
{
    RunningProgram program;
    ASSERT_TRUE(start(&program, {"--window"}, {"SDL12COMPAT_WINDOW_SCALING=0.5"}));
    Image screen;
    int x = 0;
    int y = 0;
    auto window_shown = [&](const Image &i) {
        return find_colour(i, PICTURE_RED, &x, &y) && x + 620 <= i.width && y + 460 <= i.height &&
               shows(crop_image(i, x, y, 620, 460), PICTURE_START);
    };
    bool shown = wait_for_screen(desktop, 0, window_shown, SUPPORT_TIMEOUT_MS, &screen);
    quit(&program);
    EXPECT_TRUE(shown) << "window at " << x << ", " << y << "; "
                       << save_image(screen, "wayland-window");
}

// Without a GPU pixgrid asks SDL 2 for its OpenGL ES 2 renderer on
// Wayland (the software one has no window framebuffer there, and SDL's
// fallback is slower), and the picture stays 1:1; a renderer the user
// names is the one asked for.
struct RendererCase {
    const char *name;
    std::vector<std::string> env;
    const char *asked;  // the trace's line
};

void PrintTo(const RendererCase &c, std::ostream *out)
{
    *out << c.name;
}

class WaylandRenderer : public Wayland, public testing::WithParamInterface<RendererCase> {};

TEST_P(WaylandRenderer, AskedForAndExact)
{
    const RendererCase &c = GetParam();
    if (read_platform().gpu)
        GTEST_SKIP() << "with a GPU SDL's own choice stands";
    std::string trace = scratch_path("wayland-trace");
    std::vector<std::string> env = fault_env({fault_trace_setting(trace)});
    env.insert(env.end(), c.env.begin(), c.env.end());
    RunningProgram program;
    ASSERT_TRUE(start(&program, {}, env));
    Image image;
    bool shown = wait_for_screen(desktop, 0,
                                 [](const Image &i) { return shows(i, PICTURE_START); },
                                 SUPPORT_TIMEOUT_MS, &image) &&
                 desktop_keys(desktop, "a") &&
                 wait_for_screen(desktop, 0, [](const Image &i) { return shows(i, TWO_PIXEL); },
                                 SUPPORT_TIMEOUT_MS, &image);
    quit(&program);
    EXPECT_TRUE(shown) << picture_mismatch(image, TWO_PIXEL) << " "
                       << save_image(image, "wayland-renderer");
    EXPECT_TRUE(has_line(read_text_file(trace), c.asked)) << read_text_file(trace);
    unlink(trace.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaylandRenderer,
    testing::Values(RendererCase{"PixgridsChoice", {}, "renderer asked for: opengles2"},
                    RendererCase{"UsersRenderer", {"SDL_RENDER_DRIVER=opengl"},
                                 "renderer asked for: opengl"}),
    case_name<RendererCase>);

// With a GPU device node pixgrid leaves SDL 2's renderer choice, and the
// picture stays 1:1 at scale 2 whichever renderer draws it: also SDL 2's
// software renderer where the user names it, which without framebuffer
// acceleration off would draw at the window's logical size into a texture
// that the compositor then doubles. The device nodes are empty files in a
// /dev of a private mount namespace: enough for pixgrid's look, and Mesa
// falls back to its software rasteriser.
struct GpuCase {
    const char *name;
    std::vector<std::string> env;
};

void PrintTo(const GpuCase &c, std::ostream *out)
{
    *out << c.name;
}

class WaylandWithGpu : public Wayland, public testing::WithParamInterface<GpuCase> {};

// The command run with that /dev: the real nodes a program needs bound in,
// and card0 and renderD128 beside them. $1: a folder for the new /dev.
std::vector<std::string> with_gpu_device(const std::string &folder, const std::vector<std::string> &argv)
{
    std::vector<std::string> command = {
        "/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
        "d=$1; shift; mount -t tmpfs gpu \"$d\" && mkdir \"$d/dri\" \"$d/shm\" || exit 125; "
        "for n in null zero full random urandom tty; do "
        ": >\"$d/$n\" && mount --bind \"/dev/$n\" \"$d/$n\" || exit 125; done; "
        "mount --bind /dev/shm \"$d/shm\" && : >\"$d/dri/card0\" && : >\"$d/dri/renderD128\" && "
        "mount --rbind \"$d\" /dev && exec \"$@\"",
        "sh", folder};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

TEST_P(WaylandWithGpu, ExactAtScale2)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a /dev of its own takes a mount namespace: needs root";
    std::string folder = scratch_folder("gpu-dev");
    ASSERT_NE(folder, "");
    std::vector<std::string> env = desktop_env(desktop);
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    RunningProgram program;
    ASSERT_TRUE(start_program(&program, with_gpu_device(folder, pixgrid_argv({})), env));
    Image image;
    bool at_start = wait_for_screen(desktop, 0,
                                    [](const Image &i) { return shows(i, PICTURE_START); },
                                    SUPPORT_TIMEOUT_MS, &image);
    EXPECT_TRUE(at_start) << picture_mismatch(image, PICTURE_START) << " "
                          << save_image(image, "wayland-gpu-start");
    bool two_pixel = at_start && desktop_keys(desktop, "a") &&
                     wait_for_screen(desktop, 0, [](const Image &i) { return shows(i, TWO_PIXEL); },
                                     SUPPORT_TIMEOUT_MS, &image);
    EXPECT_TRUE(!at_start || two_pixel) << picture_mismatch(image, TWO_PIXEL) << " "
                                        << save_image(image, "wayland-gpu-two-pixel");
    quit(&program);
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaylandWithGpu,
    testing::Values(GpuCase{"SdlsChoice", {}},
                    GpuCase{"UsersSoftwareRenderer", {"SDL_RENDER_DRIVER=software"}}),
    case_name<GpuCase>);

// ---- ending on the compositor ----

// A connection made by the test and handed over, as a launcher does: libwayland
// takes it from WAYLAND_SOCKET once, and no WAYLAND_DISPLAY names the compositor.
int connect_to(const std::string &path)
{
    sockaddr_un name = {};
    name.sun_family = AF_UNIX;
    snprintf(name.sun_path, sizeof name.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);  // inherited by pixgrid
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&name), sizeof name) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

struct QuitCase {
    const char *name;
    bool handed_over;  // WAYLAND_SOCKET instead of WAYLAND_DISPLAY
    int signal;        // 0: the q key
};

void PrintTo(const QuitCase &c, std::ostream *out)
{
    *out << c.name;
}

class WaylandQuit : public Wayland, public testing::WithParamInterface<QuitCase> {};

// A quit that the compositor did not cause (a signal comes to SDL as a quit
// event, as a close request does) ends with status 0, however the
// connection was made. The picture first shows that it is the Wayland
// driver's: 1:1 at scale 2.
TEST_P(WaylandQuit, EndsWithStatus0)
{
    const QuitCase &c = GetParam();
    std::vector<std::string> env;
    int fd = -1;
    if (c.handed_over) {
        fd = connect_to(weston_socket_path(desktop.weston));
        ASSERT_GE(fd, 0) << "cannot connect to the compositor";
        env = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET=" + std::to_string(fd)};
    }
    RunningProgram program;
    bool running = start(&program, {}, env);
    if (fd >= 0)
        close(fd);
    ASSERT_TRUE(running);
    Image image;
    bool shown = wait_for_screen(desktop, 0,
                                 [](const Image &i) { return shows(i, PICTURE_START); },
                                 SUPPORT_TIMEOUT_MS, &image);
    if (c.signal)
        kill(program.pid, c.signal);
    else
        // The first key may come before weston gives the new window the
        // keyboard, and then reaches no client at all.
        repeat_until_ended(program, [] { desktop_keys(desktop, "q"); }, SUPPORT_TIMEOUT_MS);
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(shown) << picture_mismatch(image, PICTURE_START) << " "
                       << save_image(image, std::string("wayland-quit-") + c.name);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WaylandQuit,
                         testing::Values(QuitCase{"Key", false, 0},
                                         QuitCase{"Terminated", false, SIGTERM},
                                         QuitCase{"KeyThroughWaylandSocket", true, 0},
                                         QuitCase{"TerminatedThroughWaylandSocket", true, SIGTERM},
                                         QuitCase{"HungUpThroughWaylandSocket", true, SIGHUP}),
                         case_name<QuitCase>);

// ---- losing the compositor ----

// How the connection is lost.
constexpr int LOSS_COMPOSITOR_ENDS = 0;  // the compositor ends by the case's signal
// pixgrid, stopped, is sent keys until the compositor drops it, then continued.
constexpr int LOSS_DROPPED_WHILE_STOPPED = 1;
// The compositor is stopped, then pixgrid asked to end with the case's signal.
constexpr int LOSS_STOPPED_THEN_SIGNAL = 2;

struct LossCase {
    const char *name;
    const char *scale;  // the output's, so that scale 1 is shown 1:1 too
    int how;    // a LOSS_ code
    int signal;
    std::vector<std::string> env;
    std::vector<const char *> messages;  // one of them, whichever comes
};

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

class LostCompositor : public testing::TestWithParam<LossCase> {};

// The compositor drops a client whose events it can no longer queue: the
// socket's buffer in the kernel and libwayland's own take some ten thousand
// key events, and these keys (no command) make four times as many. The
// compositor marks the client then and closes it at its next sign of life,
// after SIGCONT: a fresh connection would still work, as a close request's.
// How far behind the compositor is in taking the keys from X depends on the
// machine: a round after which pixgrid still runs was not yet a flood, and
// another follows.
constexpr int FLOOD_KEYS = 20000;
// The compositor has taken the last of them from X once it uses no CPU time
// for this many samples in a row, FLOOD_SAMPLE_MS apart.
constexpr int FLOOD_IDLE_SAMPLES = 3;
constexpr int FLOOD_SAMPLE_MS = 100;
constexpr int FLOOD_SETTLE_LIMIT_MS = 3 * SUPPORT_TIMEOUT_MS;
constexpr int FLOOD_ROUNDS = 4;
constexpr int FLOOD_END_MS = 2000;  // pixgrid, continued, sees the closed connection at once

// Waits until the compositor is idle (true), or the limit passes (false).
bool compositor_settles(const WestonDesktop &desktop)
{
    long long deadline = monotonic_ms() + FLOOD_SETTLE_LIMIT_MS;
    long long last = process_cpu_ticks(desktop.compositor.pid);
    for (int idle = 0; idle < FLOOD_IDLE_SAMPLES;) {
        if (monotonic_ms() >= deadline)
            return false;
        usleep(FLOOD_SAMPLE_MS * 1000);
        long long now = process_cpu_ticks(desktop.compositor.pid);
        idle = now == last ? idle + 1 : 0;
        last = now;
    }
    return true;
}

bool flood_while_stopped(WestonDesktop *desktop, RunningProgram *program)
{
    std::string keys(FLOOD_KEYS, 'z');
    for (int round = 0; round < FLOOD_ROUNDS; round++) {
        bool sent = kill(program->pid, SIGSTOP) == 0 && send_text(desktop->display, keys.c_str(), 0);
        compositor_settles(*desktop);
        kill(program->pid, SIGCONT);
        if (!sent)
            return false;
        long long deadline = monotonic_ms() + FLOOD_END_MS;
        while (program_running(*program) && monotonic_ms() < deadline)
            usleep(10000);
        if (!program_running(*program))
            return true;
    }
    return false;
}

// Ends the compositor's connection to the running pixgrid as the case says.
bool lose_connection(WestonDesktop *desktop, RunningProgram *program, const LossCase &c)
{
    switch (c.how) {
    case LOSS_DROPPED_WHILE_STOPPED:
        return flood_while_stopped(desktop, program);
    case LOSS_STOPPED_THEN_SIGNAL:
        return kill(desktop->compositor.pid, SIGSTOP) == 0 && kill(program->pid, c.signal) == 0;
    default:
        stop_program(&desktop->compositor, c.signal, SUPPORT_STOP_MS);
        return true;
    }
}

// SDL 2 reports the broken connection as a quit event, as it does a close
// request; pixgrid must still end with status 2 and say why, at once: also
// when only its own connection broke while another client's would work, and
// when the compositor is stopped. The full screen before is 1:1 at either
// scale.
TEST_P(LostCompositor, EndsWithStatus2)
{
    if (!linked_sdl_is_compat())
        GTEST_SKIP() << WAYLAND_CLASSIC;
    // Whether weston drops the flooded client is weston's to decide: in
    // whole-suite runs it sometimes keeps it, even once idle after the
    // flood, so the case would fail for weston's reason, not pixgrid's.
    if (GetParam().how == LOSS_DROPPED_WHILE_STOPPED && !getenv("PIXGRID_TEST_FLOOD"))
        GTEST_SKIP() << "weston does not always drop a flooded client; PIXGRID_TEST_FLOOD=1 runs it";
    Desktop desktop;
    ASSERT_TRUE(start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_WESTON, .scale = GetParam().scale}));
    RunningProgram program;
    std::vector<std::string> env = desktop_env(desktop);
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    bool started = start_program(&program, pixgrid_argv({}), env);
    Image image;
    bool shown = started && wait_for_screen(desktop, 0,
                                            [](const Image &i) { return shows(i, PICTURE_START); },
                                            SUPPORT_TIMEOUT_MS, &image);
    bool lost = shown && lose_connection(&desktop.weston, &program, GetParam());
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    if (GetParam().how == LOSS_STOPPED_THEN_SIGNAL)
        kill(desktop.weston.compositor.pid, SIGCONT);  // so that it can be stopped as usual
    stop_desktop(&desktop);
    ASSERT_TRUE(shown) << picture_mismatch(image, PICTURE_START) << " " << describe(result);
    ASSERT_TRUE(lost) << "the connection was not lost: " << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    bool said = false;
    for (const char *message : GetParam().messages)
        said = said || result.err.find(message) != std::string::npos;
    EXPECT_TRUE(said) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, LostCompositor,
                         testing::Values(LossCase{"EndedAtScale1", "1", LOSS_COMPOSITOR_ENDS,
                                                  SIGTERM, {}, {WAYLAND_LOST}},
                                         LossCase{"KilledAtScale2", "2", LOSS_COMPOSITOR_ENDS,
                                                  SIGKILL, {}, {WAYLAND_LOST}},
                                         // Xwayland goes with it: the X11 path.
                                         LossCase{"XwaylandEnded", "1", LOSS_COMPOSITOR_ENDS,
                                                  SIGTERM, {"SDL_VIDEODRIVER=x11"},
                                                  {X11_LOST, X11_ERROR}},
                                         // A fresh connection would still work here.
                                         LossCase{"DroppedWhileStopped", "1",
                                                  LOSS_DROPPED_WHILE_STOPPED, 0, {}, {WAYLAND_LOST}},
                                         LossCase{"StoppedThenTerminated", "1",
                                                  LOSS_STOPPED_THEN_SIGNAL, SIGTERM, {},
                                                  {WAYLAND_SILENT}}),
                         case_name<LossCase>);

}  // namespace
