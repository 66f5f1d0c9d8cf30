// Which size a full screen without -x and -y opens: the real program on an
// Xvfb whose desktop runs below its largest mode (the rule itself is tested
// in-process in tests/platform).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "desktop.h"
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
    Desktop desktop;
    RunningProgram program;
    bool started = start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_XVFB,
                                                       .width = DESKTOP_LARGEST_WIDTH,
                                                       .height = DESKTOP_LARGEST_HEIGHT});
    std::vector<std::string> env = desktop_env(desktop);
    env.insert(env.end(), c.env.begin(), c.env.end());
    started = started && set_desktop_below_largest(desktop.xvfb) &&
              start_program(&program, pixgrid_argv({}), env);
    WindowInfo info;
    Image image;
    bool found = started && find_window(desktop.display, "pixgrid", SUPPORT_TIMEOUT_MS, &info);
    bool shown = found && focus_window(desktop.display, info) &&
                 wait_for_image(desktop.display, info,
                                [](const Image &i) { return picture_mismatch(i, PICTURE_START).empty(); },
                                SUPPORT_TIMEOUT_MS, &image);
    if (found)
        desktop_keys(desktop, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    stop_desktop(&desktop);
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

}  // namespace
