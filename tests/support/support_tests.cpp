// Checks of the helpers themselves, where a fault would make other tests
// pass or fail for the wrong reason: exit statuses and signals, the time
// limit, separate streams, and key presses that really reach pixgrid.
#include <csignal>
#include <gtest/gtest.h>

#include "case_name.h"
#include "test_support.h"

namespace {

constexpr int SUPPORT_TEST_LIMIT_MS = 5000;
const Rgb SUPPORT_BLACK = {0, 0, 0};
const Rgb SUPPORT_RED = {255, 0, 0};
const Rgb SUPPORT_GREEN = {0, 255, 0};
const Rgb SUPPORT_WHITE = {255, 255, 255};

struct ShellCase {
    const char *name;
    const char *script;
    std::vector<std::string> env;
    int limit_ms;
    bool exited;
    int status;
    int signal;
    bool timed_out;
    const char *out;
    const char *err;
};

void PrintTo(const ShellCase &c, std::ostream *out)
{
    *out << c.name;
}

class SupportProcess : public testing::TestWithParam<ShellCase> {};

TEST_P(SupportProcess, ReportsHowTheChildEnded)
{
    const ShellCase &c = GetParam();
    ProgramResult result = run_program({"/bin/sh", "-c", c.script}, c.env, c.limit_ms);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exited, c.exited) << describe(result);
    if (c.exited) {
        EXPECT_EQ(result.exit_status, c.status);
    }
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.timed_out, c.timed_out);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SupportProcess,
    testing::Values(
        ShellCase{"Status", "echo out; echo err >&2; exit 3", {}, SUPPORT_TEST_LIMIT_MS, true, 3,
                  0, false, "out\n", "err\n"},
        ShellCase{"Signal", "echo x >&2; kill -SEGV $$", {}, SUPPORT_TEST_LIMIT_MS, false, 0,
                  SIGSEGV, false, "", "x\n"},
        ShellCase{"TimeLimit", "echo started; exec sleep 30", {}, 200, false, 0, SIGKILL, true,
                  "started\n", ""},
        ShellCase{"Environment", "echo \"$ONE-${HOME+home}\"", {"ONE=1", "HOME"},
                  SUPPORT_TEST_LIMIT_MS, true, 0, 0, false, "1-\n", ""},
        ShellCase{"NoInput", "cat; echo done", {}, SUPPORT_TEST_LIMIT_MS, true, 0, 0, false,
                  "done\n", ""}),
    case_name<ShellCase>);

TEST(SupportBackground, RunsUntilKilled)
{
    RunningProgram program;
    ASSERT_TRUE(start_program(&program, {"/bin/sleep", "30"}, {}));
    EXPECT_TRUE(program_running(program));
    ProgramResult result = kill_program(&program);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_FALSE(program_running(program));
}

TEST(SupportXvfb, ParallelServersGetTheirOwnDisplayAndSize)
{
    XvfbServer first;
    XvfbServer second;
    ASSERT_TRUE(start_xvfb(&first, 640, 480));
    ASSERT_TRUE(start_xvfb(&second, 320, 200));
    EXPECT_NE(first.display, second.display);
    Display *display = open_display(second);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(DisplayWidth(display, DefaultScreen(display)), 320);
    EXPECT_EQ(DisplayHeight(display, DefaultScreen(display)), 200);
    XCloseDisplay(display);
    stop_xvfb(&second);
    stop_xvfb(&first);
}

bool filled_with(const Image &image, Rgb colour)
{
    for (const Rgb &pixel : image.pixels)
        if (!(pixel == colour))
            return false;
    return !image.pixels.empty();
}

// Columns 0 to 99 of row 5 that show the colour (a row clear of the panels).
std::vector<int> columns_with(const Image &image, Rgb colour)
{
    std::vector<int> columns;
    for (int x = 0; x < 100 && x < image.width; x++)
        if (pixel_at(image, x, 5) == colour)
            columns.push_back(x);
    return columns;
}

// pixgrid in a 620 x 460 window on its own server.
class SupportKeys : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(begin_session(&session, 800, 600, {"--window"}, {}))
            << describe(end_session(&session, 0));
        Image first;
        ASSERT_TRUE(wait_for_image(
            session.display, session.info,
            [](const Image &image) { return pixel_at(image, 0, 5) == SUPPORT_RED; },
            SUPPORT_TIMEOUT_MS, &first));
    }
    void TearDown() override { end_session(&session, 0); }

    // Types, then waits for the picture that the predicate describes.
    void expect_after(const char *text, const std::function<bool(const Image &)> &predicate)
    {
        ASSERT_TRUE(send_text(session.display, text));
        Image last;
        EXPECT_TRUE(wait_for_image(session.display, session.info, predicate, SUPPORT_TIMEOUT_MS,
                                   &last))
            << "after \"" << text << "\": " << save_image(last, "support-keys");
    }

    WindowSession session;
};

TEST_F(SupportKeys, FindsTheWindowAtItsSize)
{
    EXPECT_EQ(session.info.width, 620);
    EXPECT_EQ(session.info.height, 460);
}

TEST_F(SupportKeys, LettersReachTheProgramWithAndWithoutShift)
{
    expect_after("sw", [](const Image &image) { return filled_with(image, SUPPORT_WHITE); });
    expect_after("G", [](const Image &image) { return filled_with(image, SUPPORT_GREEN); });
}

TEST_F(SupportKeys, ShiftedAndPlainSymbolsReachTheProgram)
{
    // "?" needs Shift on the keyboard, "/" does not; both toggle the help panel.
    expect_after("sk?", [](const Image &image) { return !filled_with(image, SUPPORT_BLACK); });
    expect_after("/", [](const Image &image) { return filled_with(image, SUPPORT_BLACK); });
    expect_after("rv", [](const Image &image) {
        return columns_with(image, SUPPORT_RED) == std::vector<int>{0, 32, 64, 96};
    });
    expect_after("+", [](const Image &image) {
        return columns_with(image, SUPPORT_RED) == std::vector<int>{0, 33, 66, 99};
    });
    expect_after("=", [](const Image &image) {
        return columns_with(image, SUPPORT_RED) == std::vector<int>{0, 34, 68};
    });
}

TEST_F(SupportKeys, RepeatedKeysAreNotTakenForAutoRepeat)
{
    expect_after("v++++", [](const Image &image) {
        return columns_with(image, SUPPORT_RED) == std::vector<int>{0, 36, 72};
    });
}

TEST_F(SupportKeys, NamedKeysReachTheProgram)
{
    expect_after("v", [](const Image &image) { return pixel_at(image, 0, 5) == SUPPORT_RED; });
    ASSERT_TRUE(send_key(session.display, "Right"));
    expect_after("", [](const Image &image) {
        return columns_with(image, SUPPORT_RED) == std::vector<int>{1, 33, 65, 97};
    });
    ASSERT_TRUE(send_key(session.display, "Left"));
    ASSERT_TRUE(send_key(session.display, "Left"));
    expect_after("", [](const Image &image) {
        return columns_with(image, SUPPORT_RED) == std::vector<int>{31, 63, 95};
    });
}

// The ways out (q, Escape, a close request, in a window and full screen)
// are the loop's Ends tests (tests/loop/window_test.cpp).

}  // namespace
