// The test loop from the outside: pixgrid in a window on a private Xvfb,
// real key presses through XTEST, and the window's pixels held against the
// picture model after every step of a scripted sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "case_name.h"
#include "pattern_model.h"
#include "test_support.h"

namespace {

constexpr int WINDOW_SCREEN_WIDTH = 800;
constexpr int WINDOW_SCREEN_HEIGHT = 600;
constexpr int WINDOW_POLL_US = 10000;
constexpr int WINDOW_END_MS = 5000;

const std::vector<std::string> WINDOW_DEFAULT = {"--window"};
const std::vector<std::string> WINDOW_SMALL = {"--window", "-x", "300", "-y", "200"};

// One step: type text (repeated), or press a key by its X name (repeated),
// then the picture must show the state. A settled step's key changes
// nothing, so its picture is the same before and after the program has
// read it: there the fault library's trace shows that the key's frame has
// been drawn before the picture counts.
struct Step {
    const char *text;  // may be empty
    const char *key;   // X keysym name, or null
    int repeat;
    ScreenState state;
    bool settled;
};

constexpr Step type(const char *text, ScreenState state)
{
    return {text, nullptr, 1, state, false};
}

constexpr Step type_times(const char *text, int repeat, ScreenState state)
{
    return {text, nullptr, repeat, state, false};
}

constexpr Step press(const char *key, ScreenState state, int repeat = 1)
{
    return {"", key, repeat, state, false};
}

constexpr Step type_no_command(const char *text, ScreenState state)
{
    return {text, nullptr, 1, state, true};
}

constexpr Step press_no_command(const char *key, ScreenState state)
{
    return {"", key, 1, state, true};
}

struct Sequence {
    const char *name;
    std::vector<std::string> options;
    std::vector<std::string> faults;  // fault library settings besides its trace
    int width;  // of the window
    int height;
    std::vector<Step> steps;
};

void PrintTo(const Sequence &sequence, std::ostream *out)
{
    *out << sequence.name;
}

constexpr ScreenState with(int pattern, Rgb colour, int spacing = 32, int x_offset = 0,
                           int y_offset = 0, int overlay = OVERLAY_NONE)
{
    return {pattern, colour, spacing, x_offset, y_offset, overlay};
}

// Every pattern and colour, letters in both cases, help over several.
const Sequence PATTERNS_AND_COLOURS = {
    "PatternsAndColours", WINDOW_DEFAULT, {}, 620, 460,
    {
        type("", PICTURE_START),
        type("v", with(PATTERN_VERTICAL, PICTURE_RED)),
        type("G", with(PATTERN_VERTICAL, PICTURE_GREEN)),
        type("h", with(PATTERN_HORIZONTAL, PICTURE_GREEN)),
        type("b", with(PATTERN_HORIZONTAL, PICTURE_BLUE)),
        type("D", with(PATTERN_DOTS, PICTURE_BLUE)),
        type("w", with(PATTERN_DOTS, PICTURE_WHITE)),
        type("X", with(PATTERN_DIAGONAL, PICTURE_WHITE)),
        type("R", with(PATTERN_DIAGONAL, PICTURE_RED)),
        type("?", with(PATTERN_DIAGONAL, PICTURE_RED, 32, 0, 0, OVERLAY_HELP)),
        type("S", with(PATTERN_SOLID, PICTURE_RED)),
        type("g", with(PATTERN_SOLID, PICTURE_GREEN)),
        type("W", with(PATTERN_SOLID, PICTURE_WHITE)),
        type("k", with(PATTERN_SOLID, PICTURE_BLACK)),
        type("/", with(PATTERN_SOLID, PICTURE_BLACK, 32, 0, 0, OVERLAY_HELP)),
        type("C", with(PATTERN_CROSSHATCH, PICTURE_BLACK)),  // black on black
        type("B", with(PATTERN_CROSSHATCH, PICTURE_BLUE)),
        type("x", with(PATTERN_DIAGONAL, PICTURE_BLUE)),
        type("K", with(PATTERN_DIAGONAL, PICTURE_BLACK)),
        type("/", with(PATTERN_DIAGONAL, PICTURE_BLACK, 32, 0, 0, OVERLAY_HELP)),
        type("?", with(PATTERN_DIAGONAL, PICTURE_BLACK)),
        type("V", with(PATTERN_VERTICAL, PICTURE_BLACK)),
        type("r", with(PATTERN_VERTICAL, PICTURE_RED)),
        type("H", with(PATTERN_HORIZONTAL, PICTURE_RED)),
        type("d", with(PATTERN_DOTS, PICTURE_RED)),
        type("s", with(PATTERN_SOLID, PICTURE_RED)),
        type("c", with(PATTERN_CROSSHATCH, PICTURE_RED)),
    },
};

ScreenState vertical(int spacing, int x_offset = 0, int y_offset = 0)
{
    return with(PATTERN_VERTICAL, PICTURE_RED, spacing, x_offset, y_offset);
}

ScreenState crosshatch(int spacing, int x_offset, int y_offset)
{
    return with(PATTERN_CROSSHATCH, PICTURE_RED, spacing, x_offset, y_offset);
}

// The spacing keys, presets, the bound of "+" and the offsets that wrap.
const Sequence SPACING_AND_OFFSETS = {
    "SpacingAndOffsets", WINDOW_DEFAULT, {}, 620, 460,
    {
        type("v", vertical(32)),
        type("+", vertical(33)),
        type("=", vertical(34)),
        type("-", vertical(33)),
        type("0", vertical(4)),
        type("1", vertical(8)),
        type("2", vertical(16)),
        type("3", vertical(32)),
        type("4", vertical(64)),
        type("5", vertical(96)),
        type("6", vertical(128)),
        type("7", vertical(192)),
        type("8", vertical(256)),
        type("9", vertical(320)),
        type_times("+", 139, vertical(459)),  // one below the height
        type("+", vertical(459)),
        type("3", vertical(32)),
        type("c", crosshatch(32, 0, 0)),
        press("Left", crosshatch(32, 31, 0)),
        press("Left", crosshatch(32, 30, 0)),
        press("Up", crosshatch(32, 30, 31)),
        press("Down", crosshatch(32, 30, 1), 2),
        type("0", crosshatch(4, 2, 1)),  // 30 and 1 reduced, not reset
        press("Right", crosshatch(4, 1, 1), 3),
        type("3", crosshatch(32, 1, 1)),
        type("x", with(PATTERN_DIAGONAL, PICTURE_RED, 32, 1, 1)),
        type("d", with(PATTERN_DOTS, PICTURE_RED, 32, 1, 1)),
        type("a", with(PATTERN_VERTICAL, PICTURE_WHITE, 2, 0, 1)),
        type("h", with(PATTERN_HORIZONTAL, PICTURE_WHITE, 2, 0, 1)),
        type("-", with(PATTERN_HORIZONTAL, PICTURE_WHITE, 2, 0, 1)),
        type("s", with(PATTERN_SOLID, PICTURE_WHITE, 2, 0, 1)),
        type("+", with(PATTERN_SOLID, PICTURE_WHITE, 2, 0, 1)),
        type("9", with(PATTERN_SOLID, PICTURE_WHITE, 2, 0, 1)),
        press("Left", with(PATTERN_SOLID, PICTURE_WHITE, 2, 1, 1)),
        type("v", with(PATTERN_VERTICAL, PICTURE_WHITE, 2, 1, 1)),
    },
};

constexpr ScreenState START_HELP = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HELP};

// "z", space and Shift alone keep the picture and the panel. That the hint
// stays shows in the picture of the key's own frame, which the trace says
// has been drawn; that help stays also shows in what the next "/" does.
const Sequence NO_COMMAND = {
    "KeysThatAreNoCommand", WINDOW_DEFAULT, {}, 620, 460,
    {
        type("", PICTURE_START),
        type_no_command("z", PICTURE_START),
        type_no_command(" ", PICTURE_START),
        press_no_command("Shift", PICTURE_START),
        type("/", START_HELP),
        type_no_command("z", START_HELP),
        press_no_command("space", START_HELP),
        press_no_command("Shift", START_HELP),
        type("/", with(PATTERN_CROSSHATCH, PICTURE_RED)),
        type("v", vertical(32)),
        type_no_command("z", vertical(32)),
    },
};

// 300 x 200: both panels clipped (help on both sides), and a smaller bound.
const Sequence SMALL_WINDOW = {
    "SmallWindow", WINDOW_SMALL, {}, 300, 200,
    {
        type("", PICTURE_START),
        type("?", START_HELP),
        type("/", with(PATTERN_CROSSHATCH, PICTURE_RED)),
        type("v", vertical(32)),
        type("9", vertical(32)),
        type("8", vertical(32)),
        type("7", vertical(192)),
        type_times("+", 7, vertical(199)),
        type("+", vertical(199)),
        type("x", with(PATTERN_DIAGONAL, PICTURE_RED, 199)),
        press("Right", with(PATTERN_DIAGONAL, PICTURE_RED, 199, 1)),
        press("Left", with(PATTERN_DIAGONAL, PICTURE_RED, 199, 198), 2),
        type("/", with(PATTERN_DIAGONAL, PICTURE_RED, 199, 198, 0, OVERLAY_HELP)),
        type("a", with(PATTERN_VERTICAL, PICTURE_WHITE, 2)),
    },
};

// A screen that must be locked for drawing: every frame on it.
const std::vector<std::string> WINDOW_MUST_LOCK = {"PIXGRID_FAULT_MUST_LOCK=1"};
const Sequence MUST_LOCK_PATTERNS = {
    "PatternsOnAMustLockScreen", WINDOW_DEFAULT, WINDOW_MUST_LOCK, 620, 460,
    {
        type("v", vertical(32)),
        type("g", with(PATTERN_VERTICAL, PICTURE_GREEN)),
        type("h", with(PATTERN_HORIZONTAL, PICTURE_GREEN)),
        type("d", with(PATTERN_DOTS, PICTURE_GREEN)),
        type("x", with(PATTERN_DIAGONAL, PICTURE_GREEN)),
        type("c", with(PATTERN_CROSSHATCH, PICTURE_GREEN)),
        type("s", with(PATTERN_SOLID, PICTURE_GREEN)),
        type("a", with(PATTERN_VERTICAL, PICTURE_WHITE, 2)),
    },
};

// The panels on such a screen: SDL (classic and sdl12-compat alike) refuses
// a blit onto a surface that its caller holds locked, so a panel shown under
// the screen's lock would never appear.
const Sequence MUST_LOCK_PANELS = {
    "PanelsOnAMustLockScreen", WINDOW_DEFAULT, WINDOW_MUST_LOCK, 620, 460,
    {
        type("", PICTURE_START),
        type("?", START_HELP),
    },
};

// The lines of the trace that begin with the prefix.
std::string repeated(const char *text, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += text;
    return all;
}

class Window : public testing::TestWithParam<Sequence> {
protected:
    void SetUp() override
    {
        const Sequence &sequence = GetParam();
        trace = scratch_path(std::string("loop-window-") + sequence.name);
        std::vector<std::string> faults = sequence.faults;
        faults.push_back(fault_trace_setting(trace));
        ASSERT_TRUE(begin_session(&session, WINDOW_SCREEN_WIDTH, WINDOW_SCREEN_HEIGHT,
                                  sequence.options, fault_env(faults)))
            << describe(end_session(&session, 0));
        ASSERT_EQ(session.info.width, sequence.width);
        ASSERT_EQ(session.info.height, sequence.height);
    }
    void TearDown() override
    {
        end_session(&session, 0);
        unlink(trace.c_str());
    }

    bool send(const Step &step)
    {
        if (step.key) {
            for (int i = 0; i < step.repeat; i++)
                if (!send_key(session.display, step.key))
                    return false;
            return true;
        }
        return send_text(session.display, repeated(step.text, step.repeat).c_str());
    }

    // Waits for the state's picture; a settled step first waits for its
    // key's frames in the trace, so that the picture read is theirs. (Each
    // redraw updates the whole frame before the panel's rectangle, so the
    // panel may be missing for a moment; only what the picture comes back to
    // counts.)
    void expect_picture(const Step &step, size_t index)
    {
        frames += step_frames(step);
        if (step.settled) {
            ASSERT_NO_FATAL_FAILURE(wait_for_frames(index));
        }
        ASSERT_NO_FATAL_FAILURE(wait_for_state(step.state, index));
    }

    // One frame for every key code: every character typed, every named key
    // but Shift alone.
    static size_t step_frames(const Step &step)
    {
        size_t per_time = step.key ? (strcmp(step.key, "Shift") == 0 ? 0 : 1) : strlen(step.text);
        return per_time * static_cast<size_t>(step.repeat);
    }

    void wait_for_frames(size_t index)
    {
        const Sequence &sequence = GetParam();
        std::string whole = "SDL_UpdateRect 0 0 " + std::to_string(sequence.width) + " " +
                            std::to_string(sequence.height);
        long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS;
        size_t drawn = 0;
        while ((drawn = count_lines(read_text_file(trace), whole)) < frames && monotonic_ms() < deadline)
            usleep(WINDOW_POLL_US);
        ASSERT_GE(drawn, frames) << "step " << index << ": the key's frame never came";
    }

    void wait_for_state(const ScreenState &state, size_t index)
    {
        Image last;
        bool shown = wait_for_image(
            session.display, session.info,
            [&state](const Image &image) { return picture_mismatch(image, state).empty(); },
            SUPPORT_TIMEOUT_MS, &last);
        ASSERT_TRUE(shown) << "step " << index << ": " << picture_mismatch(last, state) << "; "
                           << save_image(last, "loop-window");
    }

    WindowSession session;
    std::string trace;  // the fault library's trace of the run
    size_t frames = 1;  // whole frames the keys so far must have drawn, the first included
};

TEST_P(Window, ShowsTheModelsPictureAfterEveryStep)
{
    const std::vector<Step> &steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); i++) {
        ASSERT_TRUE(send(steps[i])) << "step " << i;
        expect_picture(steps[i], i);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(program_running(session.program)) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Window,
                         testing::Values(PATTERNS_AND_COLOURS, SPACING_AND_OFFSETS, NO_COMMAND,
                                         SMALL_WINDOW, MUST_LOCK_PATTERNS, MUST_LOCK_PANELS),
                         case_name<Sequence>);

// ---- what each turn updates, from the fault library's trace ----

constexpr int UPDATE_WHOLE = 0;  // the frame: the whole window
constexpr int UPDATE_HINT = 1;   // then the panel's rectangle, clipped
constexpr int UPDATE_HELP = 2;

struct UpdateStep {
    const char *text;
    const char *key;  // by X name, or null
    std::vector<int> updates;
};

// One frame for each key code, also for one that is no command; none for
// Shift alone, and none after a close request.
const std::vector<UpdateStep> UPDATE_STEPS = {
    {"", nullptr, {UPDATE_WHOLE, UPDATE_HINT}},
    {"z", nullptr, {UPDATE_WHOLE, UPDATE_HINT}},
    {"", "Shift", {}},
    {"/", nullptr, {UPDATE_WHOLE, UPDATE_HELP}},
    {"", "space", {UPDATE_WHOLE, UPDATE_HELP}},
    {"/", nullptr, {UPDATE_WHOLE}},
    {"v", nullptr, {UPDATE_WHOLE}},
    {"", "Shift", {}},
};

struct UpdateCase {
    const char *name;
    std::vector<std::string> options;
    const char *lines[3];  // the trace line of each kind of update
};

void PrintTo(const UpdateCase &c, std::ostream *out)
{
    *out << c.name;
}

std::vector<std::string> update_lines(const std::string &path)
{
    return trace_lines(read_text_file(path), "SDL_UpdateRect ");
}

class Updates : public testing::TestWithParam<UpdateCase> {
protected:
    void SetUp() override
    {
        path = scratch_path(std::string("loop-trace-") + GetParam().name);
    }
    void TearDown() override { unlink(path.c_str()); }

    // Waits for the count, then the lines must be the wanted ones. An update
    // too many for this step comes before the next step's own and shows
    // there; after the last step the program's end closes the trace.
    void expect_lines(const std::vector<std::string> &wanted, size_t step)
    {
        long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS;
        while (update_lines(path).size() < wanted.size() && monotonic_ms() < deadline)
            usleep(WINDOW_POLL_US);
        EXPECT_EQ(update_lines(path), wanted) << "after step " << step;
    }

    std::string path;
};

TEST_P(Updates, OneWholeFramePerKeyCodeThenThePanel)
{
    const UpdateCase &c = GetParam();
    WindowSession session;
    ASSERT_TRUE(begin_session(&session, WINDOW_SCREEN_WIDTH, WINDOW_SCREEN_HEIGHT, c.options,
                              fault_env({fault_trace_setting(path)})))
        << describe(end_session(&session, 0));
    std::vector<std::string> wanted;
    for (size_t i = 0; i < UPDATE_STEPS.size(); i++) {
        const UpdateStep &step = UPDATE_STEPS[i];
        if (step.key) {
            EXPECT_TRUE(send_key(session.display, step.key));
        }
        EXPECT_TRUE(send_text(session.display, step.text));
        for (int update : step.updates)
            wanted.push_back(c.lines[update]);
        expect_lines(wanted, i);
    }
    EXPECT_TRUE(send_close_request(session.display, session.info));
    ProgramResult result = end_session(&session, WINDOW_END_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(update_lines(path), wanted) << "after the close request";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Updates,
    testing::Values(UpdateCase{"Default",
                               WINDOW_DEFAULT,
                               {"SDL_UpdateRect 0 0 620 460", "SDL_UpdateRect 195 215 230 30",
                                "SDL_UpdateRect 10 0 600 460"}},
                    UpdateCase{"Small",
                               WINDOW_SMALL,
                               {"SDL_UpdateRect 0 0 300 200", "SDL_UpdateRect 35 85 230 30",
                                "SDL_UpdateRect 0 0 300 200"}}),
    case_name<UpdateCase>);

// ---- the ways out ----

struct EndCase {
    const char *name;
    std::vector<std::string> options;
    const char *before;  // typed first: the state the program ends from
    const char *text;    // then this, or
    const char *key;     // this key by name, or
    bool close_request;  // a request to close the window
};

void PrintTo(const EndCase &c, std::ostream *out)
{
    *out << c.name;
}

class Ends : public testing::TestWithParam<EndCase> {};

TEST_P(Ends, WithStatus0)
{
    const EndCase &c = GetParam();
    WindowSession session;
    ASSERT_TRUE(begin_session(&session, WINDOW_SCREEN_WIDTH, WINDOW_SCREEN_HEIGHT, c.options, {}))
        << describe(end_session(&session, 0));
    EXPECT_TRUE(send_text(session.display, c.before));
    if (c.key) {
        EXPECT_TRUE(send_key(session.display, c.key));
    }
    EXPECT_TRUE(send_text(session.display, c.text));
    if (c.close_request) {
        EXPECT_TRUE(send_close_request(session.display, session.info));
    }
    ProgramResult result = end_session(&session, WINDOW_END_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ends,
    testing::Values(EndCase{"LowerQ", WINDOW_DEFAULT, "", "q", nullptr, false},
                    EndCase{"UpperQ", WINDOW_DEFAULT, "x?", "Q", nullptr, false},
                    EndCase{"Escape", WINDOW_DEFAULT, "s", "", "Escape", false},
                    EndCase{"CloseRequest", WINDOW_DEFAULT, "/", "", nullptr, true},
                    EndCase{"SmallLowerQ", WINDOW_SMALL, "?", "q", nullptr, false},
                    EndCase{"SmallUpperQ", WINDOW_SMALL, "", "Q", nullptr, false},
                    EndCase{"SmallEscape", WINDOW_SMALL, "d", "", "Escape", false},
                    EndCase{"SmallCloseRequest", WINDOW_SMALL, "", "", nullptr, true},
                    EndCase{"ShiftAloneThenUpperQ", WINDOW_DEFAULT, "", "Q", "Shift", false},
                    EndCase{"FullScreenQ", {}, "", "q", nullptr, false},
                    EndCase{"FullScreenCloseRequest", {}, "", "", nullptr, true}),
    case_name<EndCase>);

}  // namespace
