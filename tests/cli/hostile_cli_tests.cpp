// Command lines that no person types but a script or an attacker may: an
// argument as long as Linux passes (128 KiB), bytes that are not UTF-8, and
// the options in every order. Every run has a time limit and must end
// through exit, never by a signal and never hanging, with the status and
// the text that the option rules give; a run that opens a screen must show
// the first picture in the right size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "case_name.h"
#include "key_model.h"
#include "test_support.h"

namespace {

constexpr int HOSTILE_LIMIT_MS = 15000;
constexpr size_t HOSTILE_ARG_BYTES = SUPPORT_LONGEST_ARGUMENT;
const std::vector<std::string> HOSTILE_DUMMY = {"SDL_VIDEODRIVER=dummy"};
constexpr const char *HOSTILE_LAST_USAGE_LINE =
    "    --list-modes   list available video modes (including resolution)\n";

std::string repeat(char c, size_t count)
{
    return std::string(count, c);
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
    EXPECT_TRUE(result.err.ends_with(HOSTILE_LAST_USAGE_LINE)) << printable(result.err);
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
        EndCase{"UnknownOption", "", {padded_argument('A', "")}, 1,
                unrecognized(padded_argument('A', ""))},
        EndCase{"OptionWithLongTail", "", {padded_argument('x', "--window")}, 1,
                unrecognized(padded_argument('x', "--window"))},
        EndCase{"WindowWithLongSuffix", "", {"--window" + repeat('w', HOSTILE_ARG_BYTES - 8)}, 1,
                unrecognized("--window" + repeat('w', HOSTILE_ARG_BYTES - 8))},
        // Digits beyond any int saturate: the largest int, not a wrapped size.
        EndCase{"NinesAsWidth", "", {"--window", "-x", padded_argument('9', "")}, 1,
                "window size 2147483647 x 460 out of range (1 to 16383)\n"},
        EndCase{"MinusNinesAsHeight", "", {"-w", "-y", "-" + repeat('9', HOSTILE_ARG_BYTES - 1)},
                1, "window size 620 x -2147483648 out of range (1 to 16383)\n"},
        EndCase{"JunkAfterHelp", "", {"--help", padded_argument('Z', "")}, END_HELP, ""},
        EndCase{"ProgramName", repeat('p', HOSTILE_ARG_BYTES), {"--bogus"}, 1,
                unrecognized("--bogus")},
        EndCase{"ProgramNameWithHelp", padded_argument('/', "pixgrid"), {"--help"}, END_HELP,
                ""}),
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
    ScreenState start = PICTURE_START;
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

// The long and odd values of -x and -y that open a screen are cases of
// CliOpens (tests/cli), beside the plain ones.

// ---- the options in every order ----

// The five options; the first three open a screen, the last two end the run.
constexpr int ORDER_WINDOW = 0;
constexpr int ORDER_LIST = 3;
constexpr int ORDER_HELP = 4;
const std::vector<std::vector<std::string>> ORDER_ITEMS = {
    {"--window"}, {"-x", "800"}, {"-y", "600"}, {"--list-modes"}, {"--help"}};

// What a command line leads to, by the set of the first three options
// (bit i for ORDER_ITEMS[i]) that stand before the option that ends it, or
// that are given at all when none ends it. Written out from the rules for
// an 800 x 600 server: --window fills in 620 x 460 where -x or -y did not
// say otherwise, in any order; full screen takes the desktop's 800 x 600.
struct OrderOutcome {
    int width;   // --list-modes: the filter (-1 any); opening: the screen's size
    int height;
    int status;  // --list-modes: 2 when the filter matches no mode of an 800 x 600 desktop
};

const OrderOutcome ORDER_OUTCOMES[8] = {
    /* none                  */ {-1, -1, 0},
    /* --window              */ {620, 460, 2},
    /* -x 800                */ {800, -1, 0},
    /* --window -x 800       */ {800, 460, 2},
    /* -y 600                */ {-1, 600, 0},
    /* --window -y 600       */ {620, 600, 2},
    /* -x 800 -y 600         */ {800, 600, 0},
    /* all three             */ {800, 600, 0},
};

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

// The first option of the order that ends the run, and the set of the
// opening options before it.
int first_ending(const std::vector<int> &order, int *before)
{
    *before = 0;
    for (int item : order) {
        if (item == ORDER_LIST || item == ORDER_HELP)
            return item;
        *before |= 1 << item;
    }
    return -1;
}

// All orders of the five options that start with the given one: a shard of
// the 120, so that the shards run in parallel on servers of their own.
class EveryOrder : public testing::TestWithParam<int> {};

TEST_P(EveryOrder, EndsAsTheTableSays)
{
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, 800, 600));
    std::vector<ModeSize> modes = sdl_fullscreen_modes(server);
    ASSERT_FALSE(modes.empty()) << "SDL lists no modes for the server";
    std::vector<int> order = {0, 1, 2, 3, 4};
    int runs = 0;
    do {
        if (order[0] != GetParam())
            continue;
        std::vector<std::string> args = joined(order);
        SCOPED_TRACE(shown(args));
        int before = 0;
        int ending = first_ending(order, &before);
        ProgramResult result = run_program(pixgrid_argv(args), xvfb_env(server), HOSTILE_LIMIT_MS);
        runs++;
        if (ending == ORDER_HELP) {
            expect_clean_end(result, 0);
            expect_help(result, pixgrid_path());
            continue;
        }
        const OrderOutcome &outcome = ORDER_OUTCOMES[before];
        std::string lines = mode_listing(modes, outcome.width, outcome.height);
        std::string end = outcome.status ? "fatal error: no matching SDL video modes found\n" : "";
        expect_clean_end(result, outcome.status);
        EXPECT_EQ(result.err, "SDL video modes:\n" + lines + end);
    } while (std::next_permutation(order.begin(), order.end()));
    stop_xvfb(&server);
    EXPECT_EQ(runs, 24);
}

INSTANTIATE_TEST_SUITE_P(FirstOption, EveryOrder, testing::Range(0, 5));

// Every order of each subset (by its bit mask) of the three options that do
// not end the run: each opens a window or the full screen in the size of
// the table, with the first picture in it.
class EveryOpeningOrder : public testing::TestWithParam<int> {};

TEST_P(EveryOpeningOrder, ShowsTheFirstPictureInTheSizeOfTheTable)
{
    std::vector<int> order;
    for (int item = 0; item < 3; item++)
        if (GetParam() & (1 << item))
            order.push_back(item);
    // Full screen (no --window) opens the largest mode that matches: the
    // desktop's own 800 x 600 for every filter here.
    bool window = GetParam() & (1 << ORDER_WINDOW);
    const OrderOutcome &outcome = ORDER_OUTCOMES[GetParam()];
    int width = window ? outcome.width : 800;
    int height = window ? outcome.height : 600;
    do {
        std::vector<std::string> args = joined(order);
        SCOPED_TRACE(shown(args));
        expect_first_picture(args, width, height);
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(Subset, EveryOpeningOrder, testing::Range(0, 8));

}  // namespace
