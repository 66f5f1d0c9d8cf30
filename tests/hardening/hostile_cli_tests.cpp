// Command lines that no person types but a script or an attacker may: an
// argument as long as Linux passes (128 KiB), bytes that are not UTF-8, and
// the options in every order. Every run has a time limit and must end
// through exit, never by a signal and never hanging, with the status and
// the text that the option rules give; a run that opens a screen must show
// the first picture in the right size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "key_model.h"
#include "case_name.h"
#include "test_support.h"

namespace {

constexpr int HOSTILE_LIMIT_MS = 15000;
constexpr size_t HOSTILE_ARG_BYTES = 128 * 1024 - 1;  // Linux's limit counts the NUL
const std::vector<std::string> HOSTILE_DUMMY = {"SDL_VIDEODRIVER=dummy"};
constexpr const char *HOSTILE_LAST_USAGE_LINE =
    "    --list-modes   list available video modes (including resolution)\n";

std::string repeat(char c, size_t count)
{
    return std::string(count, c);
}

// The tail of a long argument padded to exactly the limit.
std::string padded(char pad, const std::string &tail)
{
    return repeat(pad, HOSTILE_ARG_BYTES - tail.size()) + tail;
}

// The argument vector of pixgrid, with argv[0] set to `name` when it is not
// empty (through bash's exec -a, as a shell or launcher may pass any name).
std::vector<std::string> program_argv(const std::string &name, const std::vector<std::string> &args)
{
    std::vector<std::string> argv = pixgrid_argv(args);
    if (name.empty())
        return argv;
    std::vector<std::string> wrapped = {"/bin/bash", "-c", "exec -a \"$0\" \"$@\"", name};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

std::string printable(const std::string &text)
{
    std::string shown;
    for (unsigned char c : text.substr(0, 120)) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        shown += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : hex;
    }
    return text.size() > 120 ? shown + "... (" + std::to_string(text.size()) + " bytes)" : shown;
}

bool ends_with(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The run ended through exit, in time, with the status; stdout stayed empty.
void expect_clean_end(const ProgramResult &result, int status)
{
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timed_out) << "hung: " << printable(describe(result));
    EXPECT_EQ(result.signal, 0) << printable(describe(result));
    EXPECT_TRUE(result.exited && result.exit_status == status) << printable(describe(result));
    EXPECT_EQ(result.out, "");
}

// Standard error is "fatal error: " and the message, then the usage text
// with the program name as it was passed.
void expect_usage_error(const ProgramResult &result, const std::string &message,
                        const std::string &name)
{
    std::string head = "fatal error: " + message;
    EXPECT_EQ(result.err.compare(0, head.size(), head), 0) << printable(result.err);
    EXPECT_NE(result.err.find("usage:  " + name + " [options]\n", head.size()), std::string::npos)
        << printable(result.err);
    EXPECT_TRUE(ends_with(result.err, HOSTILE_LAST_USAGE_LINE)) << printable(result.err);
}

// The usage text and then the command keys.
void expect_help(const ProgramResult &result, const std::string &name)
{
    EXPECT_EQ(result.err.compare(0, 8, "pixgrid "), 0) << printable(result.err);
    EXPECT_NE(result.err.find("usage:  " + name + " [options]\n"), std::string::npos)
        << printable(result.err);
    EXPECT_NE(result.err.find(HOSTILE_LAST_USAGE_LINE + std::string("\ncommands:\n")),
              std::string::npos)
        << printable(result.err);
}

// ---- runs that end at once ----

constexpr int END_HELP = -1;  // status 0 with the usage text and the command keys

struct EndCase {
    const char *name;
    std::string argv0;  // empty: the real path
    std::vector<std::string> args;
    int status;           // END_HELP, or 1 for a usage error
    std::string message;  // after "fatal error: ", for status 1
};

void PrintTo(const EndCase &c, std::ostream *out)
{
    *out << c.name;
}

class HostileEnd : public testing::TestWithParam<EndCase> {};

TEST_P(HostileEnd, EndsWithItsStatusAndMessage)
{
    const EndCase &c = GetParam();
    ProgramResult result = run_program(program_argv(c.argv0, c.args), HOSTILE_DUMMY, HOSTILE_LIMIT_MS);
    std::string name = c.argv0.empty() ? pixgrid_path() : c.argv0;
    expect_clean_end(result, c.status == END_HELP ? 0 : c.status);
    if (c.status == END_HELP)
        expect_help(result, name);
    else
        expect_usage_error(result, c.message, name);
}

std::string unrecognized(const std::string &arg)
{
    return "unrecognized option '" + arg + "'\n";
}

INSTANTIATE_TEST_SUITE_P(
    LongArguments, HostileEnd,
    testing::Values(
        EndCase{"UnknownOption", "", {padded('A', "")}, 1, unrecognized(padded('A', ""))},
        EndCase{"OptionWithLongTail", "", {padded('x', "--window")}, 1,
                unrecognized(padded('x', "--window"))},
        EndCase{"WindowWithLongSuffix", "", {"--window" + repeat('w', HOSTILE_ARG_BYTES - 8)}, 1,
                unrecognized("--window" + repeat('w', HOSTILE_ARG_BYTES - 8))},
        // Digits beyond any int saturate: the largest int, not a wrapped size.
        EndCase{"NinesAsWidth", "", {"--window", "-x", padded('9', "")}, 1,
                "window size 2147483647 x 460 out of range (1 to 16383)\n"},
        EndCase{"MinusNinesAsHeight", "", {"-w", "-y", "-" + repeat('9', HOSTILE_ARG_BYTES - 1)},
                1, "window size 620 x -2147483648 out of range (1 to 16383)\n"},
        EndCase{"JunkAfterHelp", "", {"--help", padded('Z', "")}, END_HELP, ""},
        EndCase{"ProgramName", repeat('p', HOSTILE_ARG_BYTES), {"--bogus"}, 1,
                unrecognized("--bogus")},
        EndCase{"ProgramNameWithHelp", padded('/', "pixgrid"), {"--help"}, END_HELP, ""}),
    case_name<EndCase>);

INSTANTIATE_TEST_SUITE_P(
    NotUtf8, HostileEnd,
    testing::Values(
        EndCase{"InvalidByte", "", {"\xff"}, 1, unrecognized("\xff")},
        EndCase{"OverlongSlash", "", {"\xc0\xaf"}, 1, unrecognized("\xc0\xaf")},
        EndCase{"Surrogate", "", {"\xed\xa0\x80"}, 1, unrecognized("\xed\xa0\x80")},
        EndCase{"LoneContinuations", "", {"\x80\xbf\x80"}, 1, unrecognized("\x80\xbf\x80")},
        EndCase{"TruncatedSequence", "", {"-\xe2\x82"}, 1, unrecognized("-\xe2\x82")},
        EndCase{"Latin1InOption", "", {"--wind\xf6w"}, 1, unrecognized("--wind\xf6w")},
        EndCase{"ByteOrderMarkBeforeHelp", "", {"\xef\xbb\xbf--help"}, 1,
                unrecognized("\xef\xbb\xbf--help")},
        EndCase{"ValueStartsWithInvalidByte", "", {"--window", "-x", "\xff" "800"}, 1,
                "window size 0 x 460 out of range (1 to 16383)\n"},
        EndCase{"InvalidProgramName", "\xff\xfe", {"--bogus"}, 1, unrecognized("--bogus")},
        EndCase{"InvalidProgramNameWithHelp", "\xc3\x28", {"-?"}, END_HELP, ""}),
    case_name<EndCase>);

// ---- runs that open a screen ----

// Opens pixgrid on its own Xvfb and checks the first picture and its size,
// then quits it with "q".
void expect_first_picture(const std::vector<std::string> &args, int width, int height)
{
    WindowSession session;
    bool began = begin_session(&session, 800, 600, args, {});
    if (!began) {
        ADD_FAILURE() << "no window: " << printable(describe(end_session(&session, 0)));
        return;
    }
    EXPECT_EQ(session.info.width, width);
    EXPECT_EQ(session.info.height, height);
    Image image;
    ScreenState start = model_start();
    bool shown = wait_for_image(
        session.display, session.info,
        [&](const Image &seen) { return picture_mismatch(seen, start).empty(); },
        SUPPORT_TIMEOUT_MS, &image);
    EXPECT_TRUE(shown) << picture_mismatch(image, start) << " " << save_image(image, "hostile");
    EXPECT_TRUE(type_key(session.display, {'q', nullptr}, SUPPORT_KEY_DELAY_MS));
    ProgramResult result = end_session(&session, HOSTILE_LIMIT_MS);
    expect_clean_end(result, 0);
    EXPECT_EQ(result.err, "");
}

struct OpenCase {
    const char *name;
    std::vector<std::string> args;
    int width;
    int height;
};

void PrintTo(const OpenCase &c, std::ostream *out)
{
    *out << c.name;
}

class HostileOpen : public testing::TestWithParam<OpenCase> {};

TEST_P(HostileOpen, ShowsTheFirstPictureInItsSize)
{
    const OpenCase &c = GetParam();
    expect_first_picture(c.args, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HostileOpen,
    testing::Values(OpenCase{"LongZeroPaddedWidth", {"--window", "-x", padded('0', "800")}, 800, 460},
                    OpenCase{"LongBlanksBeforeHeight", {"-y", padded(' ', "600"), "-w"}, 620, 600},
                    OpenCase{"InvalidBytesAfterDigits", {"--window", "-x", "640\xff\xfe"}, 640,
                             460}),
    case_name<OpenCase>);

// ---- the options in every order ----

const std::vector<std::vector<std::string>> ORDER_ITEMS = {
    {"--window"}, {"-x", "800"}, {"-y", "600"}, {"--list-modes"}, {"--help"}};

struct Mode {
    int width;
    int height;
};

// What the rules say a command line leads to.
struct Outcome {
    bool opens = false;
    bool help = false;
    int status = 0;
    std::string err;  // exact, for a listing
    int width = -1;   // of the screen that opens
    int height = -1;
};

bool mode_matches(const Mode &mode, int width, int height)
{
    return (width < 0 || width == mode.width) && (height < 0 || height == mode.height);
}

// The listing of --list-modes, or the full-screen choice when list is null.
Outcome list_or_choose(const std::vector<Mode> &modes, int width, int height, bool list)
{
    Outcome outcome;
    int best_w = -1;
    int best_h = -1;
    std::ostringstream text;
    text << "SDL video modes:\n";
    for (size_t i = 0; i < modes.size(); i++) {
        if (!mode_matches(modes[i], width, height))
            continue;
        text << "  mode " << i << ": " << modes[i].width << " x " << modes[i].height << "\n";
        if (modes[i].width >= best_w && modes[i].height >= best_h) {
            best_w = modes[i].width;
            best_h = modes[i].height;
        }
    }
    if (best_w < 0) {
        outcome.status = 2;
        outcome.err = (list ? text.str() : "") + "fatal error: no matching SDL video modes found\n";
        return outcome;
    }
    outcome.err = list ? text.str() : "";
    outcome.opens = !list;
    outcome.width = best_w;
    outcome.height = best_h;
    return outcome;
}

Outcome expected_outcome(const std::vector<std::string> &args, const std::vector<Mode> &modes)
{
    int width = -1;
    int height = -1;
    bool fullscreen = true;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--help") {
            Outcome help;
            help.help = true;
            return help;
        }
        if (args[i] == "--list-modes")
            return list_or_choose(modes, width, height, true);
        if (args[i] == "--window") {
            fullscreen = false;
            width = width < 0 ? 620 : width;
            height = height < 0 ? 460 : height;
        } else if (args[i] == "-x") {
            width = std::stoi(args[++i]);
        } else if (args[i] == "-y") {
            height = std::stoi(args[++i]);
        }
    }
    if (fullscreen)
        return list_or_choose(modes, width, height, false);
    Outcome window;
    window.opens = true;
    window.width = width;
    window.height = height;
    return window;
}

// The modes that SDL lists for the server, from an unfiltered --list-modes.
bool server_modes(const XvfbServer &server, std::vector<Mode> *modes)
{
    ProgramResult result = run_program(pixgrid_argv({"--list-modes"}), xvfb_env(server),
                                       HOSTILE_LIMIT_MS);
    std::istringstream lines(result.err);
    std::string line;
    while (std::getline(lines, line)) {
        Mode mode;
        int index;
        if (sscanf(line.c_str(), "  mode %d: %d x %d", &index, &mode.width, &mode.height) == 3)
            modes->push_back(mode);
    }
    return result.exited && result.exit_status == 0 && !modes->empty();
}

std::vector<std::string> joined(const std::vector<int> &order)
{
    std::vector<std::string> args;
    for (int item : order)
        args.insert(args.end(), ORDER_ITEMS[item].begin(), ORDER_ITEMS[item].end());
    return args;
}

std::string shown(const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &arg : args)
        text += (text.empty() ? "" : " ") + arg;
    return "'" + text + "'";
}

// All orders of the five options that start with the given one: a shard of
// the 120, so that the shards run in parallel on servers of their own.
class EveryOrder : public testing::TestWithParam<int> {};

TEST_P(EveryOrder, EndsAsTheRulesSay)
{
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, 800, 600));
    std::vector<Mode> modes;
    bool listed = server_modes(server, &modes);
    EXPECT_TRUE(listed) << "SDL lists no modes for the server";
    std::vector<int> order = {0, 1, 2, 3, 4};
    int runs = 0;
    do {
        if (order[0] != GetParam())
            continue;
        std::vector<std::string> args = joined(order);
        SCOPED_TRACE(shown(args));
        Outcome expected = expected_outcome(args, modes);
        ProgramResult result = run_program(pixgrid_argv(args), xvfb_env(server), HOSTILE_LIMIT_MS);
        runs++;
        expect_clean_end(result, expected.status);
        if (expected.help)
            expect_help(result, pixgrid_path());
        else
            EXPECT_EQ(result.err, expected.err);
    } while (listed && std::next_permutation(order.begin(), order.end()));
    stop_xvfb(&server);
    EXPECT_EQ(runs, listed ? 24 : 0);
}

INSTANTIATE_TEST_SUITE_P(FirstOption, EveryOrder, testing::Range(0, 5));

// Every order of each subset (by its bit mask) of the three options that do
// not end the run: each opens a window or the full screen in the size that
// the rules give, with the first picture in it.
class EveryOpeningOrder : public testing::TestWithParam<int> {};

TEST_P(EveryOpeningOrder, ShowsTheFirstPictureInTheSizeTheRulesGive)
{
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, 800, 600));
    std::vector<Mode> modes;
    ASSERT_TRUE(server_modes(server, &modes));
    stop_xvfb(&server);
    std::vector<int> order;
    for (int item = 0; item < 3; item++)
        if (GetParam() & (1 << item))
            order.push_back(item);
    do {
        std::vector<std::string> args = joined(order);
        SCOPED_TRACE(shown(args));
        Outcome expected = expected_outcome(args, modes);
        ASSERT_TRUE(expected.opens) << expected.err;
        expect_first_picture(args, expected.width, expected.height);
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Subset, EveryOpeningOrder, testing::Range(0, 8));

}  // namespace
