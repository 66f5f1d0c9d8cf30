// The platform's rules on fixed records: the settings made before SDL_Init
// (and that a user's own values stay), the SDL_VIDEODRIVER among them, the
// refused fallback drivers, the desktop's size for full screen, and where
// a compositor is looked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "case_name.h"
#include "platform.h"
#include "test_support.h"

namespace {

Platform platform_of(bool compat, bool user_chose_driver, bool compositor, bool gpu,
                     const char *driver = "")
{
    Platform platform = {};  // facts that a case does not name stay false or ""
    platform.compat = compat;
    platform.user_chose_driver = user_chose_driver;
    platform.compositor = compositor;
    platform.gpu = gpu;
    snprintf(platform.driver, sizeof platform.driver, "%s", driver);
    return platform;
}

// The settings as "NAME=value" words in the order they are made.
std::string settings_text(const SdlSettings &settings)
{
    std::string text;
    for (int i = 0; i < settings.count; i++) {
        if (i)
            text += ' ';
        text += std::string(settings.settings[i].name) + "=" + settings.settings[i].value;
    }
    return text;
}

// ---- the settings made before SDL_Init ----

struct SettingsCase {
    const char *name;
    bool compat;
    bool user_chose_driver;
    bool compositor;
    bool gpu;
    const char *settings;
};

class Settings : public testing::TestWithParam<SettingsCase> {};

TEST_P(Settings, OneTableWithItsConditions)
{
    const SettingsCase &c = GetParam();
    Platform platform = platform_of(c.compat, c.user_chose_driver, c.compositor, c.gpu);
    EXPECT_EQ(settings_text(sdl_settings(&platform)), c.settings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settings,
    testing::Values(
        // Classic SDL: the scaling method costs nothing; the text art is kept silent.
        SettingsCase{"Classic", false, false, false, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null"},
        SettingsCase{"ClassicUnderCompositor", false, false, true, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null"},
        SettingsCase{"ClassicUsersDriver", false, true, false, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest"},
        // sdl12-compat without a GPU: SDL 2's software renderer, straight to the window.
        SettingsCase{"Compat", true, false, false, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null "
                     "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"},
        SettingsCase{"CompatUnderCompositor", true, false, true, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null "
                     "SDL_VIDEODRIVER=wayland,x11 SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1 "
                     "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"},
        // With a GPU device SDL's own display path stands.
        SettingsCase{"CompatUnderCompositorWithGpu", true, false, true, true,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null "
                     "SDL_VIDEODRIVER=wayland,x11 SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1"},
        // The user's driver is kept; libdecor still serves a Wayland one.
        SettingsCase{"CompatUsersDriver", true, true, true, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1 "
                     "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0"},
        SettingsCase{"CompatUsersDriverWithGpu", true, true, true, true,
                     "SDL12COMPAT_SCALE_METHOD=nearest SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1"}),
    case_name<SettingsCase>);

struct DriverCase {
    const char *name;
    bool compat;
    bool user_chose_driver;
    bool compositor;
    const char *driver;  // null: SDL_VIDEODRIVER left alone
};

class DriverChoice : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverChoice, WaylandOnlyWhereItApplies)
{
    const DriverCase &c = GetParam();
    Platform platform = platform_of(c.compat, c.user_chose_driver, c.compositor, false);
    SdlSettings settings = sdl_settings(&platform);
    EXPECT_STREQ(setting_value(&settings, "SDL_VIDEODRIVER"), c.driver);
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
    case_name<DriverCase>);

// A seat keyboard without a keymap crashes SDL 2's Wayland driver: pixgrid's
// own choice is then X11 alone. (read_platform asks only where pixgrid would
// choose, so the other records never say it.)
TEST(DriverChoice, XwaylandWhereTheKeymapIsMissing)
{
    Platform platform = platform_of(true, false, true, false);
    platform.keymap_missing = true;
    SdlSettings settings = sdl_settings(&platform);
    EXPECT_STREQ(setting_value(&settings, "SDL_VIDEODRIVER"), "x11");
    platform.keymap_missing = false;
    settings = sdl_settings(&platform);
    EXPECT_STREQ(setting_value(&settings, "SDL_VIDEODRIVER"), "wayland,x11");
}

// A value the user set before pixgrid started is never replaced; the others
// are made all the same.
TEST(ApplySettings, KeepsTheUsersOwnValues)
{
    ASSERT_EQ(setenv("SDL_RENDER_DRIVER", "opengl", 1), 0);
    ASSERT_EQ(unsetenv("SDL_FRAMEBUFFER_ACCELERATION"), 0);
    Platform platform = platform_of(true, true, false, false);
    apply_sdl_settings(&platform);
    EXPECT_STREQ(getenv("SDL_RENDER_DRIVER"), "opengl");
    EXPECT_STREQ(getenv("SDL_FRAMEBUFFER_ACCELERATION"), "0");
}

// ---- the driver SDL picked ----

struct RefusalCase {
    const char *name;
    const char *driver;
    bool user_chose_driver;
    const char *kind;  // null: the driver is used
};

class RefusedDriver : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedDriver, FallbacksOnlyWhenTheUserNamesThem)
{
    const RefusalCase &c = GetParam();
    Platform platform = platform_of(true, c.user_chose_driver, false, false, c.driver);
    EXPECT_STREQ(refused_driver_kind(&platform), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDriver,
    testing::Values(RefusalCase{"Caca", "caca", false, "text-mode"},
                    RefusalCase{"Aalib", "aalib", false, "text-mode"},
                    RefusalCase{"Offscreen", "offscreen", false, "off-screen"},
                    RefusalCase{"UsersCaca", "caca", true, nullptr},
                    RefusalCase{"UsersOffscreen", "offscreen", true, nullptr},
                    RefusalCase{"X11", "x11", false, nullptr},
                    RefusalCase{"Wayland", "wayland", false, nullptr},
                    RefusalCase{"Dummy", "dummy", false, nullptr}),
    case_name<RefusalCase>);

// ---- the full-screen size ----

struct SizeCase {
    const char *name;
    bool compat;
    const char *driver;
    int width;  // as -x and -y left them: negative for none
    int height;
    bool desktop;
};

class DesktopSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DesktopSize, OnlyWithoutASizeOnCompat)
{
    const SizeCase &c = GetParam();
    Platform platform = platform_of(c.compat, false, false, false, c.driver);
    EXPECT_EQ(wants_desktop_size(&platform, c.width, c.height), c.desktop);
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
                    SizeCase{"CompatNoDriver", true, "", -1, -1, false},
                    // Classic SDL switches the mode, so the largest is shown 1:1.
                    SizeCase{"ClassicX11", false, "x11", -1, -1, false}),
    case_name<SizeCase>);

// ---- the version rule ----

struct VersionCase {
    const char *name;
    SDL_version version;
    bool compat;
};

class VersionRule : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, CompatFromOnePointTwoPointFifty)
{
    const VersionCase &c = GetParam();
    EXPECT_EQ(sdl_version_is_compat(&c.version), c.compat);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRule,
    testing::Values(VersionCase{"Classic", {1, 2, 15}, false},
                    VersionCase{"FirstCompat", {1, 2, 50}, true},
                    VersionCase{"Compat", {1, 2, 60}, true},
                    VersionCase{"SdlTwo", {2, 0, 50}, false},
                    VersionCase{"OnePointThree", {1, 3, 60}, false}),
    case_name<VersionCase>);

// ---- where a compositor is ----

// The compositor's socket in a runtime folder of the test's own.
class CompositorPresent : public testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        folder = scratch_folder("runtime");
        ASSERT_NE(folder, "");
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

}  // namespace
