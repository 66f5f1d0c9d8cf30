// pixgrid on a real Wayland desktop: weston inside Xvfb with Xwayland, at
// output scale 2 as on a 4K screen at 200 %, with both WAYLAND_DISPLAY and
// Xwayland's DISPLAY set as desktop sessions do. The physical pixels are
// read from the Xvfb's root and held against the picture model. Classic SDL
// has no Wayland driver: there these cases do not apply and are skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "case_name.h"
#include "pattern_model.h"
#include "platform.h"
#include "test_support.h"
#include "weston.h"

namespace {

constexpr int WAYLAND_SCALE = 2;
const ScreenState TWO_PIXEL = {PATTERN_VERTICAL, PICTURE_WHITE, 2, 0, 0, OVERLAY_NONE};
const char *const WAYLAND_LOST = "fatal error: lost the connection to the Wayland compositor\n";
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
    static WestonDesktop desktop;
    static bool started;

    static void SetUpTestSuite()
    {
        if (linked_sdl_is_compat())
            started = start_weston(&desktop, 1, WAYLAND_SCALE);
    }
    static void TearDownTestSuite()
    {
        stop_weston(&desktop);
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
        std::vector<std::string> full_env = weston_env(desktop);
        full_env.insert(full_env.end(), env.begin(), env.end());
        return start_program(program, pixgrid_argv(options), full_env) &&
               point_at_output(desktop, 0);
    }

    // Types "q" and expects the run to end with status 0.
    void quit(RunningProgram *program)
    {
        send_text(desktop.display, "q");
        ProgramResult result = wait_program(program, SUPPORT_TIMEOUT_MS);
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    }
};

WestonDesktop Wayland::desktop;
bool Wayland::started;

// With no SDL_VIDEODRIVER pixgrid takes SDL 2's Wayland driver, which draws
// the output's own pixels: 1:1 at scale 2, at start and for the hardest
// picture. Through Xwayland the compositor doubled and smoothed it.
TEST_F(Wayland, FullScreenIsOneToOne)
{
    RunningProgram program;
    ASSERT_TRUE(start(&program, {}, {}));
    WindowInfo output = weston_output(0);
    Image image;
    bool at_start = wait_for_image(desktop.display, output,
                                   [](const Image &i) { return shows(i, PICTURE_START); },
                                   SUPPORT_TIMEOUT_MS, &image);
    record_wrong("wayland_start", wrong_pixel_count(image, PICTURE_START));
    bool two_pixel = at_start && send_text(desktop.display, "a") &&
                     wait_for_image(desktop.display, output,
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
    bool shown = wait_for_image(desktop.display, weston_output(0), shows_red, SUPPORT_TIMEOUT_MS,
                                &image);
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
    bool shown =
        wait_for_image(desktop.display, weston_output(0), window_shown, SUPPORT_TIMEOUT_MS, &screen);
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
    bool shown = wait_for_image(desktop.display, weston_output(0),
                                [](const Image &i) { return shows(i, PICTURE_START); },
                                SUPPORT_TIMEOUT_MS, &image) &&
                 send_text(desktop.display, "a") &&
                 wait_for_image(desktop.display, weston_output(0),
                                [](const Image &i) { return shows(i, TWO_PIXEL); },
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

// ---- losing the compositor ----

struct LossCase {
    const char *name;
    int scale;   // the output's, so that scale 1 is shown 1:1 too
    int signal;  // what ends the compositor
    std::vector<std::string> env;
    std::vector<const char *> messages;  // one of them, whichever comes
};

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

class LostCompositor : public testing::TestWithParam<LossCase> {};

// SDL 2 reports the broken connection as a quit event, as it does a close
// request; pixgrid must still end with status 2 and say why, at once. The
// full screen before is 1:1 at either scale.
TEST_P(LostCompositor, EndsWithStatus2)
{
    if (!linked_sdl_is_compat())
        GTEST_SKIP() << WAYLAND_CLASSIC;
    WestonDesktop desktop;
    ASSERT_TRUE(start_weston(&desktop, 1, GetParam().scale));
    RunningProgram program;
    std::vector<std::string> env = weston_env(desktop);
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    bool started = start_program(&program, pixgrid_argv({}), env);
    Image image;
    bool shown = started && wait_for_image(desktop.display, weston_output(0),
                                           [](const Image &i) { return shows(i, PICTURE_START); },
                                           SUPPORT_TIMEOUT_MS, &image);
    if (shown)
        stop_program(&desktop.compositor, GetParam().signal, SUPPORT_STOP_MS);
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    stop_weston(&desktop);
    ASSERT_TRUE(shown) << picture_mismatch(image, PICTURE_START) << " " << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    bool said = false;
    for (const char *message : GetParam().messages)
        said = said || result.err.find(message) != std::string::npos;
    EXPECT_TRUE(said) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, LostCompositor,
                         testing::Values(LossCase{"EndedAtScale1", 1, SIGTERM, {}, {WAYLAND_LOST}},
                                         LossCase{"KilledAtScale2", 2, SIGKILL, {}, {WAYLAND_LOST}},
                                         // Xwayland goes with it: the X11 path.
                                         LossCase{"XwaylandEnded", 1, SIGTERM,
                                                  {"SDL_VIDEODRIVER=x11"}, {X11_LOST, X11_ERROR}}),
                         case_name<LossCase>);

}  // namespace
