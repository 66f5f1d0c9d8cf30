// The platform's rules on fixed records: the settings made before SDL_Init
// (and that a user's own values stay), the SDL_VIDEODRIVER among them, the
// refused fallback drivers, the desktop's size for full screen, the text
// console's fixed mode and what the "no display" message says of it, and
// where a compositor is looked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "answers.h"
#include "case_name.h"
#include "platform.h"
#include "test_support.h"

namespace {

// An X display is there unless a case says not (a text console).
Platform platform_of(bool compat, bool user_chose_driver, bool compositor, bool gpu,
                     const char *driver = "", bool x_display = true)
{
    Platform platform = {};  // facts that a case does not name stay false or ""
    platform.compat = compat;
    platform.user_chose_driver = user_chose_driver;
    platform.compositor = compositor;
    platform.gpu = gpu;
    platform.x_display = x_display;
    set_video_driver(&platform, driver);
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
    bool x_display = true;
    bool user_software = false;  // SDL_RENDER_DRIVER names the software renderer
};

class Settings : public testing::TestWithParam<SettingsCase> {};

TEST_P(Settings, OneTableWithItsConditions)
{
    const SettingsCase &c = GetParam();
    Platform platform =
        platform_of(c.compat, c.user_chose_driver, c.compositor, c.gpu, "", c.x_display);
    platform.user_chose_renderer = platform.user_software_renderer = c.user_software;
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
                     "SDL12COMPAT_SCALE_METHOD=nearest SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1"},
        // The user's software renderer with a GPU device: its framebuffer
        // unaccelerated, or at scale 2 it is drawn at half size and doubled;
        // without one the setting comes once.
        SettingsCase{"CompatUsersSoftwareRendererWithGpu", true, false, true, true,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null "
                     "SDL_VIDEODRIVER=wayland,x11 SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1 "
                     "SDL_FRAMEBUFFER_ACCELERATION=0",
                     true, true},
        SettingsCase{"CompatUsersSoftwareRenderer", true, false, true, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null "
                     "SDL_VIDEODRIVER=wayland,x11 SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1 "
                     "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0",
                     true, true},
        // A text console: KMS at once, and SDL's OpenGL renderer there with
        // a render node or without (the KMS driver has no window image).
        SettingsCase{"CompatConsole", true, false, false, true,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null SDL_VIDEODRIVER=KMSDRM",
                     false},
        SettingsCase{"CompatConsoleWithoutRenderNode", true, false, false, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null SDL_VIDEODRIVER=KMSDRM",
                     false},
        SettingsCase{"ClassicConsole", false, false, false, false,
                     "SDL12COMPAT_SCALE_METHOD=nearest CACA_DRIVER=null", false}),
    case_name<SettingsCase>);

// ---- what counts as a GPU ----

struct DriFolderCase {
    const char *name;
    std::vector<std::string> entries;  // "" for no folder at all
    bool gpu;
};

void PrintTo(const DriFolderCase &c, std::ostream *out)
{
    *out << c.name;
}

class DriFolder : public testing::TestWithParam<DriFolderCase> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

// A render node is a GPU that draws; a card node alone only scans out.
TEST_P(DriFolder, ARenderNodeIsAGpu)
{
    const DriFolderCase &c = GetParam();
    char scratch[] = "/tmp/pixgrid-dri-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    folder = scratch;
    std::filesystem::path dri = folder / "dri";
    for (const std::string &entry : c.entries) {
        if (entry.empty())
            continue;
        std::filesystem::create_directories(dri);
        std::ofstream(dri / entry).put('\n');
    }
    EXPECT_EQ(dri_folder_has_render_node(dri.c_str()), c.gpu);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriFolder,
    testing::Values(DriFolderCase{"NoFolder", {""}, false},
                    DriFolderCase{"ScanOutOnly", {"card0"}, false},
                    DriFolderCase{"ScanOutAndByPath", {"card0", "by-path"}, false},
                    DriFolderCase{"Gpu", {"card0", "renderD128"}, true},
                    DriFolderCase{"DisplayAndSeparateGpu", {"card0", "card1", "renderD128"}, true}),
    case_name<DriFolderCase>);

struct DriverCase {
    const char *name;
    bool compat;
    bool user_chose_driver;
    bool compositor;
    const char *driver;  // null: SDL_VIDEODRIVER left alone
    bool x_display = true;
};

class DriverChoice : public testing::TestWithParam<DriverCase> {};

TEST_P(DriverChoice, WaylandOrKmsOnlyWhereItApplies)
{
    const DriverCase &c = GetParam();
    Platform platform =
        platform_of(c.compat, c.user_chose_driver, c.compositor, false, "", c.x_display);
    SdlSettings settings = sdl_settings(&platform);
    EXPECT_STREQ(setting_value(&settings, "SDL_VIDEODRIVER"), c.driver);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverChoice,
    testing::Values(
        DriverCase{"CompatUnderCompositor", true, false, true, "wayland,x11"},
        DriverCase{"CompatCompositorWithoutX", true, false, true, "wayland,x11", false},
        DriverCase{"CompatWithoutCompositor", true, false, false, nullptr},
        // A text console: no compositor and no DISPLAY. SDL 2 would probe
        // Wayland first, and libwayland complains without XDG_RUNTIME_DIR.
        DriverCase{"CompatConsole", true, false, false, "KMSDRM", false},
        // The user's SDL_VIDEODRIVER wins, whatever it says.
        DriverCase{"CompatUsersDriver", true, true, true, nullptr},
        DriverCase{"CompatUsersDriverOnConsole", true, true, false, nullptr, false},
        // Classic SDL knows neither name and would fail on it.
        DriverCase{"ClassicUnderCompositor", false, false, true, nullptr},
        DriverCase{"ClassicConsole", false, false, false, nullptr, false},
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

// The compositor as pixgrid's own question found it, with or without an X
// server beside it: one that closes at once is left out, one that is silent
// ends the start (StartRefusal), so neither is named to SDL.
struct AnswerCase {
    const char *name;
    int compositor_answer;
    bool x_display;
    const char *driver;
};

class CompositorAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(CompositorAnswer, OnlyAnAnsweringCompositorIsTried)
{
    const AnswerCase &c = GetParam();
    Platform platform = platform_of(true, false, true, false);
    platform.compositor_answer = c.compositor_answer;
    platform.x_display = c.x_display;
    SdlSettings settings = sdl_settings(&platform);
    EXPECT_STREQ(setting_value(&settings, "SDL_VIDEODRIVER"), c.driver);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositorAnswer,
    testing::Values(AnswerCase{"Answers", ANSWER_YES, true, "wayland,x11"},
                    AnswerCase{"AnswersWithoutX", ANSWER_YES, false, "wayland,x11"},
                    AnswerCase{"ClosedBesideX", ANSWER_CLOSED, true, "x11"},
                    AnswerCase{"ClosedWithoutX", ANSWER_CLOSED, false, nullptr},
                    AnswerCase{"Silent", ANSWER_SILENT, true, nullptr}),
    case_name<AnswerCase>);

// What start-up would wait on for ever, or where SDL would crash: each
// server counts only where SDL would go to it.
struct StartCase {
    const char *name;
    bool compat;
    bool user_chose_driver;
    bool compositor;
    int compositor_answer;
    bool x_display;
    int x_answer;
    int bus_answer;
    int refusal;
    bool keymap_missing = false;
};

class StartRefusal : public testing::TestWithParam<StartCase> {};

TEST_P(StartRefusal, NamesWhatWouldHang)
{
    const StartCase &c = GetParam();
    Platform platform = platform_of(c.compat, c.user_chose_driver, c.compositor, false);
    platform.compositor_answer = c.compositor_answer;
    platform.x_display = c.x_display;
    platform.x_answer = c.x_answer;
    platform.bus_answer = c.bus_answer;
    platform.keymap_missing = c.keymap_missing;
    EXPECT_EQ(start_refusal(&platform), c.refusal);
}

constexpr int YES = ANSWER_YES;
constexpr int CLOSED = ANSWER_CLOSED;
constexpr int SILENT = ANSWER_SILENT;

INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefusal,
    testing::Values(
        StartCase{"AllAnswer", true, false, true, YES, true, YES, YES, PLATFORM_START_OK},
        StartCase{"NothingAtAll", true, false, false, YES, false, YES, YES, PLATFORM_START_OK},
        StartCase{"SilentX", false, false, false, YES, true, SILENT, YES,
                  PLATFORM_START_X_SILENT},
        StartCase{"SilentXOnCompat", true, false, false, YES, true, SILENT, YES,
                  PLATFORM_START_X_SILENT},
        // SDL 2 starts on the compositor and never asks X.
        StartCase{"SilentXBehindAnsweringCompositor", true, false, true, YES, true, SILENT, YES,
                  PLATFORM_START_OK},
        // Without a keymap SDL 2 is sent to Xwayland instead.
        StartCase{"SilentXBehindCompositorWithoutKeymap", true, false, true, YES, true, SILENT,
                  YES, PLATFORM_START_X_SILENT, true},
        // Classic SDL has no Wayland driver: X it is.
        StartCase{"SilentXOnClassicUnderCompositor", false, false, true, YES, true, SILENT, YES,
                  PLATFORM_START_X_SILENT},
        // The user's driver may be X11.
        StartCase{"SilentXWithUsersDriver", true, true, true, YES, true, SILENT, YES,
                  PLATFORM_START_X_SILENT},
        // An X server that refused is SDL's to report, as ever.
        StartCase{"ClosedX", false, false, false, YES, true, CLOSED, YES, PLATFORM_START_OK},
        StartCase{"SilentCompositor", true, false, true, SILENT, true, YES, YES,
                  PLATFORM_START_COMPOSITOR_SILENT},
        StartCase{"ClosedCompositorBesideX", true, false, true, CLOSED, true, YES, YES,
                  PLATFORM_START_OK},
        StartCase{"ClosedCompositorAlone", true, false, true, CLOSED, false, YES, YES,
                  PLATFORM_START_COMPOSITOR_CLOSED},
        StartCase{"SilentBus", true, false, false, YES, true, YES, SILENT,
                  PLATFORM_START_BUS_SILENT},
        // Classic SDL joins no bus.
        StartCase{"SilentBusOnClassic", false, false, false, YES, true, YES, SILENT,
                  PLATFORM_START_OK}),
    case_name<StartCase>);

// An empty variable is no value: SDL 2 takes an empty SDL_VIDEODRIVER for
// none, and so does pixgrid, for its own settings too.
TEST(ApplySettings, EmptyValuesCountAsUnset)
{
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "", 1), 0);
    ASSERT_EQ(setenv("SDL_RENDER_DRIVER", "", 1), 0);
    EXPECT_FALSE(read_platform().user_chose_driver);
    Platform platform = platform_of(true, false, false, false);
    apply_sdl_settings(&platform);
    EXPECT_EQ(getenv("SDL_VIDEODRIVER"), nullptr);
    EXPECT_STREQ(getenv("SDL_RENDER_DRIVER"), "software");
    unsetenv("SDL_RENDER_DRIVER");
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

// ---- the renderer asked for once the driver is known ----

struct RendererCase {
    const char *name;
    bool compat;
    bool gpu;
    bool user_chose_renderer;
    const char *driver;
    const char *renderer;  // null: the settings from before SDL_Init stand
    int named_head = -1;   // SDL_VIDEO_FULLSCREEN_DISPLAY, of two outputs
    bool mixed_scales = false;  // the second output at scale 2, the first at 1
};

void PrintTo(const RendererCase &c, std::ostream *out)
{
    *out << c.name;
}

class RendererChoice : public testing::TestWithParam<RendererCase> {};

TEST_P(RendererChoice, OpenGlEsOnWaylandWithoutAGpu)
{
    const RendererCase &c = GetParam();
    Platform platform = platform_of(c.compat, false, true, c.gpu, c.driver);
    platform.user_chose_renderer = c.user_chose_renderer;
    platform.named_head = c.named_head;
    platform.output_count = 2;
    platform.outputs[0] = {1920, 1080, 1, 1920, 1080, 0, 0, 0};
    platform.outputs[1] = {1920, 1080, c.mixed_scales ? 2 : 1, c.mixed_scales ? 960 : 1920,
                           c.mixed_scales ? 540 : 1080, 1920, 0, 0};
    EXPECT_STREQ(renderer_for_driver(&platform), c.renderer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererChoice,
    testing::Values(RendererCase{"CompatWayland", true, false, false, "wayland", "opengles2"},
                    // X11 keeps the software renderer that the window surface needs.
                    RendererCase{"CompatX11", true, false, false, "x11", nullptr},
                    RendererCase{"CompatWaylandGpu", true, true, false, "wayland", nullptr},
                    RendererCase{"CompatWaylandUsersRenderer", true, false, true, "wayland",
                                 nullptr},
                    RendererCase{"ClassicX11", false, false, false, "x11", nullptr},
                    // Only the software renderer's full screen goes on another output.
                    RendererCase{"CompatWaylandSecondOutput", true, false, false, "wayland",
                                 "software", 1},
                    RendererCase{"CompatWaylandSecondOutputGpu", true, true, false, "wayland",
                                 "software", 1},
                    RendererCase{"CompatWaylandFirstOutput", true, false, false, "wayland",
                                 "opengles2", 0},
                    RendererCase{"CompatWaylandNoSuchOutput", true, false, false, "wayland",
                                 "opengles2", 2},
                    RendererCase{"CompatWaylandSecondOutputUsersRenderer", true, false, true,
                                 "wayland", nullptr, 1},
                    RendererCase{"CompatX11SecondOutput", true, false, false, "x11", nullptr, 1},
                    // At mixed scales only the software renderer's full screen stays.
                    RendererCase{"CompatWaylandMixedScales", true, false, false, "wayland",
                                 "software", -1, true},
                    RendererCase{"CompatWaylandMixedScalesGpu", true, true, false, "wayland",
                                 "software", -1, true},
                    RendererCase{"CompatWaylandMixedScalesUsersRenderer", true, false, true,
                                 "wayland", nullptr, -1, true}),
    case_name<RendererCase>);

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

TEST_P(DesktopSize, OnlyWithoutASizeWhereTheModeStays)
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
                    // The console's current mode, in SDL 2's spelling or any other.
                    SizeCase{"CompatKms", true, "KMSDRM", -1, -1, true},
                    SizeCase{"CompatKmsLowerCase", true, "kmsdrm", -1, -1, true},
                    SizeCase{"CompatKmsWidth", true, "KMSDRM", 1280, -1, false},
                    // Classic SDL switches modes within the X screen only.
                    SizeCase{"ClassicX11", false, "x11", -1, -1, true},
                    SizeCase{"ClassicX11Width", false, "x11", 1024, -1, false},
                    // Classic's framebuffer keeps its own rule (mode_is_fixed).
                    SizeCase{"ClassicFbcon", false, "fbcon", -1, -1, false}),
    case_name<SizeCase>);

TEST(FixedMode, OnlyClassicsFramebufferConsole)
{
    Platform classic_fbcon = platform_of(false, false, false, false, "fbcon", false);
    EXPECT_TRUE(mode_is_fixed(&classic_fbcon));
    // SDL 2's KMS driver scales instead; X11 switches modes.
    Platform compat_kms = platform_of(true, false, false, true, "KMSDRM", false);
    EXPECT_FALSE(mode_is_fixed(&compat_kms));
    Platform classic_x11 = platform_of(false, false, false, false, "x11");
    EXPECT_FALSE(mode_is_fixed(&classic_x11));
    Platform not_up = platform_of(false, false, false, false, "", false);
    EXPECT_FALSE(mode_is_fixed(&not_up));
}

// ---- what the "no display" message says of the console ----

struct HintCase {
    const char *name;
    bool compat;
    bool x_display;
    bool compositor;
    int device;
    const char *hint;  // null: nothing added
};

class ConsoleHint : public testing::TestWithParam<HintCase> {};

TEST_P(ConsoleHint, NamesWhatIsMissing)
{
    const HintCase &c = GetParam();
    Platform platform = platform_of(c.compat, false, c.compositor, false, "", c.x_display);
    platform.console_device = c.device;
    EXPECT_STREQ(console_hint(&platform), c.hint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleHint,
    testing::Values(
        HintCase{"ClassicNoFramebuffer", false, false, false, PLATFORM_CONSOLE_MISSING,
                 "no X or Wayland display, and no /dev/fb0 for the console"},
        HintCase{"ClassicFramebufferDenied", false, false, false, PLATFORM_CONSOLE_DENIED,
                 "no X or Wayland display, and no access to /dev/fb0 for the console (the "
                 "video group, or root)"},
        HintCase{"CompatNoKms", true, false, false, PLATFORM_CONSOLE_MISSING,
                 "no X or Wayland display, and no /dev/dri for the console"},
        HintCase{"CompatKmsDenied", true, false, false, PLATFORM_CONSOLE_DENIED,
                 "no X or Wayland display, and no access to /dev/dri for the console (the "
                 "video and input groups, or root)"},
        // A usable device failed for another reason: SDL's own words say it.
        HintCase{"ClassicUsable", false, false, false, PLATFORM_CONSOLE_USABLE, nullptr},
        HintCase{"CompatUsable", true, false, false, PLATFORM_CONSOLE_USABLE, nullptr},
        // With a display named, the display is what failed.
        HintCase{"ClassicOnX", false, true, false, PLATFORM_CONSOLE_MISSING, nullptr},
        HintCase{"CompatUnderCompositor", true, false, true, PLATFORM_CONSOLE_MISSING, nullptr}),
    case_name<HintCase>);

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
