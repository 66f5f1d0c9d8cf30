// Which SDL 2 video driver pixgrid asks sdl12-compat for and which size a
// full screen without -x and -y opens: the decisions in-process, then the
// real program on an Xvfb whose desktop runs below its largest mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "main.h"
#include "pattern_model.h"
#include "test_support.h"

namespace {

// ---- the decisions ----

struct DriverCase {
    const char *name;
    bool compat;
    bool user_chose_driver;
    bool compositor;
    const char *driver;  // null: SDL_VIDEODRIVER left alone
};

void PrintTo(const DriverCase &c, std::ostream *out)
{
    *out << c.name;
}

class DriverChoice : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverChoice, WaylandOnlyWhereItApplies)
{
    const DriverCase &c = GetParam();
    const char *driver = preferred_video_driver(c.compat, c.user_chose_driver, c.compositor);
    EXPECT_STREQ(driver, c.driver);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverChoice,
    testing::Values(
        DriverCase{"CompatUnderCompositor", true, false, true, "wayland,x11"},
        DriverCase{"CompatWithoutCompositor", true, false, false, nullptr},
        // The user's SDL_VIDEODRIVER wins, whatever it says.
        DriverCase{"CompatUsersDriver", true, true, true, nullptr},
        // Classic SDL knows no Wayland driver and would fail on the name.
        DriverCase{"ClassicUnderCompositor", false, false, true, nullptr},
        DriverCase{"ClassicUsersDriver", false, true, true, nullptr}),
    [](const testing::TestParamInfo<DriverCase> &param) { return std::string(param.param.name); });

// A seat keyboard without a keymap crashes SDL 2's Wayland driver: pixgrid's
// own choice becomes X11 then; where it left the driver alone (the user's
// choice, classic SDL, no compositor) it still does.
TEST(KeyboardSafeDriver, XwaylandOnlyInPlaceOfPixgridsOwnChoice)
{
    EXPECT_STREQ(keyboard_safe_driver("wayland,x11", false), "wayland,x11");
    EXPECT_STREQ(keyboard_safe_driver("wayland,x11", true), "x11");
    EXPECT_EQ(keyboard_safe_driver(nullptr, true), nullptr);
    EXPECT_EQ(keyboard_safe_driver(nullptr, false), nullptr);
}

// The compositor's socket in a runtime folder of the test's own.
class CompositorPresent : public testing::Test {
protected:
    std::string folder = "/tmp/pixgrid-runtime-XXXXXX";

    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
    }
    void TearDown() override
    {
        unlink((folder + "/wayland-0").c_str());
        rmdir(folder.c_str());
    }
};

TEST_F(CompositorPresent, NamedOrAtTheDefaultSocket)
{
    EXPECT_TRUE(compositor_present("wayland-1", nullptr));
    EXPECT_TRUE(compositor_present("wayland-1", folder.c_str()));
    EXPECT_FALSE(compositor_present(nullptr, folder.c_str()));
    EXPECT_FALSE(compositor_present("", folder.c_str()));
    EXPECT_FALSE(compositor_present(nullptr, nullptr));
    EXPECT_FALSE(compositor_present(nullptr, ""));
    FILE *socket = fopen((folder + "/wayland-0").c_str(), "w");  // any file stands for it
    ASSERT_NE(socket, nullptr);
    fclose(socket);
    EXPECT_TRUE(compositor_present(nullptr, folder.c_str()));
    EXPECT_TRUE(compositor_present("", folder.c_str()));
}

struct SizeCase {
    const char *name;
    bool compat;
    const char *driver;
    int width;  // as -x and -y left them: negative for none
    int height;
    bool desktop;
};

void PrintTo(const SizeCase &c, std::ostream *out)
{
    *out << c.name;
}

class DesktopSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DesktopSize, OnlyWithoutASizeOnCompat)
{
    const SizeCase &c = GetParam();
    EXPECT_EQ(wants_desktop_size(c.compat, c.driver, c.width, c.height), c.desktop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopSize,
    testing::Values(SizeCase{"CompatX11", true, "x11", -1, -1, true},
                    SizeCase{"CompatX11AnyNegative", true, "x11", -5, -2, true},
                    // -x or -y alone already asks for a size: the mode rule stands.
                    SizeCase{"CompatX11Width", true, "x11", 1024, -1, false},
                    SizeCase{"CompatX11Height", true, "x11", -1, 768, false},
                    // Wayland reports scaled units; its largest mode is the output's.
                    SizeCase{"CompatWayland", true, "wayland", -1, -1, false},
                    // No screen to match: the documented rule, testable on made-up lists.
                    SizeCase{"CompatDummy", true, "dummy", -1, -1, false},
                    SizeCase{"CompatNoDriver", true, nullptr, -1, -1, false},
                    // Classic SDL switches the mode, so the largest is shown 1:1.
                    SizeCase{"ClassicX11", false, "x11", -1, -1, false}),
    [](const testing::TestParamInfo<SizeCase> &param) { return std::string(param.param.name); });

// ---- the real program on X ----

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
        XCloseDisplay(display);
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
