// Which note, if any, a run gets: the rules on fixed platform records, sizes
// and output scales, as the desktops measured them (weston, KDE by default
// and sway scale Xwayland; GNOME's physical layout does not; a fractional
// scale shows only in the output's size in the compositor's units). And the
// window scaling that makes a window 1:1, and the notes' sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "case_name.h"
#include "scaling.h"

namespace {

struct Output {
    int width, height, scale, logical_width, logical_height;
};

const Output FHD_1 = {1920, 1080, 1, 1920, 1080};
const Output FHD_2 = {1920, 1080, 2, 960, 540};
const Output FHD_3 = {1920, 1080, 3, 640, 360};
const Output FHD_1_5 = {1920, 1080, 2, 1280, 720};  // wl_output.scale rounds 1.5 up
const Output FHD_2_OLD = {1920, 1080, 2, 0, 0};     // no xdg-output: wl_output.scale alone
// GNOME lays its monitors out in physical pixels: xdg-output gives the mode.
const Output FHD_2_PHYSICAL = {1920, 1080, 2, 1920, 1080};
const Output UHD_2 = {3840, 2160, 2, 1920, 1080};

struct Setup {
    bool compat;
    const char *driver;
    bool compositor;
    std::vector<Output> outputs;
    int x_screen_width = 0;
    int x_screen_height = 0;
    const char *user_scaling = nullptr;  // SDL12COMPAT_WINDOW_SCALING, null where unset
};

Platform platform_of(const Setup &setup)
{
    Platform platform = {};
    platform.compat = setup.compat;
    platform.compositor = setup.compositor;
    set_video_driver(&platform, setup.driver);
    for (const Output &o : setup.outputs)
        platform.outputs[platform.output_count++] = {o.width, o.height, o.scale, o.logical_width,
                                                     o.logical_height};
    platform.x_screen_width = setup.x_screen_width;
    platform.x_screen_height = setup.x_screen_height;
    if (setup.user_scaling) {
        platform.user_window_scaling_set = true;
        platform.user_window_scaling = atof(setup.user_scaling);
    }
    return platform;
}

// ---- which note ----

struct NoteCase {
    const char *name;
    Setup setup;
    ShownScreen shown;
    int kind;
    int shown_width = 0;  // what the note says the picture covers
    int shown_height = 0;
};

void PrintTo(const NoteCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr ShownScreen FULL_FHD = {true, 1920, 1080, 1920, 1080};
constexpr ShownScreen FULL_1600 = {true, 1600, 1200, 1920, 1080};
constexpr ShownScreen WINDOW = {false, 620, 460, 0, 0};

const Setup COMPAT_X11 = {true, "x11", false, {}};
const Setup CLASSIC_XWAYLAND_1 = {false, "x11", true, {FHD_1}, 1920, 1080};
const Setup CLASSIC_XWAYLAND_2 = {false, "x11", true, {FHD_2}, 960, 540};

class Notes : public testing::TestWithParam<NoteCase> {};

TEST_P(Notes, WhichNote)
{
    const NoteCase &c = GetParam();
    Platform platform = platform_of(c.setup);
    ScalingNote note = scaling_note(&platform, &c.shown);
    EXPECT_EQ(note.kind, c.kind);
    if (c.kind != SCALING_NONE) {
        EXPECT_EQ(note.shown_width, c.shown_width);
        EXPECT_EQ(note.shown_height, c.shown_height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Notes,
    testing::Values(
        // sdl12-compat never changes the mode: any other size is scaled.
        NoteCase{"CompatAtDesktopSize", COMPAT_X11, FULL_FHD, SCALING_NONE},
        NoteCase{"CompatOtherSize", COMPAT_X11, FULL_1600, SCALING_MODE, 1920, 1080},
        NoteCase{"CompatSmallerSize", COMPAT_X11, {true, 640, 480, 1920, 1080}, SCALING_MODE, 1920,
                 1080},
        NoteCase{"CompatDesktopUnknown", {true, "dummy", false, {}}, {true, 1600, 1200, 0, 0},
                 SCALING_NONE},
        // Classic SDL sets the mode it opens on X11.
        NoteCase{"ClassicOtherModeOnX11", {false, "x11", false, {}}, FULL_1600, SCALING_NONE},
        // SDL 2's Wayland driver: the desktop's size is exact at any scale.
        NoteCase{"CompatWaylandAtDesktopSize", {true, "wayland", true, {FHD_2}}, FULL_FHD,
                 SCALING_NONE},
        NoteCase{"CompatWaylandOtherSize", {true, "wayland", true, {FHD_2}},
                 {true, 1280, 720, 1920, 1080}, SCALING_MODE, 1920, 1080},
        // The framebuffer console keeps its size.
        NoteCase{"FbconSmallerMode", {false, "fbcon", false, {}}, {true, 800, 600, 1280, 800},
                 SCALING_CORNER, 1280, 800},
        NoteCase{"FbconOwnSize", {false, "fbcon", false, {}}, {true, 1280, 800, 1280, 800},
                 SCALING_NONE},
        // Xwayland: its screen against the outputs' modes.
        NoteCase{"XwaylandScale1", CLASSIC_XWAYLAND_1, FULL_FHD, SCALING_NONE},
        NoteCase{"XwaylandScale2", CLASSIC_XWAYLAND_2, {true, 960, 540, 960, 540},
                 SCALING_XWAYLAND, 1920, 1080},
        NoteCase{"XwaylandScale2Window", CLASSIC_XWAYLAND_2, WINDOW, SCALING_XWAYLAND, 1920, 1080},
        NoteCase{"XwaylandScale2CompatX11", {true, "x11", true, {FHD_2}, 960, 540},
                 {true, 960, 540, 960, 540}, SCALING_XWAYLAND, 1920, 1080},
        // GNOME's physical layout, KDE letting X programs scale themselves.
        NoteCase{"XwaylandPhysicalLayout", {false, "x11", true, {FHD_2}, 1920, 1080}, FULL_FHD,
                 SCALING_NONE},
        NoteCase{"XwaylandFractional", {false, "x11", true, {FHD_1_5}, 1280, 720},
                 {true, 1280, 720, 1280, 720}, SCALING_XWAYLAND, 1920, 1080},
        NoteCase{"XwaylandTwoOutputsPhysical", {false, "x11", true, {UHD_2, FHD_1}, 5760, 2160},
                 {true, 5760, 2160, 5760, 2160}, SCALING_NONE},
        NoteCase{"XwaylandTwoOutputsScaled", {false, "x11", true, {UHD_2, FHD_1}, 3840, 1080},
                 {true, 3840, 1080, 3840, 1080}, SCALING_XWAYLAND, 3840, 2160},
        // No compositor: a plain X server, whatever it once listed.
        NoteCase{"PlainX11", {false, "x11", false, {FHD_2}, 960, 540}, {true, 960, 540, 960, 540},
                 SCALING_NONE},
        // sdl12-compat's window on Wayland.
        NoteCase{"WindowScale1", {true, "wayland", true, {FHD_1}}, WINDOW, SCALING_NONE},
        NoteCase{"WindowScale2", {true, "wayland", true, {FHD_2}}, WINDOW, SCALING_NONE},
        NoteCase{"WindowScale3", {true, "wayland", true, {FHD_3}}, WINDOW, SCALING_WINDOW_UNITS,
                 1860, 1380},
        NoteCase{"WindowScale3WholeUnits", {true, "wayland", true, {FHD_3}}, {false, 621, 462, 0, 0},
                 SCALING_NONE},
        NoteCase{"WindowScale2WithoutXdgOutput", {true, "wayland", true, {FHD_2_OLD}}, WINDOW,
                 SCALING_NONE},
        NoteCase{"WindowFractional", {true, "wayland", true, {FHD_1_5}}, WINDOW,
                 SCALING_FRACTIONAL, 930, 690},
        NoteCase{"WindowMixedScales", {true, "wayland", true, {FHD_1, FHD_2}}, WINDOW,
                 SCALING_MIXED, 0, 0},
        NoteCase{"WindowUsersScaling1", {true, "wayland", true, {FHD_2}, 0, 0, "1"}, WINDOW,
                 SCALING_USER_WINDOW, 1240, 920},
        NoteCase{"WindowUsersScalingHalf", {true, "wayland", true, {FHD_2}, 0, 0, "0.5"}, WINDOW,
                 SCALING_NONE},
        NoteCase{"WindowUsersScalingAtScale1", {true, "wayland", true, {FHD_1}, 0, 0, "2"}, WINDOW,
                 SCALING_USER_WINDOW, 1240, 920},
        NoteCase{"WindowOnX11", COMPAT_X11, WINDOW, SCALING_NONE},
        NoteCase{"WindowCompositorSilent", {true, "wayland", true, {}}, WINDOW, SCALING_NONE}),
    case_name<NoteCase>);

// ---- the window scaling pixgrid sets ----

struct DivisorCase {
    const char *name;
    Setup setup;
    int divisor;
    int width = 620;  // the window's
    int height = 460;
};

void PrintTo(const DivisorCase &c, std::ostream *out)
{
    *out << c.name;
}

class WindowScaling : public testing::TestWithParam<DivisorCase> {};

TEST_P(WindowScaling, OneOverTheWholeScale)
{
    Platform platform = platform_of(GetParam().setup);
    EXPECT_EQ(window_scale_divisor(&platform, GetParam().width, GetParam().height),
              GetParam().divisor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowScaling,
    testing::Values(DivisorCase{"Scale2", {true, "wayland", true, {FHD_2}}, 2},
                    // 1/3 of 620 x 460 is no whole number of units.
                    DivisorCase{"Scale3", {true, "wayland", true, {FHD_3}}, 0},
                    DivisorCase{"Scale3WholeUnits", {true, "wayland", true, {FHD_3}}, 3, 621, 462},
                    DivisorCase{"Scale2OddWidth", {true, "wayland", true, {FHD_2}}, 0, 621, 460},
                    DivisorCase{"TwoOutputsAt2", {true, "wayland", true, {FHD_2, UHD_2}}, 2},
                    DivisorCase{"Scale2WithoutXdgOutput", {true, "wayland", true, {FHD_2_OLD}}, 2},
                    DivisorCase{"Scale2PhysicalLayout", {true, "wayland", true, {FHD_2_PHYSICAL}}, 2},
                    // At 1 nothing changes.
                    DivisorCase{"Scale1", {true, "wayland", true, {FHD_1}}, 0},
                    // A note instead of a guess.
                    DivisorCase{"Fractional", {true, "wayland", true, {FHD_1_5}}, 0},
                    DivisorCase{"MixedScales", {true, "wayland", true, {FHD_1, FHD_2}}, 0},
                    // The user's value wins, whatever it is.
                    DivisorCase{"UsersOwn", {true, "wayland", true, {FHD_2}, 0, 0, "1"}, 0},
                    DivisorCase{"UsersEmpty", {true, "wayland", true, {FHD_2}, 0, 0, ""}, 0},
                    // Only sdl12-compat on SDL 2's Wayland driver reads it.
                    DivisorCase{"CompatOnXwayland", {true, "x11", true, {FHD_2}, 960, 540}, 0},
                    DivisorCase{"Classic", {false, "x11", true, {FHD_2}, 960, 540}, 0},
                    DivisorCase{"NoOutputs", {true, "wayland", true, {}}, 0}),
    case_name<DivisorCase>);

// ---- the notes' texts ----

struct TextCase {
    const char *name;
    ScalingNote note;
    std::vector<std::string> parts;  // what the line must name
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

class NoteText : public testing::TestWithParam<TextCase> {};

// One line of its own, no error, naming what was asked and what is seen.
TEST_P(NoteText, OneLineWithItsSizes)
{
    char text[512];
    format_scaling_note(&GetParam().note, text, sizeof text);
    std::string line = text;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.rfind("fatal error: ", 0), std::string::npos) << line;
    for (const std::string &part : GetParam().parts)
        EXPECT_NE(line.find(part), std::string::npos) << "no \"" << part << "\" in " << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteText,
    testing::Values(
        TextCase{"Mode",
                 {SCALING_MODE, 1600, 1200, 1920, 1080, 0, 0},
                 {"1600 x 1200", "1920 x 1080", "not one pixel wide"}},
        TextCase{"Corner", {SCALING_CORNER, 800, 600, 1280, 800, 0, 0}, {"800 x 600", "1280 x 800"}},
        TextCase{"Xwayland",
                 {SCALING_XWAYLAND, 960, 540, 1920, 1080, 2, 0},
                 {"960 x 540", "1920 x 1080", "by 2 ", "not one pixel wide"}},
        TextCase{"XwaylandFractional",
                 {SCALING_XWAYLAND, 1280, 720, 1920, 1080, 1.5, 0},
                 {"1280 x 720", "1920 x 1080", "by 1.5 "}},
        TextCase{"Fractional",
                 {SCALING_FRACTIONAL, 620, 460, 930, 690, 1.5, 0},
                 {"620 x 460", "930 x 690", "1.5", "not one pixel wide"}},
        TextCase{"Mixed", {SCALING_MIXED, 620, 460, 0, 0, 1, 2}, {"620 x 460", "1 and 2"}},
        TextCase{"WindowUnits",
                 {SCALING_WINDOW_UNITS, 620, 460, 1860, 1380, 3, 0},
                 {"620 x 460", "1860 x 1380", "-x 621 -y 462"}},
        TextCase{"UsersWindowScaling",
                 {SCALING_USER_WINDOW, 620, 460, 1240, 920, 2, 1},
                 {"SDL12COMPAT_WINDOW_SCALING=1 ", "620 x 460", "1240 x 920", "to 0.5"}}),
    case_name<TextCase>);

TEST(NoteText, NoneIsEmpty)
{
    ScalingNote none = {SCALING_NONE, 0, 0, 0, 0, 0, 0};
    char text[16] = "x";
    format_scaling_note(&none, text, sizeof text);
    EXPECT_STREQ(text, "");
}

// ---- where the desktop's size comes from ----

struct SourceCase {
    const char *name;
    bool compat;
    const char *driver;
    int source;
};

void PrintTo(const SourceCase &c, std::ostream *out)
{
    *out << c.name;
}

class DesktopSize : public testing::TestWithParam<SourceCase> {};

TEST_P(DesktopSize, FromTheDriverThatTellsIt)
{
    Platform platform = platform_of({GetParam().compat, GetParam().driver, false, {}});
    EXPECT_EQ(desktop_size_source(&platform), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopSize,
    testing::Values(SourceCase{"CompatX11", true, "x11", DESKTOP_SIZE_CURRENT},
                    SourceCase{"ClassicX11", false, "x11", DESKTOP_SIZE_CURRENT},
                    SourceCase{"CompatWayland", true, "wayland", DESKTOP_SIZE_LARGEST_MODE},
                    SourceCase{"ClassicFbcon", false, "fbcon", DESKTOP_SIZE_CURRENT},
                    // The console's mode, as the full-screen rule takes it too.
                    SourceCase{"CompatKmsdrm", true, "KMSDRM", DESKTOP_SIZE_CURRENT},
                    SourceCase{"Dummy", false, "dummy", DESKTOP_SIZE_UNKNOWN}),
    case_name<SourceCase>);

}  // namespace
