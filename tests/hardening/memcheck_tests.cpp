// A real windowed session under valgrind's memcheck: every command key, every
// pattern and preset, help on and off, then "q". memcheck must find no
// invalid read or write and no use of an uninitialised value; the noise of
// the libraries underneath is suppressed, one commented entry at a time, in
// memcheck.supp. The frame counter paces the keys, so that none is lost to
// classic SDL's short event queue while valgrind slows every frame down.
#include <gtest/gtest.h>

#include "counter_file.h"
#include "key_model.h"
#include "test_support.h"

namespace {

constexpr int MEMCHECK_SCREEN_WIDTH = 640;
constexpr int MEMCHECK_SCREEN_HEIGHT = 480;
constexpr int MEMCHECK_WIDTH = 620;
constexpr int MEMCHECK_HEIGHT = 460;
// valgrind runs pixgrid (and SDL 2 and Mesa under sdl12-compat) many times
// slower, and more so on a busy machine: limits for waiting only.
constexpr int MEMCHECK_START_MS = 180000;
constexpr int MEMCHECK_LIMIT_MS = 300000;
constexpr int MEMCHECK_IN_FLIGHT = 4;
constexpr int MEMCHECK_PICTURE_MS = 6 * SUPPORT_TIMEOUT_MS;  // valgrind: every step is slower
constexpr int MEMCHECK_ERROR_STATUS = 99;

std::vector<std::string> valgrind_argv()
{
    return {HARDENING_VALGRIND,
            "--tool=memcheck",
            "--error-exitcode=" + std::to_string(MEMCHECK_ERROR_STATUS),
            "--leak-check=no",  // pixgrid frees nothing before its exit, by design
            "--num-callers=40",
            "--gen-suppressions=all",  // a new report comes with its entry ready to judge
            std::string("--suppressions=") + HARDENING_MEMCHECK_SUPPRESSIONS,
            pixgrid_path(),
            "--window"};
}

class Memcheck : public testing::Test {
protected:
    void TearDown() override
    {
        if (program.pid > 0)
            kill_program(&program);
        if (display)
            close_display(display);
        stop_xvfb(&server);
        remove_counter_file(&file);
    }
    XvfbServer server;
    Display *display = nullptr;
    RunningProgram program;
    CounterFile file;
};

TEST_F(Memcheck, EveryCommandKeyInAWindowedSession)
{
    ASSERT_TRUE(create_counter_file(&file));
    const SharedCounters &counters = *file.counters;
    ASSERT_TRUE(start_xvfb(&server, MEMCHECK_SCREEN_WIDTH, MEMCHECK_SCREEN_HEIGHT));
    display = open_display(server);
    ASSERT_NE(display, nullptr);
    std::vector<std::string> env = xvfb_env(server);
    for (const std::string &setting : counter_env(file, HARDENING_FRAME_COUNTER_LIBRARY))
        env.push_back(setting);
    ASSERT_TRUE(start_program(&program, valgrind_argv(), env));
    long long deadline = monotonic_ms() + MEMCHECK_LIMIT_MS;
    WindowInfo info;
    ASSERT_TRUE(find_window(display, "pixgrid", MEMCHECK_START_MS, &info))
        << describe(kill_program(&program));
    ASSERT_TRUE(focus_window(display, info));
    ASSERT_TRUE(wait_for_frames(counters, program, 1, deadline)) << describe(kill_program(&program));

    std::vector<ModelKey> keys = every_command_key();
    ScreenState expected = PICTURE_START;
    for (size_t i = 0; i < keys.size(); i++) {
        ASSERT_TRUE(wait_for_frames(counters, program,
                                    static_cast<int64_t>(i) + 2 - MEMCHECK_IN_FLIGHT, deadline))
            << describe(kill_program(&program));
        ASSERT_TRUE(type_key(display, keys[i], SUPPORT_KEY_DELAY_MS)) << key_name(keys[i]);
        ASSERT_TRUE(model_apply(&expected, keys[i], MEMCHECK_WIDTH, MEMCHECK_HEIGHT));
    }
    ASSERT_TRUE(wait_for_frames(counters, program, static_cast<int64_t>(keys.size()) + 1, deadline))
        << "drew " << counters.frames.load() << " frames for " << keys.size() << " keys";
    // The counter sees the last frame handed to SDL; the server may show it
    // a moment later (SDL 2 presents through Mesa), so wait for the picture.
    Image image;
    bool shown = wait_for_image(
        display, info, [&](const Image &seen) { return picture_mismatch(seen, expected).empty(); },
        MEMCHECK_PICTURE_MS, &image);
    EXPECT_TRUE(shown) << picture_mismatch(image, expected) << "; "
                       << save_image(image, "memcheck-last-frame");

    ASSERT_TRUE(type_key(display, {'q', nullptr}, SUPPORT_KEY_DELAY_MS));
    ProgramResult result = wait_program(&program, static_cast<int>(deadline - monotonic_ms()));
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_NE(result.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << result.err;
}

}  // namespace
