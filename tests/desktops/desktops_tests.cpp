// pixgrid on the desktops people run, started for real with a fresh
// compositor per case, each with Xwayland: sway (tiling) and cage (a kiosk)
// on wlroots' headless backend, KDE Plasma's kwin_wayland nested in Xvfb,
// and GNOME's shell headless. Each case reads the output's physical pixels
// back and holds them against the picture model, at start and after "a"
// (white lines two pixels apart, the hardest picture to scale), then quits
// with "q" and expects status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "pattern_model.h"
#include "platform.h"
#include "case_name.h"
#include "desktop.h"
#include "test_support.h"

namespace {

const ScreenState START = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HINT};
const ScreenState TWO_PIXEL = {PATTERN_VERTICAL, PICTURE_WHITE, 2, 0, 0, OVERLAY_NONE};
constexpr int DESKTOP_WINDOW_WIDTH = 620;  // pixgrid's window without -x and -y
constexpr int DESKTOP_WINDOW_HEIGHT = 460;

// KDE's setting for X programs that scale themselves ([Xwayland] Scale in
// kwinrc): Xwayland's screen then has the output's physical size, and X
// programs are 1:1. Without it kwin_wayland runs as it comes.
const char *const KDE_X_SCALING_RC = "[Xwayland]\nScale=2\n";

constexpr int BUILD_ANY = 0;
constexpr int BUILD_CLASSIC = 1;
constexpr int BUILD_COMPAT = 2;

// How a program reaches the screen: SDL 2's Wayland driver (sdl12-compat
// only, the driver pixgrid picks there), or X11 through Xwayland.
constexpr int PATH_WAYLAND = 0;
constexpr int PATH_XWAYLAND = 1;

// cage gives an X window the whole output: sdl12-compat scales the frame
// up to it, and classic SDL draws it in the corner of the larger window,
// with the compositor's resize before or after its first frame. Nothing
// tells pixgrid of it yet, so no note can say so.
const char *const WAITS_CAGE_X_WINDOW = "cage resizes an X window to the output: no note knows it";

struct DesktopCase {
    const char *name;
    int desktop;  // a DESKTOP_ code: sway at output scale 1, 2 or 1.5, cage, KDE, GNOME
    const char *scale;
    int build;
    int path;
    bool window;
    // Empty: the frame must be exact and standard error empty. Otherwise
    // only scaling can show it, and the note must name these sizes.
    std::vector<std::string> note;
    const char *waits_for = nullptr;  // a reason to skip the case
    const char *kwinrc = "";
    // sway: the output turned this way ("90", "270") rather than the rig's 180.
    const char *transform = "";
};

void PrintTo(const DesktopCase &c, std::ostream *out)
{
    *out << c.name;
}

bool build_applies(int build)
{
    return build == BUILD_ANY || (build == BUILD_COMPAT) == linked_sdl_is_compat();
}

std::vector<std::string> path_env(int path)
{
    if (path == PATH_XWAYLAND && linked_sdl_is_compat())
        return {"SDL_VIDEODRIVER=x11"};
    return {};
}

bool shows(const Image &image, const ScreenState &state)
{
    return !image.pixels.empty() && picture_mismatch(image, state).empty();
}

// Some strong red on the screen: a frame came, however it was scaled.
bool shows_red(const Image &image)
{
    long red = 0;
    for (const Rgb &pixel : image.pixels)
        red += pixel.r > 200 && pixel.g < 60 && pixel.b < 60;
    return red > 1000;
}

// A window's top-left pixel is its first red one, row by row: the
// crosshatch starts with lines along its top and left edges.
bool find_origin(const Image &image, int *x, int *y)
{
    for (*y = 0; *y < image.height; (*y)++)
        for (*x = 0; *x < image.width; (*x)++)
            if (pixel_at(image, *x, *y) == PICTURE_RED)
                return true;
    return false;
}

// The picture that pixgrid draws: the whole output full screen, a window's
// 620 x 460 pixels from the origin found at start.
struct Frame {
    bool window = false;
    int x = -1;
    int y = -1;
};

Image frame_part(const Image &output, Frame *frame)
{
    if (!frame->window)
        return output;
    int x = 0;
    int y = 0;
    if (frame->x < 0 && find_origin(output, &x, &y)) {
        frame->x = x;
        frame->y = y;
    }
    if (frame->x < 0)
        return Image{};
    if (frame->x + DESKTOP_WINDOW_WIDTH > output.width ||
        frame->y + DESKTOP_WINDOW_HEIGHT > output.height)
        return Image{};
    return crop_image(output, frame->x, frame->y, DESKTOP_WINDOW_WIDTH, DESKTOP_WINDOW_HEIGHT);
}

// The state's frame on the output. A window's place is found afresh on
// each picture until the start frame shows there (a compositor may show
// SDL's first frame elsewhere for a moment, or the old one after a move),
// and kept from then on: the later frames have no red to find it by.
bool shows_frame(const Image &output, Frame *frame, const ScreenState &state)
{
    Frame found = *frame;
    if (frame->window && state.spacing == START.spacing && state.pattern == START.pattern)
        found = Frame{true, -1, -1};
    bool exact = shows(frame_part(output, &found), state);
    if (exact || frame->x < 0)
        *frame = found;
    return exact;
}

std::string failure(const Image &output, Frame *frame, const ScreenState &state,
                    const std::string &name)
{
    Image part = frame_part(output, frame);
    std::string where = frame->window ? "window at " + std::to_string(frame->x) + ", " +
                                            std::to_string(frame->y) + "; "
                                      : "";
    return where + (part.pixels.empty() ? "no frame found" : picture_mismatch(part, state)) +
           " " + save_image(output, name);
}

class Desktops : public testing::TestWithParam<DesktopCase> {
protected:
    Desktop desktop;
    RunningProgram program;

    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        stop_desktop(&desktop);
    }

    bool wait_for(const std::function<bool(const Image &)> &shown, Image *last)
    {
        return wait_for_screen(desktop, 0, shown, SUPPORT_TIMEOUT_MS, last);
    }
};

TEST_P(Desktops, StartAndTwoPixelFrames)
{
    const DesktopCase &c = GetParam();
    if (!build_applies(c.build))
        GTEST_SKIP() << "for the other SDL build";
    if (c.waits_for)
        GTEST_SKIP() << c.waits_for;
    std::string unavailable = desktop_unavailable(c.desktop);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    ASSERT_TRUE(start_desktop(
        &desktop, DesktopPlan{.kind = c.desktop, .scale = c.scale, .settings = c.kwinrc,
                              .transform = c.transform}));
    std::vector<std::string> env = desktop_env(desktop);
    for (const std::string &setting : path_env(c.path))
        env.push_back(setting);
    std::vector<std::string> options;
    if (c.window)
        options.push_back("--window");
    ASSERT_TRUE(start_program(&program, desktop_argv(desktop, pixgrid_argv(options)), env));

    Frame frame;
    frame.window = c.window;
    Image output;
    if (!c.note.empty()) {
        // Scaled: some of the frame shows, and the note says what happened.
        bool shown = wait_for(shows_red, &output);
        ASSERT_TRUE(shown) << save_image(output, std::string(c.name) + "-scaled") << "; "
                           << describe(kill_program(&program));
        desktop_keys(desktop, "q");
        ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
        EXPECT_EQ(note_mismatch(result.err, c.note), "");
        return;
    }
    bool at_start = wait_for([&](const Image &i) { return shows_frame(i, &frame, START); },
                             &output);
    ASSERT_TRUE(at_start) << failure(output, &frame, START, std::string(c.name) + "-start")
                          << "; " << describe(kill_program(&program));

    // cage passes no keys to a Wayland client (it has no virtual keyboard).
    if (c.desktop == DESKTOP_CAGE && c.path == PATH_WAYLAND)
        return;
    ASSERT_TRUE(desktop_keys(desktop, "a"));
    bool two_pixel =
        wait_for([&](const Image &i) { return shows_frame(i, &frame, TWO_PIXEL); }, &output);
    EXPECT_TRUE(two_pixel) << failure(output, &frame, TWO_PIXEL, std::string(c.name) + "-a");
    // The key's sender may fail on the window that goes with the press.
    desktop_keys(desktop, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(note_mismatch(result.err, {}), "") << "1:1, so nothing to say";
}

// clang-format off
// A note names Xwayland's screen and the output (or, for a window at a
// fractional scale, the window and about the size it is shown at).
// mutter lays out its monitors in physical pixels and leaves X programs
// unscaled at whole-number scales: 1:1 at 2, where a note would be a false
// alarm; KDE does the same once told to let X programs scale themselves.
INSTANTIATE_TEST_SUITE_P(Cases, Desktops, testing::Values(
    // name desktop scale build path window note (waits for)
    DesktopCase{"SwayWaylandFull1", DESKTOP_SWAY, "1", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"SwayWaylandWindow1", DESKTOP_SWAY, "1", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"SwayXwaylandFull1", DESKTOP_SWAY, "1", BUILD_ANY, PATH_XWAYLAND, false, {}},
    DesktopCase{"SwayXwaylandWindow1", DESKTOP_SWAY, "1", BUILD_ANY, PATH_XWAYLAND, true, {}},
    DesktopCase{"SwayWaylandFull2", DESKTOP_SWAY, "2", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"SwayWaylandWindow2", DESKTOP_SWAY, "2", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"SwayXwaylandFull2", DESKTOP_SWAY, "2", BUILD_ANY, PATH_XWAYLAND, false, {"960 x 540", "1920 x 1080"}},
    DesktopCase{"SwayXwaylandWindow2", DESKTOP_SWAY, "2", BUILD_ANY, PATH_XWAYLAND, true, {"960 x 540", "1920 x 1080"}},
    DesktopCase{"SwayWaylandFull15", DESKTOP_SWAY, "1.5", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"SwayWaylandWindow15", DESKTOP_SWAY, "1.5", BUILD_COMPAT, PATH_WAYLAND, true, {"620 x 460", "930 x 690"}},
    DesktopCase{"SwayXwaylandFull15", DESKTOP_SWAY, "1.5", BUILD_ANY, PATH_XWAYLAND, false, {"1280 x 720", "1920 x 1080"}},
    DesktopCase{"SwayXwaylandWindow15", DESKTOP_SWAY, "1.5", BUILD_ANY, PATH_XWAYLAND, true, {"1280 x 720", "1920 x 1080"}},
    DesktopCase{"CageWaylandFull", DESKTOP_CAGE, "1", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"CageWaylandWindow", DESKTOP_CAGE, "1", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"CageXwaylandFull", DESKTOP_CAGE, "1", BUILD_ANY, PATH_XWAYLAND, false, {}},
    DesktopCase{"CageXwaylandWindow", DESKTOP_CAGE, "1", BUILD_ANY, PATH_XWAYLAND, true, {}, WAITS_CAGE_X_WINDOW},
    DesktopCase{"KdeWaylandFull1", DESKTOP_KWIN, "1", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"KdeWaylandWindow1", DESKTOP_KWIN, "1", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"KdeXwaylandFull1", DESKTOP_KWIN, "1", BUILD_ANY, PATH_XWAYLAND, false, {}},
    DesktopCase{"KdeXwaylandWindow1", DESKTOP_KWIN, "1", BUILD_ANY, PATH_XWAYLAND, true, {}},
    DesktopCase{"KdeWaylandFull2", DESKTOP_KWIN, "2", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"KdeWaylandWindow2", DESKTOP_KWIN, "2", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"KdeXwaylandFull2", DESKTOP_KWIN, "2", BUILD_ANY, PATH_XWAYLAND, false, {"960 x 540", "1920 x 1080"}},
    DesktopCase{"KdeXScalingFull2", DESKTOP_KWIN, "2", BUILD_ANY, PATH_XWAYLAND, false, {}, nullptr, KDE_X_SCALING_RC},
    DesktopCase{"KdeWaylandFull15", DESKTOP_KWIN, "1.5", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"KdeXwaylandFull15", DESKTOP_KWIN, "1.5", BUILD_ANY, PATH_XWAYLAND, false, {"1280 x 720", "1920 x 1080"}},
    DesktopCase{"GnomeWaylandFull1", DESKTOP_GNOME, "1", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"GnomeWaylandWindow1", DESKTOP_GNOME, "1", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"GnomeXwaylandFull1", DESKTOP_GNOME, "1", BUILD_ANY, PATH_XWAYLAND, false, {}},
    DesktopCase{"GnomeXwaylandWindow1", DESKTOP_GNOME, "1", BUILD_ANY, PATH_XWAYLAND, true, {}},
    DesktopCase{"GnomeWaylandFull2", DESKTOP_GNOME, "2", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"GnomeWaylandWindow2", DESKTOP_GNOME, "2", BUILD_COMPAT, PATH_WAYLAND, true, {}},
    DesktopCase{"GnomeXwaylandFull2", DESKTOP_GNOME, "2", BUILD_ANY, PATH_XWAYLAND, false, {}},
    DesktopCase{"GnomeXwaylandWindow2", DESKTOP_GNOME, "2", BUILD_ANY, PATH_XWAYLAND, true, {}},
    DesktopCase{"GnomeWaylandFull15", DESKTOP_GNOME, "1.5", BUILD_COMPAT, PATH_WAYLAND, false, {}},
    DesktopCase{"GnomeXwaylandFull15", DESKTOP_GNOME, "1.5", BUILD_ANY, PATH_XWAYLAND, false, {"1280 x 720", "1920 x 1080"}},
    // A portrait output (sway's 1920 x 1080 turned a quarter): 1:1 as landscape.
    DesktopCase{"SwayWaylandFull90", DESKTOP_SWAY, "1", BUILD_COMPAT, PATH_WAYLAND, false, {}, nullptr, "", "90"},
    DesktopCase{"SwayWaylandWindow90", DESKTOP_SWAY, "1", BUILD_COMPAT, PATH_WAYLAND, true, {}, nullptr, "", "90"},
    DesktopCase{"SwayXwaylandFull90", DESKTOP_SWAY, "1", BUILD_ANY, PATH_XWAYLAND, false, {}, nullptr, "", "90"},
    DesktopCase{"SwayXwaylandWindow90", DESKTOP_SWAY, "1", BUILD_ANY, PATH_XWAYLAND, true, {}, nullptr, "", "90"},
    DesktopCase{"SwayWaylandFull270", DESKTOP_SWAY, "1", BUILD_COMPAT, PATH_WAYLAND, false, {}, nullptr, "", "270"},
    DesktopCase{"SwayWaylandWindow270", DESKTOP_SWAY, "1", BUILD_COMPAT, PATH_WAYLAND, true, {}, nullptr, "", "270"},
    DesktopCase{"SwayXwaylandFull270", DESKTOP_SWAY, "1", BUILD_ANY, PATH_XWAYLAND, false, {}, nullptr, "", "270"},
    DesktopCase{"SwayXwaylandWindow270", DESKTOP_SWAY, "1", BUILD_ANY, PATH_XWAYLAND, true, {}, nullptr, "", "270"},
    // At scale 2 the window stays 1:1 on its side; Xwayland's half-size screen is noted.
    DesktopCase{"SwayWaylandWindow90Scale2", DESKTOP_SWAY, "2", BUILD_COMPAT, PATH_WAYLAND, true, {}, nullptr, "", "90"},
    DesktopCase{"SwayXwaylandFull90Scale2", DESKTOP_SWAY, "2", BUILD_ANY, PATH_XWAYLAND, false, {"540 x 960", "1080 x 1920"}, nullptr, "", "90"}),
    case_name<DesktopCase>);
// clang-format on

// ---- sway with two outputs ----

// Nothing of pixgrid's picture: no pattern red and no panel ink.
bool shows_nothing_of_frame(const Image &image)
{
    for (const Rgb &pixel : image.pixels)
        if (pixel == PICTURE_RED || pixel == PICTURE_TEXT_GREEN)
            return false;
    return !image.pixels.empty();
}

// SDL 2 through Xwayland leaves the place to the window manager, and sway's
// puts the full screen on the output that has the focus.
const char *const XWAYLAND_PLACES = "sdl12-compat on sway's Xwayland: sway picks the output";

struct MonitorCase {
    const char *name;
    int build;
    int path;
    std::vector<std::string> env;  // the user's choice of monitor, if any
    int output;                    // where the frame must be, 1:1
    const char *waits_for;
    const char *second_scale = "1";  // HEADLESS-2's output scale; HEADLESS-1's is 1
    bool window = false;
    // Empty: exact and standard error empty. Otherwise the frame shows
    // scaled, and the note must name these sizes.
    std::vector<std::string> note = {};
};

void PrintTo(const MonitorCase &c, std::ostream *out)
{
    *out << c.name;
}

// A case of its own sway, skipped where it cannot run; sway and pixgrid
// end however the case ends.
template <typename Case> class SwayCase : public testing::TestWithParam<Case> {
protected:
    Desktop desktop;
    RunningProgram program;

    void SetUp() override
    {
        const Case &c = this->GetParam();
        if (!build_applies(c.build))
            GTEST_SKIP() << "for the other SDL build";
        if (c.waits_for)
            GTEST_SKIP() << c.waits_for;
        std::string unavailable = desktop_unavailable(DESKTOP_SWAY);
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
    }
    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        stop_desktop(&desktop);
    }
};

class SwayTwoOutputs : public SwayCase<MonitorCase> {};

// Two 1920 x 1080 outputs side by side: the frame exact on the chosen one,
// nothing of it on the other, at start and after "a". A window, or a full
// screen that sway places, goes on the output that has the focus.
TEST_P(SwayTwoOutputs, FrameOnOneOutput)
{
    const MonitorCase &c = GetParam();
    ASSERT_TRUE(start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_SWAY, .outputs = 2}));
    ASSERT_TRUE(
        sway_command(desktop.wlroots, {"output", sway_output_name(1), "scale", c.second_scale}));
    ASSERT_TRUE(sway_command(desktop.wlroots, {"focus", "output", sway_output_name(c.output)}));
    std::vector<std::string> env = desktop_env(desktop);
    for (const std::vector<std::string> &settings : {path_env(c.path), c.env})
        env.insert(env.end(), settings.begin(), settings.end());
    std::vector<std::string> options;
    if (c.window)
        options.push_back("--window");
    ASSERT_TRUE(start_program(&program, desktop_argv(desktop, pixgrid_argv(options)), env));
    auto on_chosen = [&](const std::function<bool(const Image &)> &shown, Image *last) {
        return wait_for_screen(desktop, c.output, shown, SUPPORT_TIMEOUT_MS, last);
    };
    // sway leaves the keyboard on the output that had it, also when the
    // full screen opens on the other: the user moves there, as here.
    auto focus = [&] { return sway_command(desktop.wlroots, {"[title=\"pixgrid\"]", "focus"}); };
    Frame frame;
    frame.window = c.window;
    Image image;
    if (!c.note.empty()) {
        bool shown = on_chosen(shows_red, &image);
        ASSERT_TRUE(shown) << save_image(image, std::string(c.name) + "-scaled") << "; "
                           << describe(kill_program(&program));
        focus();
        desktop_keys(desktop, "q");
        ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
        EXPECT_EQ(note_mismatch(result.err, c.note), "");
        return;
    }
    for (const ScreenState &state : {START, TWO_PIXEL}) {
        if (state.spacing == TWO_PIXEL.spacing) {
            ASSERT_TRUE(focus() && desktop_keys(desktop, "a"));
        }
        bool shown = on_chosen([&](const Image &i) { return shows_frame(i, &frame, state); },
                               &image);
        ASSERT_TRUE(shown) << failure(image, &frame, state, std::string(c.name) + "-chosen")
                           << "; " << describe(kill_program(&program));
        ASSERT_TRUE(grab_screen(desktop, 1 - c.output, &image));
        EXPECT_TRUE(shows_nothing_of_frame(image)) << save_image(image, std::string(c.name) + "-other");
    }
    desktop_keys(desktop, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(note_mismatch(result.err, {}), "") << "1:1, so nothing to say";
}

// sdl12-compat opens the first output's size, and sway makes the window the
// size of the output it puts it on.
const char *const XWAYLAND_FIRST_SIZE =
    "sdl12-compat on sway's Xwayland opens the first output's size on whichever output sway picks";
const std::vector<std::string> DISPLAY_0 = {"SDL_VIDEO_FULLSCREEN_DISPLAY=0"};
const std::vector<std::string> DISPLAY_1 = {"SDL_VIDEO_FULLSCREEN_DISPLAY=1"};
// Xwayland gives the output at scale 2 half its pixels each way.
const std::vector<std::string> XWAYLAND_HALF = {"960 x 540", "1920 x 1080"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SwayTwoOutputs, testing::Values(
    MonitorCase{"WaylandDisplay0",  BUILD_COMPAT,  PATH_WAYLAND,  DISPLAY_0, 0, nullptr},
    // pixgrid's own renderer choice: SDL 2's software one, for another output.
    MonitorCase{"WaylandDisplay1",  BUILD_COMPAT,  PATH_WAYLAND,  DISPLAY_1, 1, nullptr},
    MonitorCase{"WaylandDisplay1Software", BUILD_COMPAT, PATH_WAYLAND,
                {"SDL_VIDEO_FULLSCREEN_DISPLAY=1", "SDL_RENDER_DRIVER=software"}, 1, nullptr},
    MonitorCase{"XwaylandNoChoice", BUILD_COMPAT,  PATH_XWAYLAND, {},        0, nullptr},
    MonitorCase{"XwaylandDisplay1", BUILD_COMPAT,  PATH_XWAYLAND, DISPLAY_1, 1, XWAYLAND_PLACES},
    // Classic SDL: one monitor's own size at its corner, through Xwayland too.
    MonitorCase{"ClassicNoChoice",  BUILD_CLASSIC, PATH_XWAYLAND, {},                              0, nullptr},
    MonitorCase{"ClassicHead1",     BUILD_CLASSIC, PATH_XWAYLAND, {"SDL_VIDEO_FULLSCREEN_HEAD=1"}, 1, nullptr},
    MonitorCase{"ClassicDisplay1",  BUILD_CLASSIC, PATH_XWAYLAND, DISPLAY_1,                       1, nullptr},
    // HEADLESS-2 at scale 2: judged where the picture is. Through Xwayland
    // the output at 1 is 1:1 and the one at 2 doubled, with a note.
    MonitorCase{"MixedClassicFullOn1", BUILD_CLASSIC, PATH_XWAYLAND, DISPLAY_0, 0, nullptr, "2"},
    MonitorCase{"MixedClassicFullOn2", BUILD_CLASSIC, PATH_XWAYLAND, DISPLAY_1, 1, nullptr, "2", false, XWAYLAND_HALF},
    MonitorCase{"MixedXwaylandFullOn1", BUILD_ANY, PATH_XWAYLAND, {}, 0, nullptr, "2"},
    MonitorCase{"MixedXwaylandFullOn2", BUILD_COMPAT, PATH_XWAYLAND, {}, 1, XWAYLAND_FIRST_SIZE, "2", false, XWAYLAND_HALF},
    MonitorCase{"MixedXwaylandWindowOn1", BUILD_ANY, PATH_XWAYLAND, {}, 0, nullptr, "2", true},
    MonitorCase{"MixedXwaylandWindowOn2", BUILD_ANY, PATH_XWAYLAND, {}, 1, nullptr, "2", true, XWAYLAND_HALF},
    MonitorCase{"MixedWaylandFullOn1", BUILD_COMPAT, PATH_WAYLAND, DISPLAY_0, 0, nullptr, "2"},
    MonitorCase{"MixedWaylandFullOn2", BUILD_COMPAT, PATH_WAYLAND, DISPLAY_1, 1, nullptr, "2"},
    MonitorCase{"MixedWaylandWindowOn1", BUILD_COMPAT, PATH_WAYLAND, {}, 0, nullptr, "2", true},
    MonitorCase{"MixedWaylandWindowOn2", BUILD_COMPAT, PATH_WAYLAND, {}, 1, nullptr, "2", true, {"620 x 460", "1240 x 920"}}),
    case_name<MonitorCase>);
// clang-format on

// ---- a window moved between outputs at 1 and 2 ----

struct MoveCase {
    const char *name;
    int build;
    int path;
    int from;  // the output it opens on; HEADLESS-2 is at scale 2
    // Empty: exact once on the output at 1, and after "a". Otherwise the
    // note that its arrival on the output at 2 must bring.
    std::vector<std::string> note;
    const char *waits_for = nullptr;
};

void PrintTo(const MoveCase &c, std::ostream *out)
{
    *out << c.name;
}

class SwayWindowMoves : public SwayCase<MoveCase> {};

// A window opened on one output and moved to the other is judged again on
// arrival: exact on the output at 1, with no new note; a note on the one at 2.
TEST_P(SwayWindowMoves, JudgedOnArrival)
{
    const MoveCase &c = GetParam();
    ASSERT_TRUE(start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_SWAY, .outputs = 2}));
    ASSERT_TRUE(sway_command(desktop.wlroots, {"output", sway_output_name(1), "scale", "2"}));
    ASSERT_TRUE(sway_command(desktop.wlroots, {"focus", "output", sway_output_name(c.from)}));
    std::vector<std::string> env = desktop_env(desktop);
    for (const std::string &setting : path_env(c.path))
        env.push_back(setting);
    ASSERT_TRUE(start_program(&program, desktop_argv(desktop, pixgrid_argv({"--window"})), env));
    int to = 1 - c.from;
    Image image;
    ASSERT_TRUE(wait_for_screen(desktop, c.from, shows_red, SUPPORT_TIMEOUT_MS, &image))
        << save_image(image, std::string(c.name) + "-from") << " " << describe(kill_program(&program));
    ASSERT_TRUE(sway_command(desktop.wlroots, {"[title=\"pixgrid\"]", "move", "container", "to", "output",
                                               sway_output_name(to)}));
    ASSERT_TRUE(sway_command(desktop.wlroots, {"[title=\"pixgrid\"]", "focus"}));
    Frame frame;
    frame.window = true;
    if (c.note.empty()) {
        for (const ScreenState &state : {START, TWO_PIXEL}) {
            if (state.spacing == TWO_PIXEL.spacing) {
                ASSERT_TRUE(desktop_keys(desktop, "a"));
            }
            bool shown = wait_for_screen(desktop, to,
                                         [&](const Image &i) { return shows_frame(i, &frame, state); },
                                         SUPPORT_TIMEOUT_MS, &image);
            ASSERT_TRUE(shown) << failure(image, &frame, state, std::string(c.name) + "-to") << " "
                               << describe(kill_program(&program));
        }
    } else {
        ASSERT_TRUE(wait_for_screen(desktop, to, shows_red, SUPPORT_TIMEOUT_MS, &image))
            << save_image(image, std::string(c.name) + "-to") << " " << describe(kill_program(&program));
    }
    desktop_keys(desktop, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    if (c.note.empty()) {
        // At most the note of the start on the output at 2; none on arrival.
        EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    } else {
        EXPECT_EQ(note_mismatch(result.err, c.note), "");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SwayWindowMoves, testing::Values(
    MoveCase{"WaylandTo2", BUILD_COMPAT, PATH_WAYLAND, 0, {"620 x 460", "1240 x 920"}},
    MoveCase{"WaylandTo1", BUILD_COMPAT, PATH_WAYLAND, 1, {}},
    MoveCase{"XwaylandTo2", BUILD_COMPAT, PATH_XWAYLAND, 0, XWAYLAND_HALF},
    MoveCase{"XwaylandTo1", BUILD_COMPAT, PATH_XWAYLAND, 1, {}},
    MoveCase{"ClassicTo2", BUILD_CLASSIC, PATH_XWAYLAND, 0, XWAYLAND_HALF},
    MoveCase{"ClassicTo1", BUILD_CLASSIC, PATH_XWAYLAND, 1, {}}),
    case_name<MoveCase>);
// clang-format on

// ---- an output that changes under the full screen ----

struct OutputChangeCase {
    const char *name;
    int build;
    int path;
    int outputs;                     // sway's, at scale 1; the frame is on HEADLESS-1
    std::vector<std::string> change;  // the sway command, once the frame is up
    // What the message must name (status 2); empty where the frame follows
    // onto the output left, exact there, as after "a", and "q" ends it.
    std::vector<std::string> message;
    const char *waits_for = nullptr;
};

void PrintTo(const OutputChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class SwayOutputChanges : public SwayCase<OutputChangeCase> {};

// Exact at start; then the output is given another mode or switched off,
// and pixgrid ends with status 2, naming what happened, rather than show
// the old frame's corner or run on where no one sees it.
TEST_P(SwayOutputChanges, EndsNamingTheChange)
{
    const OutputChangeCase &c = GetParam();
    ASSERT_TRUE(start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_SWAY, .outputs = c.outputs}));
    std::vector<std::string> env = desktop_env(desktop);
    for (const std::string &setting : path_env(c.path))
        env.push_back(setting);
    env.push_back("SDL_VIDEO_FULLSCREEN_DISPLAY=0");
    ASSERT_TRUE(start_program(&program, desktop_argv(desktop, pixgrid_argv({})), env));
    Frame frame;
    Image image;
    bool at_start = wait_for_screen(desktop, 0,
                                    [](const Image &i) { return shows(i, START); },
                                    SUPPORT_TIMEOUT_MS, &image);
    ASSERT_TRUE(at_start) << failure(image, &frame, START, std::string(c.name) + "-start") << " "
                          << describe(kill_program(&program));
    std::vector<std::string> change = {"output", sway_output_name(0)};
    change.insert(change.end(), c.change.begin(), c.change.end());
    ASSERT_TRUE(sway_command(desktop.wlroots, change));
    if (c.message.empty()) {
        for (const ScreenState &state : {START, TWO_PIXEL}) {
            if (state.spacing == TWO_PIXEL.spacing) {
                ASSERT_TRUE(desktop_keys(desktop, "a"));
            }
            bool shown = wait_for_screen(desktop, 1, [&](const Image &i) { return shows(i, state); },
                                         SUPPORT_TIMEOUT_MS, &image);
            ASSERT_TRUE(shown) << failure(image, &frame, state, std::string(c.name) + "-left")
                               << " " << describe(kill_program(&program));
        }
        desktop_keys(desktop, "q");
        ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
        EXPECT_EQ(result.err, "");
        return;
    }
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    EXPECT_EQ(result.err.rfind("fatal error: ", 0), 0u) << result.err;
    for (const std::string &part : c.message)
        EXPECT_NE(result.err.find(part), std::string::npos) << "no \"" << part << "\" in " << result.err;
}

// sway 1.7 keeps a headless output that it switches off among its globals,
// and Xwayland keeps its monitor: the full screen's workspace goes hidden on
// the other output, and nothing tells a client of it.
const char *const SWAY_KEEPS_OUTPUT =
    "sway 1.7 tells no client that a headless output was switched off";
const std::vector<std::string> OUTPUT_OFF = {"1920 x 1080", "switched off"};
const std::vector<std::string> REMODE = {"mode", "1280x1024"};
const std::vector<std::string> NEW_MODE = {"from 1920 x 1080 to 1280 x 1024"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SwayOutputChanges, testing::Values(
    OutputChangeCase{"ClassicRemoded", BUILD_CLASSIC, PATH_XWAYLAND, 1, REMODE, NEW_MODE},
    OutputChangeCase{"XwaylandRemoded", BUILD_COMPAT, PATH_XWAYLAND, 1, REMODE, NEW_MODE},
    OutputChangeCase{"WaylandRemoded", BUILD_COMPAT, PATH_WAYLAND, 1, REMODE, NEW_MODE},
    OutputChangeCase{"ClassicSwitchedOff", BUILD_CLASSIC, PATH_XWAYLAND, 2, {"disable"}, OUTPUT_OFF, SWAY_KEEPS_OUTPUT},
    OutputChangeCase{"XwaylandSwitchedOff", BUILD_COMPAT, PATH_XWAYLAND, 2, {"disable"}, OUTPUT_OFF, SWAY_KEEPS_OUTPUT},
    OutputChangeCase{"WaylandSwitchedOff", BUILD_COMPAT, PATH_WAYLAND, 2, {"disable"}, OUTPUT_OFF, SWAY_KEEPS_OUTPUT}),
    case_name<OutputChangeCase>);
// clang-format on

// ---- a virtual keyboard that came and went ----

// A second virtual keyboard, gone again before pixgrid starts, leaves
// sway's seat with a keyboard that sends a new client no keymap. SDL 2.26's
// Wayland driver crashes there (SIGSEGV in xkb_state_update_mask, from
// SDL_SetVideoMode, nothing on standard error); pixgrid sees the missing
// keymap first and goes through Xwayland, which works.
class SwayKeyboardGone : public testing::Test {
protected:
    Desktop desktop;
    RunningProgram program;

    void SetUp() override
    {
        if (!linked_sdl_is_compat())
            GTEST_SKIP() << "classic SDL has no Wayland driver";
        std::string unavailable = desktop_unavailable(DESKTOP_SWAY);
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        ASSERT_TRUE(start_desktop(&desktop, DesktopPlan{.kind = DESKTOP_SWAY}));
        ASSERT_TRUE(desktop_keys(desktop, "x"));  // comes, types at no one, goes
    }
    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        stop_desktop(&desktop);
    }
};

TEST_F(SwayKeyboardGone, ShownThroughXwayland)
{
    ASSERT_TRUE(
        start_program(&program, desktop_argv(desktop, pixgrid_argv({})), desktop_env(desktop)));
    Frame frame;
    Image image;
    bool at_start = wait_for_screen(desktop, 0, [](const Image &i) { return shows(i, START); },
                                    SUPPORT_TIMEOUT_MS, &image);
    ASSERT_TRUE(at_start) << failure(image, &frame, START, "keyboard-gone-start") << " "
                          << describe(kill_program(&program));
    ASSERT_TRUE(desktop_keys(desktop, "a"));
    bool two_pixel = wait_for_screen(desktop, 0, [](const Image &i) { return shows(i, TWO_PIXEL); },
                                     SUPPORT_TIMEOUT_MS, &image);
    EXPECT_TRUE(two_pixel) << failure(image, &frame, TWO_PIXEL, "keyboard-gone-a");
    desktop_keys(desktop, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
}

// The user's own choice of the Wayland driver is kept, and SDL 2 crashes
// as it does in any program: the fault this works round, reproduced. Once
// an SDL 2 without it is what the machines have, this case fails, and the
// way round it can go.
TEST_F(SwayKeyboardGone, UsersWaylandDriverMeetsSdlsCrash)
{
#ifdef DESKTOPS_SANITIZED
    GTEST_SKIP() << "SDL's own crash would be a sanitizer report: reproduced in the plain build";
#endif
    ProgramResult result = run_program(desktop_argv(desktop, pixgrid_argv({})),
                                       [&] {
                                           std::vector<std::string> env = desktop_env(desktop);
                                           env.push_back("SDL_VIDEODRIVER=wayland");
                                           return env;
                                       }(),
                                       SUPPORT_TIMEOUT_MS);
    EXPECT_EQ(result.signal, SIGSEGV) << describe(result);
}

}  // namespace
