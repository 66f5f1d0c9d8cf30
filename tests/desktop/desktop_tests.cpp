// Which size a full screen without -x and -y opens: the real program on an
// Xvfb whose desktop runs below its largest mode (the rule itself is tested
// in-process in tests/platform).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern_model.h"
#include "test_support.h"

namespace {

constexpr int DESKTOP_LARGEST_WIDTH = 2560;
constexpr int DESKTOP_LARGEST_HEIGHT = 1440;
constexpr int DESKTOP_WIDTH = 1920;
constexpr int DESKTOP_HEIGHT = 1080;
const ScreenState START = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HINT};

bool run_xrandr(const XvfbServer &server, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"/usr/bin/xrandr"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProgramResult result = run_program(argv, xvfb_env(server), SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    return result.exited && result.exit_status == 0;
}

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
                                [](const Image &i) { return picture_mismatch(i, START).empty(); },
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
    EXPECT_TRUE(shown) << picture_mismatch(image, START) << " "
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
    [](const testing::TestParamInfo<X11Case> &param) { return std::string(param.param.name); });

}  // namespace
