// The command line and the console text, the -x/-y values, and the fatal
// errors of start-up and of the first frame. All under SDL's dummy driver:
// no display is needed to read options or to open a window there.
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "cli_helpers.h"
#include "platform.h"

namespace {

std::string help_text()
{
    return usage_text() + command_keys_text();
}

std::string usage_error(const std::string &message)
{
    return fatal(message) + usage_text();
}

std::string unrecognized(const std::string &argument)
{
    return usage_error("unrecognized option '" + argument + "'\n");
}

struct OptionCase {
    const char *name;
    std::vector<std::string> options;
    int status;
    std::string err;
};

void PrintTo(const OptionCase &c, std::ostream *out)
{
    *out << c.name;
}

class CliOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(CliOptions, EndWithTheirStatusAndText)
{
    const OptionCase &c = GetParam();
    expect_ended(run_program(pixgrid_argv(c.options), CLI_DUMMY, CLI_LIMIT_MS), c.status, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Help, CliOptions,
    testing::Values(
        OptionCase{"Help", {"--help"}, 0, help_text()},
        OptionCase{"QuestionMark", {"-?"}, 0, help_text()},
        // Nothing after --help is read, not even an error.
        OptionCase{"HelpThenUnknown", {"--help", "--bogus"}, 0, help_text()},
        OptionCase{"HelpThenDanglingX", {"-?", "-x"}, 0, help_text()},
        OptionCase{"HelpAfterOtherOptions", {"-w", "-x", "abc", "-y", "0", "--help"}, 0,
                   help_text()},
        OptionCase{"UnknownThenHelp", {"--bogus", "--help"}, 1, unrecognized("--bogus")}),
    case_name<OptionCase>);

INSTANTIATE_TEST_SUITE_P(
    Unrecognized, CliOptions,
    testing::Values(OptionCase{"UpperCaseHelp", {"--HELP"}, 1, unrecognized("--HELP")},
                    OptionCase{"UpperCaseW", {"-W"}, 1, unrecognized("-W")},
                    OptionCase{"MixedCaseWindow", {"--Window"}, 1, unrecognized("--Window")},
                    OptionCase{"UpperCaseX", {"-X", "800"}, 1, unrecognized("-X")},
                    OptionCase{"WindowEqualsValue", {"--window=yes"}, 1,
                               unrecognized("--window=yes")},
                    OptionCase{"HelpEqualsValue", {"--help=1"}, 1, unrecognized("--help=1")},
                    OptionCase{"ListModesEqualsValue", {"--list-modes=all"}, 1,
                               unrecognized("--list-modes=all")},
                    OptionCase{"XEqualsValue", {"-x=800"}, 1, unrecognized("-x=800")},
                    OptionCase{"XJoinedDigits", {"-x1024"}, 1, unrecognized("-x1024")},
                    OptionCase{"YJoinedDigits", {"-y768"}, 1, unrecognized("-y768")},
                    OptionCase{"Prefix", {"--list"}, 1, unrecognized("--list")},
                    OptionCase{"SingleDashWindow", {"-window"}, 1, unrecognized("-window")},
                    OptionCase{"ShortH", {"-h"}, 1, unrecognized("-h")},
                    OptionCase{"BareWord", {"help"}, 1, unrecognized("help")},
                    OptionCase{"Dash", {"-"}, 1, unrecognized("-")},
                    OptionCase{"DoubleDash", {"--"}, 1, unrecognized("--")},
                    OptionCase{"Empty", {""}, 1, unrecognized("")},
                    OptionCase{"TrailingBlank", {"--window "}, 1, unrecognized("--window ")},
                    // Values are consumed first, and the first error ends the run.
                    OptionCase{"AfterValidOptions", {"-x", "800", "-w", "--bogus"}, 1,
                               unrecognized("--bogus")},
                    OptionCase{"FirstOfTwo", {"--one", "--two"}, 1, unrecognized("--one")}),
    case_name<OptionCase>);

INSTANTIATE_TEST_SUITE_P(
    MissingValue, CliOptions,
    testing::Values(
        OptionCase{"XAlone", {"-x"}, 1, usage_error("-x option must be followed by resolution\n")},
        OptionCase{"YAlone", {"-y"}, 1, usage_error("-y option must be followed by resolution\n")},
        OptionCase{"YLastAfterOthers", {"-w", "-x", "800", "-y"}, 1,
                   usage_error("-y option must be followed by resolution\n")},
        OptionCase{"XLastAfterX", {"-x", "5", "-x"}, 1,
                   usage_error("-x option must be followed by resolution\n")},
        // "-y" is the value of "-x" (0), so no value is missing.
        OptionCase{"XTakesY", {"-w", "-x", "-y"}, 1,
                   usage_error("window size 0 x 460 out of range (1 to 16383)\n")}),
    case_name<OptionCase>);

// "-x --window" takes "--window" as the width (0): no window is opened, the
// run stays in full screen, where the dummy driver allows any size.
INSTANTIATE_TEST_SUITE_P(
    ValueIsNotAnOption, CliOptions,
    testing::Values(
        OptionCase{"XWindow", {"-x", "--window"}, 2,
                   fatal("all SDL resolutions available (on hardware?)\n")},
        OptionCase{"YW", {"-y", "-w"}, 2, fatal("all SDL resolutions available (on hardware?)\n")},
        OptionCase{"XHelp", {"-w", "-x", "--help"}, 1,
                   usage_error("window size 0 x 460 out of range (1 to 16383)\n")},
        OptionCase{"YListModes", {"-w", "-y", "--list-modes"}, 1,
                   usage_error("window size 620 x 0 out of range (1 to 16383)\n")}),
    case_name<OptionCase>);

// SDL's video comes up before any option is read, so every run, --help
// included, fails the same way when no driver can be had.
class CliNoDriver : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliNoDriver, FailsWithStatusTwoAndNoUsage)
{
    ProgramResult result =
        run_program(pixgrid_argv(GetParam()), {"SDL_VIDEODRIVER=no_such_driver"}, CLI_LIMIT_MS);
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 2);
    const std::string prefix = fatal("SDL initialization error ");
    EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    EXPECT_GT(result.err.size(), prefix.size() + 1) << "SDL's reason is missing";
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line only: " << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliNoDriver,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-?"},
                                         std::vector<std::string>{"--list-modes"},
                                         std::vector<std::string>{"--window"},
                                         std::vector<std::string>{"-x"},
                                         std::vector<std::string>{"--bogus"}));

// With no display at all, classic SDL falls back to a driver that shows
// nothing on a screen (text art in the terminal), which pixgrid refuses,
// for every command line, rather than draw where no one sees; sdl12-compat
// is sent to the console's KMS driver, which SDL 2 would otherwise try only
// after its off-screen one. Either message ends with what the console lacks,
// as this machine has it. The runtime folder is empty, so no compositor is
// found there either.
std::string console_lack(const char *path, const char *device, const char *groups)
{
    if (access(path, F_OK) != 0)
        return std::string("; no X or Wayland display, and no ") + device + " for the console\n";
    if (access(path, R_OK | W_OK) != 0)
        return std::string("; no X or Wayland display, and no access to ") + device +
               " for the console (" + groups + ")\n";
    return "\n";
}

class CliNoDisplay : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliNoDisplay, RefusesToRunWithoutADisplay)
{
    std::string folder = scratch_folder("no-display");
    ASSERT_NE(folder, "");
    ProgramResult result = run_program(
        pixgrid_argv(GetParam()),
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", std::string("XDG_RUNTIME_DIR=") + folder},
        CLI_LIMIT_MS);
    rmdir(folder.c_str());
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "") << "the text-mode driver wrote to standard output";
    if (!linked_sdl_is_compat()) {
        EXPECT_EQ(result.err, fatal("SDL initialization error no graphical display found (SDL "
                                    "chose the text-mode driver 'caca')") +
                                  console_lack("/dev/fb0", "/dev/fb0", "the video group, or root"));
        return;
    }
    // SDL 2's own reason for its KMS driver stands in the middle.
    EXPECT_TRUE(result.err.starts_with(fatal("SDL initialization error "))) << result.err;
    EXPECT_TRUE(result.err.ends_with(
        console_lack("/dev/dri/card0", "/dev/dri", "the video and input groups, or root")))
        << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line only: " << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliNoDisplay,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--window"},
                                         std::vector<std::string>{"--help"}));

// ---- hostile -x and -y values ----

struct HostileCase {
    const char *name;
    const char *value;
    int number;  // what the value reads as
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class CliHostileValue : public testing::TestWithParam<HostileCase> {
protected:
    // The full-screen list: the value must match one of these sizes exactly.
    static constexpr const char *MODES = "1920x1080,1280x1024,640x480";
};

bool in_range(int size)
{
    return size >= 1 && size <= 16383;
}

std::string window_size_error(int width, int height)
{
    return usage_error("window size " + std::to_string(width) + " x " + std::to_string(height) +
                       " out of range (1 to 16383)\n");
}

// The run ended with this status and text, or drew its first frame in a
// screen opened with this size; never a signal, never a hang.
void expect_outcome(const FrameRun &run, bool opens, const std::string &mode_line, int status,
                    const std::string &err)
{
    EXPECT_FALSE(run.result.timed_out && !run.drew) << "hung: " << describe(run.result);
    EXPECT_TRUE(run.drew || run.result.signal == 0) << describe(run.result);
    if (opens) {
        EXPECT_TRUE(run.drew) << describe(run.result);
        EXPECT_TRUE(has_line(run.trace, mode_line)) << run.trace;
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.out, "");
    } else {
        EXPECT_FALSE(run.drew);
        expect_ended(run.result, status, err);
    }
}

TEST_P(CliHostileValue, InAWindow)
{
    const HostileCase &c = GetParam();
    for (const char *axis : {"-x", "-y"}) {
        SCOPED_TRACE(std::string(axis) + " '" + c.value + "'");
        bool is_x = axis[1] == 'x';
        int width = is_x ? c.number : 620;
        int height = is_x ? 460 : c.number;
        bool opens = in_range(c.number);
        FrameRun run = run_to_first_frame({"--window", axis, c.value}, CLI_DUMMY, {});
        expect_outcome(run, opens, set_video_mode_line(width, height, 0), 1,
                       window_size_error(width, height));
    }
}

TEST_P(CliHostileValue, InFullScreen)
{
    const HostileCase &c = GetParam();
    const int widths[] = {1920, 1280, 640};
    const int heights[] = {1080, 1024, 480};
    for (const char *axis : {"-x", "-y"}) {
        SCOPED_TRACE(std::string(axis) + " '" + c.value + "'");
        bool is_x = axis[1] == 'x';
        int width = 1920;  // a negative value is any size: the largest mode
        int height = 1080;
        bool opens = c.number < 0;
        for (int i = 0; i < 3 && !opens; i++)
            if ((is_x ? widths[i] : heights[i]) == c.number) {
                opens = true;
                width = widths[i];
                height = heights[i];
            }
        FrameRun run = run_to_first_frame({axis, c.value}, CLI_DUMMY,
                                          {std::string("PIXGRID_FAULT_LIST_MODES=") + MODES});
        expect_outcome(run, opens, set_video_mode_line(width, height, CLI_FULLSCREEN_FLAGS), 2,
                       fatal("no matching SDL video modes found\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CliHostileValue,
    testing::Values(HostileCase{"Empty", "", 0}, HostileCase{"MinusOne", "-1", -1},
                    HostileCase{"MinusFive", "-5", -5}, HostileCase{"Zero", "0", 0},
                    HostileCase{"One", "1", 1}, HostileCase{"Largest", "16383", 16383},
                    HostileCase{"JustTooLarge", "16384", 16384},
                    HostileCase{"Int16Max", "32767", 32767},
                    HostileCase{"Int16Wrap", "32768", 32768},
                    HostileCase{"Forty000", "40000", 40000},
                    // 65536 + 620 and + 640: 16 bits of them would be a fine size.
                    HostileCase{"Uint16Wrap620", "66156", 66156},
                    HostileCase{"Uint16Wrap640", "66176", 66176},
                    HostileCase{"IntMax", "2147483647", INT_MAX},
                    HostileCase{"IntMaxPlusOne", "2147483648", INT_MAX},
                    // 2^32 + 640 would wrap to 640.
                    HostileCase{"TwoTo32Plus640", "4294967936", INT_MAX},
                    HostileCase{"Huge", "99999999999999999999999", INT_MAX},
                    HostileCase{"IntMin", "-2147483648", INT_MIN},
                    HostileCase{"BelowIntMin", "-2147483649", INT_MIN},
                    HostileCase{"LeadingBlank", " 12", 12}, HostileCase{"LeadingTab", "\t640", 640},
                    HostileCase{"Plus", "+5", 5}, HostileCase{"PlusSize", "+640", 640},
                    HostileCase{"TrailingLetters", "12abc", 12},
                    HostileCase{"Letters", "abc", 0}, HostileCase{"Hex", "0x280", 0},
                    HostileCase{"Exponent", "6.4e2", 6}),
    case_name<HostileCase>);

// ---- failures of SDL, reached through the fault library ----

struct FaultCase {
    const char *name;
    std::vector<std::string> options;
    std::vector<std::string> faults;
    std::string err;  // always with status 2
};

void PrintTo(const FaultCase &c, std::ostream *out)
{
    *out << c.name;
}

class CliFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CliFault, EndsWithStatusTwoAndItsMessage)
{
    const FaultCase &c = GetParam();
    std::string trace;
    expect_ended(run_traced(c.options, CLI_DUMMY, c.faults, &trace), 2, c.err);
    EXPECT_EQ(trace.find("SDL_UpdateRect"), std::string::npos) << "a frame was shown:\n" << trace;
}

// The first frame's lock is the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFault,
    testing::Values(
        FaultCase{"SetVideoModeWindow", {"--window"}, {"PIXGRID_FAULT_SET_VIDEO_MODE=all"},
                  fatal("can't set video mode: injected SDL_SetVideoMode failure\n")},
        FaultCase{"SetVideoModeFullScreen",
                  {},
                  {"PIXGRID_FAULT_SET_VIDEO_MODE=all", "PIXGRID_FAULT_LIST_MODES=1024x768"},
                  fatal("can't set video mode: injected SDL_SetVideoMode failure\n")},
        FaultCase{"LockInFrame", {"--window"}, {"PIXGRID_FAULT_LOCK_SURFACE=1"},
                  fatal("can't lock screen\n")}),
    case_name<FaultCase>);

// ---- a failing fill, chosen by what it covers ----

const std::string CLI_FILL_FAILED = fatal("SDL_FillRect failed; injected SDL_FillRect failure\n");
constexpr const char *CLI_INJECTED_FILL = "-> injected failure";

// A fill of the first frame of a 620 x 460 window: a crosshatch with lines
// at rows 0, 32, ..., 448. Whether the renderer paints such a rectangle with
// SDL_FillRect or with its own row copies is its choice; whichever fill of
// the frame fails must end the run with status 2 before anything is shown.
struct FillCase {
    const char *name;
    const char *area;  // PIXGRID_FAULT_FILL_RECT
    const char *what;
};

void PrintTo(const FillCase &c, std::ostream *out)
{
    *out << c.name;
}

class CliFillFault : public testing::TestWithParam<FillCase> {};

TEST_P(CliFillFault, EndsWithStatusTwoBeforeTheFrameShows)
{
    const FillCase &c = GetParam();
    FrameRun run = run_to_first_frame({"--window"}, CLI_DUMMY,
                                      {std::string("PIXGRID_FAULT_FILL_RECT=") + c.area});
    if (run.trace.find(CLI_INJECTED_FILL) == std::string::npos) {
        ASSERT_TRUE(run.drew) << describe(run.result);
        GTEST_SKIP() << "the renderer paints " << c.what << " (" << c.area
                     << ") without SDL_FillRect: no fill of it to fail";
    }
    EXPECT_FALSE(run.drew) << run.trace;
    expect_ended(run.result, 2, CLI_FILL_FAILED);
    EXPECT_EQ(run.trace.find("SDL_UpdateRect"), std::string::npos) << "a frame was shown:\n"
                                                                   << run.trace;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFillFault,
    testing::Values(FillCase{"AnyFill", "all", "the whole frame"},
                    FillCase{"FirstLineRow", "620x1+0+0", "the line in row 0"},
                    FillCase{"MiddleLineRow", "620x1+0+224", "the line in row 224"},
                    FillCase{"LastLineRow", "620x1+0+448", "the line in row 448"},
                    FillCase{"RowUnderTheColumns", "620x1+0+1",
                             "the background of row 1, under the vertical lines"}),
    case_name<FillCase>);

// Fills of later frames, asked for by a key in a real window. The solid
// frame is one colour over the whole screen: every renderer fills it, so
// there the failing fill must come.
struct KeyFillCase {
    const char *name;
    const char *key;   // typed after the first frame
    const char *area;  // PIXGRID_FAULT_FILL_RECT
    bool must_fill;
};

void PrintTo(const KeyFillCase &c, std::ostream *out)
{
    *out << c.name;
}

// The whole frames of the 620 x 460 window in a trace.
size_t frames_in(const std::string &trace)
{
    return count_lines(trace, "SDL_UpdateRect 0 0 620 460");
}

class CliKeyFillFault : public testing::TestWithParam<KeyFillCase> {};

TEST_P(CliKeyFillFault, EndsWithStatusTwo)
{
    const KeyFillCase &c = GetParam();
    std::string path = scratch_path(std::string("cli-fill-") + c.name);
    WindowSession session;
    std::vector<std::string> faults = {std::string("PIXGRID_FAULT_FILL_RECT=") + c.area,
                                       fault_trace_setting(path)};
    bool began = begin_session(&session, 800, 600, {"--window"}, fault_env(faults));
    if (began) {
        EXPECT_TRUE(send_text(session.display, c.key));
        // Either the fill fails and the program ends, or the key's frame
        // comes without one.
        long long deadline = monotonic_ms() + CLI_LIMIT_MS;
        while (program_running(session.program) && frames_in(read_text_file(path)) < 2 &&
               monotonic_ms() < deadline)
            usleep(10 * 1000);
    }
    bool running = program_running(session.program);
    ProgramResult result = end_session(&session, running ? 0 : CLI_LIMIT_MS);
    std::string trace = read_text_file(path);
    unlink(path.c_str());
    bool injected = trace.find(CLI_INJECTED_FILL) != std::string::npos;
    if (!injected && !c.must_fill && frames_in(trace) >= 2)
        GTEST_SKIP() << "the renderer paints " << c.area << " after '" << c.key
                     << "' without SDL_FillRect: no fill of it to fail";
    ASSERT_TRUE(injected) << "no fill of " << c.area << " after '" << c.key << "':\n"
                          << trace << describe(result);
    expect_ended(result, 2, CLI_FILL_FAILED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliKeyFillFault,
    testing::Values(KeyFillCase{"SolidFrame", "s", "620x460+0+0", true},
                    KeyFillCase{"GapBetweenHorizontalLines", "h", "620x31+0+1", false},
                    KeyFillCase{"GapBelowTheLastLine", "h", "620x11+0+449", false}),
    case_name<KeyFillCase>);

// A panel that cannot be made is no error: --help and the test go on.
class CliPanelFault : public testing::TestWithParam<std::string> {};

TEST_P(CliPanelFault, HelpStillWorks)
{
    std::string trace;
    expect_ended(run_traced({"--help"}, CLI_DUMMY, {GetParam()}, &trace), 0, help_text());
}

TEST_P(CliPanelFault, WindowStillDraws)
{
    FrameRun run = run_to_first_frame({"--window"}, CLI_DUMMY, {GetParam()});
    EXPECT_TRUE(run.drew) << describe(run.result);
    EXPECT_EQ(run.result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliPanelFault,
                         testing::Values("PIXGRID_FAULT_CREATE_RGB_SURFACE=230x30,600x470",
                                         "PIXGRID_FAULT_IMG_LOAD_RW=all"));

}  // namespace
