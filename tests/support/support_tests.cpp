// Checks of the helpers themselves, where a fault would make other tests
// pass or fail for the wrong reason: exit statuses and signals, the time
// limit, separate streams, stops that end a stubborn server, and key
// presses that really reach pixgrid.
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "case_name.h"
#include "pattern_model.h"
#include "test_support.h"

namespace {

constexpr int SUPPORT_TEST_LIMIT_MS = 5000;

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

// A clone may lie in any folder. The dynamic loader splits LD_PRELOAD at
// spaces and colons, so a preloaded library in such a folder must still
// be loaded, and be loaded once, in its place in the list.
struct PreloadCase {
    const char *name;
    const char *folder;  // below a scratch folder, where the library is copied
};

void PrintTo(const PreloadCase &c, std::ostream *out)
{
    *out << c.name;
}

class SupportPreload : public testing::TestWithParam<PreloadCase> {};

TEST_P(SupportPreload, LoadsTheLibraryFromAnyFolder)
{
    std::string top = scratch_folder("deep");
    ASSERT_NE(top, "");
    std::string folder = top + "/" + GetParam().folder;
    std::string copy = folder + "/libpixgrid_fault.so";
    std::string trace = scratch_path("preload-trace");
    ASSERT_EQ(run_program({"/bin/mkdir", "-p", folder}, {}, SUPPORT_TEST_LIMIT_MS).exit_status, 0);
    ASSERT_EQ(run_program({"/bin/cp", fault_library_path(), copy}, {}, SUPPORT_TEST_LIMIT_MS).exit_status, 0);
    std::string list = preload_list({copy});
    ASSERT_NE(list, "");
    EXPECT_EQ(list.find_first_of(" \t\n:"), std::string::npos) << list;
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, 320, 200));
    std::vector<std::string> env = xvfb_env(server);
    env.push_back("LD_PRELOAD=" + list);
    env.push_back(fault_trace_setting(trace));
    ProgramResult result = run_program(pixgrid_argv({"--help"}), env, SUPPORT_TIMEOUT_MS);
    stop_xvfb(&server);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(result.err.find("ld.so"), std::string::npos) << result.err;
    // The library traces SDL's end at the exit: it was loaded.
    EXPECT_EQ(count_lines(read_text_file(trace), "SDL_Quit done"), 1u) << read_text_file(trace);
    unlink(trace.c_str());
    run_program({"/bin/rm", "-rf", top}, {}, SUPPORT_TEST_LIMIT_MS);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SupportPreload,
    testing::Values(PreloadCase{"Plain", "build/tests"},
                    PreloadCase{"Space", "My Projects/pixgrid/build/tests"},
                    PreloadCase{"Colon", "a:b/build"},
                    PreloadCase{"DeepWithSpaceAndQuote",
                                "a deep folder/it's here/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx/"
                                "My Projects/pixgrid/build/test/tests/fault"}),
    case_name<PreloadCase>);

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
    close_display(display);
    stop_xvfb(&second);
    stop_xvfb(&first);
}

struct StubbornCase {
    const char *name;
    const char *drops;  // PIXGRID_DROP_SIGTERM: how many SIGTERMs the server misses
    bool ends_itself;   // whether a later SIGTERM ends it, or only SIGKILL does
};

void PrintTo(const StubbornCase &c, std::ostream *out)
{
    *out << c.name;
}

class SupportStubbornXvfb : public testing::TestWithParam<StubbornCase> {};

bool names_process(const std::string &lock_path, pid_t pid)
{
    long owner = -1;
    std::istringstream(read_text_file(lock_path)) >> owner;
    return owner == pid;
}

// The stop returns with the server gone, and nothing of it left on the
// display: neither its socket nor a lock file naming it.
TEST_P(SupportStubbornXvfb, IsStoppedAndLeavesNoFiles)
{
    std::string note = scratch_path("dropped");
    setenv("LD_PRELOAD", preload_list({PIXGRID_TEST_DROP_SIGTERM_LIBRARY}).c_str(), 1);
    setenv("PIXGRID_DROP_SIGTERM", GetParam().drops, 1);
    setenv("PIXGRID_DROP_SIGTERM_NOTE", note.c_str(), 1);
    XvfbServer server;
    bool started = start_xvfb(&server, 320, 200);
    unsetenv("LD_PRELOAD");
    ASSERT_TRUE(started);
    pid_t pid = server.pid;
    std::string number = std::to_string(server.display_number);
    std::string socket_path = "/tmp/.X11-unix/X" + number;
    // The server's socket as it made it (Xvfb also listens on an abstract
    // socket, which needs no file).
    struct stat socket_before {};
    bool had_socket = stat(socket_path.c_str(), &socket_before) == 0;
    stop_xvfb(&server);
    EXPECT_EQ(server.pid, -1);
    EXPECT_EQ(kill(pid, 0), -1) << "the server still runs";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the server was not reaped";
    std::string dropped = read_text_file(note);
    EXPECT_EQ(dropped.substr(0, 16), "dropped SIGTERM\n") << "the server missed no signal";
    EXPECT_EQ(dropped.size() == 16, GetParam().ends_itself) << dropped;
    // Another server may have taken the display number since, with a
    // socket and lock file of its own.
    std::string lock = "/tmp/.X" + number + "-lock";
    EXPECT_FALSE(names_process(lock, pid)) << lock << " is left";
    struct stat socket_after {};
    EXPECT_FALSE(had_socket && stat(socket_path.c_str(), &socket_after) == 0 &&
                 socket_after.st_ino == socket_before.st_ino)
        << socket_path << " is left";
    unlink(note.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, SupportStubbornXvfb,
                         testing::Values(StubbornCase{"MissesTheFirstSigterm", "1", true},
                                         StubbornCase{"MissesEverySigterm", "all", false}),
                         case_name<StubbornCase>);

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
            [](const Image &image) { return pixel_at(image, 0, 5) == PICTURE_RED; },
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
    expect_after("sw", [](const Image &image) { return filled_with(image, PICTURE_WHITE); });
    expect_after("G", [](const Image &image) { return filled_with(image, PICTURE_GREEN); });
}

TEST_F(SupportKeys, ShiftedAndPlainSymbolsReachTheProgram)
{
    // "?" needs Shift on the keyboard, "/" does not; both toggle the help panel.
    expect_after("sk?", [](const Image &image) { return !filled_with(image, PICTURE_BLACK); });
    expect_after("/", [](const Image &image) { return filled_with(image, PICTURE_BLACK); });
    expect_after("rv", [](const Image &image) {
        return columns_with(image, PICTURE_RED) == std::vector<int>{0, 32, 64, 96};
    });
    expect_after("+", [](const Image &image) {
        return columns_with(image, PICTURE_RED) == std::vector<int>{0, 33, 66, 99};
    });
    expect_after("=", [](const Image &image) {
        return columns_with(image, PICTURE_RED) == std::vector<int>{0, 34, 68};
    });
}

TEST_F(SupportKeys, RepeatedKeysAreNotTakenForAutoRepeat)
{
    expect_after("v++++", [](const Image &image) {
        return columns_with(image, PICTURE_RED) == std::vector<int>{0, 36, 72};
    });
}

TEST_F(SupportKeys, NamedKeysReachTheProgram)
{
    expect_after("v", [](const Image &image) { return pixel_at(image, 0, 5) == PICTURE_RED; });
    ASSERT_TRUE(send_key(session.display, "Right"));
    expect_after("", [](const Image &image) {
        return columns_with(image, PICTURE_RED) == std::vector<int>{1, 33, 65, 97};
    });
    ASSERT_TRUE(send_key(session.display, "Left"));
    ASSERT_TRUE(send_key(session.display, "Left"));
    expect_after("", [](const Image &image) {
        return columns_with(image, PICTURE_RED) == std::vector<int>{31, 63, 95};
    });
}

// The ways out (q, Escape, a close request, in a window and full screen)
// are the loop's Ends tests (tests/loop/window_test.cpp).

}  // namespace
