// Full screen on the monitor the user picks: the head choice in-process,
// then the real program on Xorg's dummy driver with two monitors of
// different sizes, and on weston with two outputs side by side. Each run's
// frame is held against the picture model on the chosen monitor, the other
// monitor is read back unchanged, and the outputs' modes and places are
// those from before once pixgrid has ended.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <csignal>
#include <string>
#include <vector>

#include "case_name.h"
#include "edid_blob.h"
#include "heads.h"
#include "pattern_model.h"
#include "platform.h"
#include "test_support.h"
#include "weston.h"
#include "xorg.h"

namespace {

// ---- the choice ----

const std::vector<Head> TWO_HEADS = {{0, 0, 0, 1600, 1200}, {1, 1600, 0, 1280, 1024}};
const Head PORTRAIT_HEAD = {0, 0, 0, 1080, 1920, true};
const std::vector<Head> THREE_HEADS = {
    {0, 0, 1024, 1280, 1024}, {1, 0, 0, 1600, 1024}, {2, 1600, 0, 1920, 1080}};

struct NumberCase {
    const char *name;
    const char *request;  // the variable's text, null when not set
    int number;           // -1: names no head
};

void PrintTo(const NumberCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeadNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(HeadNumber, ReadAsSdlReadsIt)
{
    EXPECT_EQ(head_number(GetParam().request), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadNumber,
    testing::Values(NumberCase{"NotSet", nullptr, -1},
                    NumberCase{"Zero", "0", 0},
                    NumberCase{"One", "1", 1},
                    NumberCase{"LeadingBlank", " 1", 1},
                    NumberCase{"TrailingText", "1st", 1},
                    NumberCase{"Empty", "", -1},
                    NumberCase{"NoDigits", "second", -1},
                    NumberCase{"Negative", "-1", -1},
                    NumberCase{"BeyondAnInt", "99999999999999999999", -1}),
    case_name<NumberCase>);

struct ChoiceCase {
    const char *name;
    std::vector<Head> heads;
    int number;  // as head_number gives it
    int index;   // the head chosen, -1 for none
};

void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeadChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(HeadChoice, NamedHeadElseThePrimary)
{
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(choose_head(c.heads.data(), static_cast<int>(c.heads.size()), c.number), c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadChoice,
    testing::Values(ChoiceCase{"NoneNamed", TWO_HEADS, -1, 0},
                    ChoiceCase{"SecondNamed", TWO_HEADS, 1, 1},
                    ChoiceCase{"FirstNamed", TWO_HEADS, 0, 0},
                    ChoiceCase{"ThirdOfThree", THREE_HEADS, 2, 2},
                    // A number beyond the monitors: the primary, as sdl12-compat does.
                    ChoiceCase{"BeyondTheHeads", TWO_HEADS, 2, 0},
                    ChoiceCase{"NoHeads", {}, 0, -1}),
    case_name<ChoiceCase>);

struct PlatformCase {
    const char *name;
    bool compat;
    std::vector<Head> heads;
    int named_head;
    int index;  // in heads, -1 for no head
};

void PrintTo(const PlatformCase &c, std::ostream *out)
{
    *out << c.name;
}

class FullScreenHead : public testing::TestWithParam<PlatformCase> {};

TEST_P(FullScreenHead, ClassicSdlWithSeveralMonitors)
{
    const PlatformCase &c = GetParam();
    Platform platform = {};
    platform.compat = c.compat;
    platform.head_count = static_cast<int>(c.heads.size());
    for (size_t i = 0; i < c.heads.size(); i++)
        platform.heads[i] = c.heads[i];
    platform.named_head = c.named_head;
    const Head *head = full_screen_head(&platform);
    EXPECT_EQ(head ? static_cast<int>(head - platform.heads) : -1, c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullScreenHead,
    testing::Values(PlatformCase{"TwoNoneNamed", false, TWO_HEADS, -1, 0},
                    PlatformCase{"TwoSecondNamed", false, TWO_HEADS, 1, 1},
                    PlatformCase{"TwoBeyond", false, TWO_HEADS, 7, 0},
                    // One monitor: SDL's whole list and its own mode switch.
                    PlatformCase{"OneHead", false, {TWO_HEADS[0]}, 0, -1},
                    // One monitor turned a quarter: named, so that SDL puts the
                    // full screen at its corner.
                    PlatformCase{"OneTurnedHead", false, {PORTRAIT_HEAD}, -1, 0},
                    PlatformCase{"OneTurnedHeadCompat", true, {PORTRAIT_HEAD}, -1, -1},
                    PlatformCase{"NoHeads", false, {}, -1, -1},
                    // sdl12-compat places the full screen itself.
                    PlatformCase{"Compat", true, TWO_HEADS, 1, -1}),
    case_name<PlatformCase>);

TEST(HeadRequest, DisplayVariableFirstAsClassicSdlReadsThem)
{
    EXPECT_STREQ(head_request("1", "0"), "1");
    EXPECT_STREQ(head_request("", "1"), "");  // set, though empty
    EXPECT_STREQ(head_request(nullptr, "1"), "1");
    EXPECT_EQ(head_request(nullptr, nullptr), nullptr);
}

struct ReadCase {
    const char *name;
    bool compat;
    const char *driver;   // SDL_VIDEODRIVER, null when not set
    const char *display;  // DISPLAY
    bool reads;
};

void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReadsHeads : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsHeads, OnlyClassicSdlOnX11)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(reads_x11_heads(c.compat, c.driver, c.display), c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsHeads,
    testing::Values(ReadCase{"ClassicNoDriverNamed", false, nullptr, ":0", true},
                    ReadCase{"ClassicX11Named", false, "x11", ":0", true},
                    ReadCase{"ClassicEmptyDriver", false, "", ":0", true},
                    ReadCase{"ClassicOtherDriver", false, "fbcon", ":0", false},
                    ReadCase{"ClassicNoDisplay", false, nullptr, nullptr, false},
                    ReadCase{"ClassicEmptyDisplay", false, nullptr, "", false},
                    // sdl12-compat places and sizes the full screen itself.
                    ReadCase{"Compat", true, nullptr, ":0", false}),
    case_name<ReadCase>);

// What became of the full screen's monitor, from the heads before and after.
struct HeadChangeCase {
    const char *name;
    Head shown;              // the full screen's rectangle
    std::vector<Head> heads;  // the monitors now
    int change;
    Head now = {};           // HEADS_RESIZED: the monitor at the corner
};

void PrintTo(const HeadChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeadChange : public testing::TestWithParam<HeadChangeCase> {};

TEST_P(HeadChange, FromTheHeadsNow)
{
    const HeadChangeCase &c = GetParam();
    Head now = {};
    EXPECT_EQ(head_change(c.shown, c.heads.data(), static_cast<int>(c.heads.size()), &now),
              c.change);
    if (c.change == HEADS_RESIZED) {
        EXPECT_EQ(now.width, c.now.width);
        EXPECT_EQ(now.height, c.now.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadChange,
    testing::Values(HeadChangeCase{"AsItWas", TWO_HEADS[1], TWO_HEADS, HEADS_SAME},
                    HeadChangeCase{"OtherOff", TWO_HEADS[1], {TWO_HEADS[1]}, HEADS_SAME},
                    HeadChangeCase{"OtherRemoded", TWO_HEADS[0],
                                   {TWO_HEADS[0], {1, 1600, 0, 1024, 768}}, HEADS_SAME},
                    HeadChangeCase{"SwitchedOff", TWO_HEADS[1], {TWO_HEADS[0]}, HEADS_GONE},
                    HeadChangeCase{"Moved", TWO_HEADS[1],
                                   {TWO_HEADS[0], {1, 0, 1200, 1280, 1024}}, HEADS_GONE},
                    HeadChangeCase{"NoHeadsLeft", TWO_HEADS[0], {}, HEADS_GONE},
                    HeadChangeCase{"Remoded", TWO_HEADS[1],
                                   {TWO_HEADS[0], {1, 1600, 0, 1024, 768}}, HEADS_RESIZED,
                                   {1, 1600, 0, 1024, 768}},
                    HeadChangeCase{"Turned", TWO_HEADS[0],
                                   {{0, 0, 0, 1200, 1600, true}, TWO_HEADS[1]}, HEADS_RESIZED,
                                   {0, 0, 0, 1200, 1600, true}}),
    case_name<HeadChangeCase>);

TEST(HeadChangeText, NamesWhatHappened)
{
    char text[256];
    format_head_change(HEADS_GONE, TWO_HEADS[1], {}, text, sizeof text);
    EXPECT_STREQ(text, "the monitor that showed the 1280 x 1024 full screen at 1600, 0 was "
                       "switched off or moved\n");
    format_head_change(HEADS_RESIZED, TWO_HEADS[1], {1, 1600, 0, 1024, 768}, text, sizeof text);
    EXPECT_STREQ(text, "the monitor under the full screen changed from 1280 x 1024 to 1024 x 768; "
                       "start pixgrid again for the new mode\n");
    format_head_change(HEADS_SAME, TWO_HEADS[1], TWO_HEADS[1], text, sizeof text);
    EXPECT_STREQ(text, "");
}

// ---- two monitors on Xorg ----

const ScreenState START = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HINT};

// Monitors of different sizes. DUMMY0 is the primary either way: at the
// screen's corner, or below the other, where the corner is not the primary.
const std::vector<OutputPlace> SIDE_BY_SIDE = {{"DUMMY0", 1600, 1200, 0, 0},
                                               {"DUMMY1", 1280, 1024, 1600, 0}};
const std::vector<OutputPlace> PRIMARY_BELOW = {{"DUMMY0", 1280, 1024, 0, 1200},
                                                {"DUMMY1", 1600, 1200, 0, 0}};

bool shows_start(const Image &image)
{
    return picture_mismatch(image, START).empty();
}

// One Xorg with the outputs lit, and what pixgrid must leave as it was.
struct MonitorDesk {
    XorgServer xorg;
    Display *display = nullptr;
    std::vector<OutputPlace> outputs;  // as lit, primary first
    Image other_before;                // the monitor that is not chosen
};

bool set_up_desk(MonitorDesk *desk, const std::vector<OutputPlace> &layout, int chosen)
{
    if (!start_xorg(&desk->xorg))
        return false;
    // Connected after the outputs change: Xlib keeps the screen's size
    // from the connection's start.
    if (!set_outputs(desk->xorg.server, layout))
        return false;
    desk->display = open_display(desk->xorg.server);
    if (!desk->display)
        return false;
    desk->outputs = lit_outputs(desk->xorg.server);
    EXPECT_EQ(desk->outputs, layout) << describe(desk->outputs);
    return desk->outputs == layout &&
           (layout.size() < 2 ||
            read_window(desk->display, output_area(layout[static_cast<size_t>(1 - chosen)]),
                        &desk->other_before));
}

void tear_down_desk(MonitorDesk *desk)
{
    if (desk->display)
        close_display(desk->display);
    stop_xorg(&desk->xorg);
}

bool start_on_desk(const MonitorDesk &desk, RunningProgram *program,
                   const std::vector<std::string> &options, const std::vector<std::string> &env,
                   WindowInfo *info)
{
    std::vector<std::string> full_env = xvfb_env(desk.xorg.server);
    full_env.insert(full_env.end(), env.begin(), env.end());
    return start_program(program, pixgrid_argv(options), full_env) &&
           find_window(desk.display, "pixgrid", SUPPORT_TIMEOUT_MS, info) &&
           focus_window(desk.display, *info);
}

// The frame on the chosen monitor, and nothing of it on the other.
void expect_on_monitor(const MonitorDesk &desk, int chosen, const std::string &name)
{
    Image image;
    bool shown = wait_for_image(desk.display, output_area(desk.outputs[chosen]), shows_start,
                                SUPPORT_TIMEOUT_MS, &image);
    EXPECT_TRUE(shown) << picture_mismatch(image, START) << " " << save_image(image, name);
    Image other;
    ASSERT_TRUE(read_window(desk.display, output_area(desk.outputs[1 - chosen]), &other));
    EXPECT_TRUE(other.pixels == desk.other_before.pixels)
        << "the other monitor changed: " << save_image(other, name + "-other");
}

class OnXorg : public testing::Test {
protected:
    MonitorDesk desk;

    void SetUp() override
    {
        std::string why = xorg_unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override
    {
        tear_down_desk(&desk);
    }
    void expect_outputs_as_before()
    {
        std::vector<OutputPlace> after = lit_outputs(desk.xorg.server);
        EXPECT_EQ(after, desk.outputs) << "before: " << describe(desk.outputs)
                                       << " after: " << describe(after);
    }
};

// The heads as pixgrid reads them, numbered as SDL's variables count: the
// primary first, also where it is not at the screen's corner.
TEST_F(OnXorg, HeadsReadPrimaryFirst)
{
    ASSERT_TRUE(set_up_desk(&desk, PRIMARY_BELOW, 0));
    Head heads[HEADS_MAX];
    int count = read_x11_heads(desk.xorg.server.display.c_str(), heads, HEADS_MAX);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(heads[i].number, i);
        EXPECT_EQ(heads[i].x, PRIMARY_BELOW[static_cast<size_t>(i)].x);
        EXPECT_EQ(heads[i].y, PRIMARY_BELOW[static_cast<size_t>(i)].y);
        EXPECT_EQ(heads[i].width, PRIMARY_BELOW[static_cast<size_t>(i)].width);
        EXPECT_EQ(heads[i].height, PRIMARY_BELOW[static_cast<size_t>(i)].height);
    }
    EXPECT_EQ(read_x11_heads(desk.xorg.server.display.c_str(), heads, 1), 1);
    EXPECT_EQ(read_x11_heads(":99999", heads, HEADS_MAX), 0);  // no such server
}

struct MonitorCase {
    const char *name;
    std::vector<OutputPlace> layout;
    std::vector<std::string> env;
    int chosen;  // index in layout: 0 is the primary
};

void PrintTo(const MonitorCase &c, std::ostream *out)
{
    *out << c.name;
}

class OnTheChosenMonitor : public OnXorg, public testing::WithParamInterface<MonitorCase> {};

// Without -x and -y: the chosen monitor's own size, 1:1, hint in its middle.
TEST_P(OnTheChosenMonitor, OwnSizeOneToOne)
{
    const MonitorCase &c = GetParam();
    ASSERT_TRUE(set_up_desk(&desk, c.layout, c.chosen));
    RunningProgram program;
    WindowInfo info;
    bool started = start_on_desk(desk, &program, {}, c.env, &info);
    if (started)
        expect_on_monitor(desk, c.chosen, std::string("monitors-") + c.name);
    if (started)
        send_text(desk.display, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    ASSERT_TRUE(started) << describe(result);
    EXPECT_EQ(info.width, c.layout[c.chosen].width);
    EXPECT_EQ(info.height, c.layout[c.chosen].height);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(note_mismatch(result.err, {}), "");  // 1:1: no note
    expect_outputs_as_before();
}

// SDL_VIDEO_FULLSCREEN_DISPLAY serves either SDL; classic SDL's own
// SDL_VIDEO_FULLSCREEN_HEAD is read by sdl12-compat too.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnTheChosenMonitor,
    testing::Values(MonitorCase{"SideBySideNoneNamed", SIDE_BY_SIDE, {}, 0},
                    MonitorCase{"SideBySideDisplay1", SIDE_BY_SIDE,
                                {"SDL_VIDEO_FULLSCREEN_DISPLAY=1"}, 1},
                    MonitorCase{"SideBySideHead1", SIDE_BY_SIDE, {"SDL_VIDEO_FULLSCREEN_HEAD=1"},
                                1},
                    MonitorCase{"SideBySideHead0", SIDE_BY_SIDE, {"SDL_VIDEO_FULLSCREEN_HEAD=0"},
                                0},
                    MonitorCase{"PrimaryBelowNoneNamed", PRIMARY_BELOW, {}, 0},
                    MonitorCase{"PrimaryBelowDisplay1", PRIMARY_BELOW,
                                {"SDL_VIDEO_FULLSCREEN_DISPLAY=1"}, 1},
                    MonitorCase{"PrimaryBelowDisplay0", PRIMARY_BELOW,
                                {"SDL_VIDEO_FULLSCREEN_DISPLAY=0"}, 0},
                    // A number beyond the monitors: the primary on either SDL.
                    MonitorCase{"PrimaryBelowBeyond", PRIMARY_BELOW,
                                {"SDL_VIDEO_FULLSCREEN_DISPLAY=2"}, 0},
                    // Beyond an int, where SDL 2's reading wraps to 1 and -1.
                    MonitorCase{"SideBySideBeyondAnInt", SIDE_BY_SIDE,
                                {"SDL_VIDEO_FULLSCREEN_DISPLAY=4294967297"}, 0},
                    MonitorCase{"SideBySideHeadBelowAnInt", SIDE_BY_SIDE,
                                {"SDL_VIDEO_FULLSCREEN_HEAD=-4294967295"}, 0}),
    case_name<MonitorCase>);

// ---- a smaller mode, and every way out ----

struct ExitCase {
    const char *name;
    std::vector<std::string> env;
    int chosen;       // index in SIDE_BY_SIDE
    const char *key;  // typed, or null
    bool close_request;
    int signal;  // sent, or 0
};

void PrintTo(const ExitCase &c, std::ostream *out)
{
    *out << c.name;
}

class WayOut : public OnXorg, public testing::WithParamInterface<ExitCase> {};

// -x 1024 -y 768, below either monitor's size. Classic SDL switches the
// chosen monitor to it (pixgrid does, through RandR, since SDL does not
// with several monitors), shows the frame 1:1 there, and leaves the other
// as it was; sdl12-compat never changes a mode. However the run ends, the
// outputs are as they were before it.
TEST_P(WayOut, PutsTheModeBack)
{
    const ExitCase &c = GetParam();
    ASSERT_TRUE(set_up_desk(&desk, SIDE_BY_SIDE, c.chosen));
    std::vector<OutputPlace> during = SIDE_BY_SIDE;
    if (!linked_sdl_is_compat()) {
        during[static_cast<size_t>(c.chosen)].width = 1024;
        during[static_cast<size_t>(c.chosen)].height = 768;
    }
    RunningProgram program;
    WindowInfo info;
    bool started = start_on_desk(desk, &program, {"-x", "1024", "-y", "768"}, c.env, &info);
    std::vector<OutputPlace> seen;
    if (started) {
        seen = lit_outputs(desk.xorg.server);
        if (!linked_sdl_is_compat()) {
            Image image;
            bool shown = wait_for_image(desk.display, output_area(during[static_cast<size_t>(c.chosen)]),
                                        shows_start, SUPPORT_TIMEOUT_MS, &image);
            EXPECT_TRUE(shown) << picture_mismatch(image, START) << " "
                               << save_image(image, std::string("monitors-mode-") + c.name);
            // SDL's video started again for the switched monitor: its new
            // window still has pixgrid's icon.
            XWMHints *hints = XGetWMHints(desk.display, info.window);
            EXPECT_TRUE(hints && (hints->flags & IconPixmapHint)) << "no icon in WM_HINTS";
            if (hints)
                XFree(hints);
        }
        if (c.key)
            send_key(desk.display, c.key);
        if (c.close_request)
            send_close_request(desk.display, info);
        if (c.signal)
            kill(program.pid, c.signal);
    }
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    ASSERT_TRUE(started) << describe(result);
    EXPECT_EQ(seen, during) << "during the run: " << describe(seen);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    // 1:1 on the switched monitor; sdl12-compat's scaling is noted.
    std::vector<std::string> noted;
    if (linked_sdl_is_compat())
        noted = {"1024 x 768", std::to_string(SIDE_BY_SIDE[static_cast<size_t>(c.chosen)].width) +
                                   " x " +
                                   std::to_string(SIDE_BY_SIDE[static_cast<size_t>(c.chosen)].height)};
    EXPECT_EQ(note_mismatch(result.err, noted), "");
    expect_outputs_as_before();
}

const std::vector<std::string> SECOND = {"SDL_VIDEO_FULLSCREEN_DISPLAY=1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, WayOut,
    testing::Values(ExitCase{"Q", SECOND, 1, "q", false, 0},
                    ExitCase{"Escape", SECOND, 1, "Escape", false, 0},
                    ExitCase{"CloseRequest", SECOND, 1, nullptr, true, 0},
                    ExitCase{"Sigterm", SECOND, 1, nullptr, false, SIGTERM},
                    ExitCase{"Sigint", SECOND, 1, nullptr, false, SIGINT},
                    ExitCase{"PrimaryQ", {}, 0, "q", false, 0}),
    case_name<ExitCase>);

struct RefusedCase {
    const char *name;
    std::vector<std::string> options;
};

void PrintTo(const RefusedCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedMode : public OnXorg, public testing::WithParamInterface<RefusedCase> {};

// On classic SDL, a size the chosen monitor has no mode for, or one larger
// than the monitor (it would cover the other), is refused as SDL refuses a
// size it lacks, and nothing is switched.
TEST_P(RefusedMode, LeavesTheOutputs)
{
    if (linked_sdl_is_compat())
        GTEST_SKIP() << "sdl12-compat scales any size it lists to the monitor";
    ASSERT_TRUE(set_up_desk(&desk, SIDE_BY_SIDE, 1));
    std::vector<std::string> env = xvfb_env(desk.xorg.server);
    env.insert(env.end(), SECOND.begin(), SECOND.end());
    ProgramResult result =
        run_program(pixgrid_argv(GetParam().options), env, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    EXPECT_EQ(result.err, "fatal error: no matching SDL video modes found\n");
    expect_outputs_as_before();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMode,
    testing::Values(RefusedCase{"NoSuchMode", {"-x", "1000", "-y", "700"}},
                    RefusedCase{"LargerThanTheMonitor", {"-x", "1600", "-y", "1200"}}),
    case_name<RefusedCase>);

// ---- a monitor that changes under the full screen ----

const ScreenState TWO_PIXEL = {PATTERN_VERTICAL, PICTURE_WHITE, 2, 0, 0, OVERLAY_NONE};
const std::vector<OutputPlace> ONE_MONITOR = {{"DUMMY0", 1600, 1200, 0, 0}};

struct ChangeCase {
    const char *name;
    std::vector<OutputPlace> layout;
    std::vector<std::string> env;
    int chosen;                          // index in layout
    std::vector<OutputPlace> changed;    // the outputs lit once the frame is up
    // Empty: the full screen's monitor is as it was, and the run goes on
    // 1:1. Otherwise it ends with status 2 and a message naming these.
    std::vector<std::string> message;
    std::vector<std::string> options = {};
};

void PrintTo(const ChangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class MonitorChanges : public OnXorg, public testing::WithParamInterface<ChangeCase> {};

// Exact at start; then the outputs change under the full screen. Where its
// monitor went or has another mode, pixgrid ends at once and says which;
// where another monitor changed, the frame stays exact, "a" too.
TEST_P(MonitorChanges, EndsOrStaysExact)
{
    const ChangeCase &c = GetParam();
    ASSERT_TRUE(set_up_desk(&desk, c.layout, c.chosen));
    RunningProgram program;
    WindowInfo info;
    ASSERT_TRUE(start_on_desk(desk, &program, c.options, c.env, &info))
        << describe(kill_program(&program));
    WindowInfo area = output_area(c.layout[static_cast<size_t>(c.chosen)]);
    Image image;
    bool at_start = wait_for_image(desk.display, area, shows_start, SUPPORT_TIMEOUT_MS, &image);
    ASSERT_TRUE(at_start) << picture_mismatch(image, START) << " "
                          << save_image(image, std::string("monitors-change-") + c.name) << " "
                          << describe(kill_program(&program));
    ASSERT_TRUE(set_outputs(desk.xorg.server, c.changed)) << describe(lit_outputs(desk.xorg.server));
    if (c.message.empty()) {
        ASSERT_TRUE(send_text(desk.display, "a"));
        bool two_pixel = wait_for_image(desk.display, area,
                                        [](const Image &i) { return picture_mismatch(i, TWO_PIXEL).empty(); },
                                        SUPPORT_TIMEOUT_MS, &image);
        EXPECT_TRUE(two_pixel) << picture_mismatch(image, TWO_PIXEL) << " "
                               << save_image(image, std::string("monitors-change-a-") + c.name);
        send_text(desk.display, "q");
    }
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    if (c.message.empty()) {
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
        EXPECT_EQ(result.err, "");
        return;
    }
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    EXPECT_EQ(result.err.rfind("fatal error: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    for (const std::string &part : c.message)
        EXPECT_NE(result.err.find(part), std::string::npos) << "no \"" << part << "\" in " << result.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MonitorChanges, testing::Values(
    ChangeCase{"ChosenSwitchedOff", SIDE_BY_SIDE, SECOND, 1, {SIDE_BY_SIDE[0]},
               {"1280 x 1024", "switched off"}},
    ChangeCase{"ChosenRemoded", SIDE_BY_SIDE, SECOND, 1,
               {SIDE_BY_SIDE[0], {"DUMMY1", 1024, 768, 1600, 0}}, {"from 1280 x 1024 to 1024 x 768"}},
    ChangeCase{"PrimaryRemoded", SIDE_BY_SIDE, {}, 0,
               {{"DUMMY0", 1280, 1024, 0, 0}, {"DUMMY1", 1280, 1024, 1600, 0}},
               {"from 1600 x 1200 to 1280 x 1024"}},
    // Alone, classic SDL would switch to the driver's largest mode.
    ChangeCase{"OneMonitorRemoded", ONE_MONITOR, {}, 0, {{"DUMMY0", 1280, 1024, 0, 0}},
               {"from 1600 x 1200 to 1280 x 1024"}, {"-x", "1600", "-y", "1200"}},
    // The other monitor's changes leave the full screen as it was.
    ChangeCase{"OtherSwitchedOff", SIDE_BY_SIDE, {}, 0, {SIDE_BY_SIDE[0]}, {}},
    ChangeCase{"OtherRemoded", SIDE_BY_SIDE, {}, 0,
               {SIDE_BY_SIDE[0], {"DUMMY1", 1024, 768, 1600, 0}}, {}}),
    case_name<ChangeCase>);
// clang-format on

// ---- the monitor's native mode ----

// The note names the monitor that shows the picture: DUMMY0's EDID gives
// its own 1600 x 1200, DUMMY1's 1920 x 1080, which its 1280 x 1024 is not.
struct NativeCase {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> options;
    int chosen;  // index in SIDE_BY_SIDE
    const char *classic_err;
    const char *compat_err;
};

void PrintTo(const NativeCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr const char *NOTE_SECOND_SCALED =
    "note: the monitor's native mode is 1920 x 1080 (from its EDID); this 1280 x 1024 picture "
    "is scaled by the monitor\n";

bool set_edids(const XorgServer &xorg)
{
    return set_output_edid(xorg.server, "DUMMY0", edid_of_mode(EDID_1600X1200)) &&
           set_output_edid(xorg.server, "DUMMY1", edid_of_mode(EDID_1080P60));
}

class NativeMode : public OnXorg, public testing::WithParamInterface<NativeCase> {};

TEST_P(NativeMode, NotedWhereTheMonitorScales)
{
    const NativeCase &c = GetParam();
    ASSERT_TRUE(set_up_desk(&desk, SIDE_BY_SIDE, c.chosen));
    ASSERT_TRUE(set_edids(desk.xorg));
    RunningProgram program;
    WindowInfo info;
    bool started = start_on_desk(desk, &program, c.options, c.env, &info);
    if (started)
        send_text(desk.display, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    ASSERT_TRUE(started) << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.err, linked_sdl_is_compat() ? c.compat_err : c.classic_err);
    expect_outputs_as_before();
}

// Below the native mode on the primary: classic SDL (pixgrid, through
// RandR) switches the monitor to it; sdl12-compat scales it to the
// monitor's own mode, which its note tells, and the monitor scales nothing.
// A window on one of two monitors: which one holds it is the window
// manager's, and nothing is said.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeMode,
    testing::Values(
        NativeCase{"NativeOnThePrimary", {}, {}, 0, "", ""},
        NativeCase{"AnotherOnTheSecond", SECOND, {}, 1, NOTE_SECOND_SCALED, NOTE_SECOND_SCALED},
        NativeCase{"SwitchedBelowNative",
                   {"SDL_VIDEO_FULLSCREEN_DISPLAY=0"},
                   {"-x", "1024", "-y", "768"},
                   0,
                   "note: the monitor's native mode is 1600 x 1200 (from its EDID); this 1024 x "
                   "768 picture is scaled by the monitor\n",
                   "note: sdl12-compat shows the 1024 x 768 mode scaled to the desktop's 1600 x "
                   "1200, so the lines are not one pixel wide; for 1:1 leave out -x and -y, or "
                   "set the desktop to 1024 x 768 first\n"},
        NativeCase{"WindowOnTwoMonitors", {}, {"--window"}, 0, "", ""}),
    case_name<NativeCase>);

// A window on the one monitor: the desktop's mode is what the monitor
// scales, on either SDL.
TEST_F(OnXorg, NativeModeBehindAWindow)
{
    ASSERT_TRUE(start_xorg(&desk.xorg));
    ASSERT_TRUE(set_outputs(desk.xorg.server, {{"DUMMY0", 1600, 1200, 0, 0}}));
    ASSERT_TRUE(set_output_edid(desk.xorg.server, "DUMMY0", edid_of_mode(EDID_1080P60)));
    desk.display = open_display(desk.xorg.server);
    ASSERT_NE(desk.display, nullptr);
    RunningProgram program;
    WindowInfo info;
    bool started = start_on_desk(desk, &program, {"--window"}, {}, &info);
    if (started)
        send_text(desk.display, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    ASSERT_TRUE(started) << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.err,
              "note: the monitor's native mode is 1920 x 1080 (from its EDID); the desktop's "
              "1600 x 1200 mode, which shows this window, is scaled by the monitor\n");
}

// ---- two Wayland outputs ----

struct OutputCase {
    const char *name;
    bool xwayland;  // through Xwayland rather than SDL 2's Wayland driver
    int output;
};

void PrintTo(const OutputCase &c, std::ostream *out)
{
    *out << c.name;
}

long red_pixels(const Image &image)
{
    long red = 0;
    for (const Rgb &pixel : image.pixels)
        red += pixel == PICTURE_RED;
    return red;
}

class WaylandOutputs : public testing::TestWithParam<OutputCase> {};

// weston's two output windows side by side on the Xvfb's root: the full
// screen goes on the output that the number names, exact on sdl12-compat's
// path (SDL 2's Wayland driver). Classic SDL knows only Xwayland, where
// weston keeps its panel over the top: there the frame must be on the
// named output alone. The other output shows weston's own desktop, which
// has no pure red.
TEST_P(WaylandOutputs, OnTheNamedOutput)
{
    const OutputCase &c = GetParam();
    if (!linked_sdl_is_compat() && !c.xwayland)
        GTEST_SKIP() << "classic SDL has no Wayland driver";
    // SDL_VIDEODRIVER=x11 asks for it: weston's window manager then placed
    // the second output's full screen on the first in 5 of 6 runs.
    if (linked_sdl_is_compat() && c.xwayland)
        GTEST_SKIP() << "sdl12-compat uses the Wayland driver under a compositor; through "
                        "Xwayland weston's window manager chooses the output";
    WestonDesktop desktop;
    ASSERT_TRUE(start_weston(&desktop, 2, 1));
    std::vector<std::string> env = weston_env(desktop);
    env.push_back("SDL_VIDEO_FULLSCREEN_DISPLAY=" + std::to_string(c.output));
    RunningProgram program;
    bool started = point_at_output(desktop, c.output) &&
                   start_program(&program, pixgrid_argv({}), env);
    auto on_output = [](const Image &i) {
        return linked_sdl_is_compat() ? shows_start(i) : red_pixels(i) > 0;
    };
    Image image;
    bool shown = started && wait_for_image(desktop.display, weston_output(c.output), on_output,
                                           SUPPORT_TIMEOUT_MS, &image);
    Image other;
    bool read = read_window(desktop.display, weston_output(1 - c.output), &other);
    if (started)
        send_text(desktop.display, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    stop_weston(&desktop);
    ASSERT_TRUE(shown) << picture_mismatch(image, START) << " "
                       << save_image(image, std::string("monitors-wayland-") + c.name) << " "
                       << describe(result);
    ASSERT_TRUE(read);
    EXPECT_EQ(red_pixels(other), 0)
        << save_image(other, std::string("monitors-wayland-other-") + c.name);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaylandOutputs,
                         testing::Values(OutputCase{"Wayland0", false, 0},
                                         OutputCase{"Wayland1", false, 1},
                                         OutputCase{"Xwayland0", true, 0},
                                         OutputCase{"Xwayland1", true, 1}),
                         case_name<OutputCase>);

}  // namespace
