// Keys typed faster than frames are drawn: the fault library makes every
// frame slow, so that the keys queue up for longer than the key repeat's
// delay. The picture at the end must be the model's for exactly the keys
// typed, with one frame for each of them, and no frame may follow the last
// one: a released key never repeats, on either SDL build.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "case_name.h"
#include "counter_file.h"
#include "pattern_model.h"
#include "test_support.h"

namespace {

constexpr int SLOW_SCREEN_WIDTH = 800;
constexpr int SLOW_SCREEN_HEIGHT = 600;
// Longer than the repeat's delay and several of its intervals after it: a
// repeat of a released key would show in this time.
constexpr int SLOW_WATCH_MS = 1500;
constexpr long long SLOW_LIMIT_MS = 60000;  // for waiting only

struct SlowCase {
    const char *name;
    const char *setup;   // typed first, at full speed, its frames waited for
    const char *key;     // X keysym name of the key typed `count` times, or null
    const char *text;    // else the text typed
    int count;
    int frame_ms;        // how much longer every frame takes
    ScreenState state;   // the model's picture for exactly those keys
};

void PrintTo(const SlowCase &c, std::ostream *out)
{
    *out << c.name;
}

const SlowCase SLOW_CASES[] = {
    // Arrows give no character: the case where sdl12-compat's own repeat
    // went on after the release. 40 keys of 60 ms frames: 2.4 s of frames
    // for 0.5 s of typing.
    {"ArrowsRight", "v", "Right", nullptr, 40, 60,
     {PATTERN_VERTICAL, PICTURE_RED, 32, 40 % 32, 0, OVERLAY_NONE}},
    {"ArrowsDown", "h", "Down", nullptr, 25, 100,
     {PATTERN_HORIZONTAL, PICTURE_RED, 32, 0, 25, OVERLAY_NONE}},
    // A character key: spacing 32 + 30.
    {"PlusKeys", "v", nullptr, "++++++++++++++++++++++++++++++", 30, 60,
     {PATTERN_VERTICAL, PICTURE_RED, 62, 0, 0, OVERLAY_NONE}},
};

// A session whose frames are counted.
template <typename Case> class CountedSession : public testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        end_session(&session, 0);
        remove_counter_file(&file);
    }
    WindowSession session;
    CounterFile file;
};

class SlowFrames : public CountedSession<SlowCase> {};

TEST_P(SlowFrames, ExactlyTheKeysTypedAndNothingAfter)
{
    const SlowCase &c = GetParam();
    ASSERT_TRUE(create_counter_file(&file));
    const SharedCounters &counters = *file.counters;
    std::vector<std::string> env = counter_env(file, SLOW_COUNTER_LIBRARY);
    env.push_back("PIXGRID_FAULT_SLOW_FRAMES=" + std::to_string(c.frame_ms));
    ASSERT_TRUE(begin_session(&session, SLOW_SCREEN_WIDTH, SLOW_SCREEN_HEIGHT, {"--window"}, env))
        << describe(end_session(&session, 0));
    long long deadline = monotonic_ms() + SLOW_LIMIT_MS;
    int64_t frames = 1 + static_cast<int64_t>(strlen(c.setup));
    ASSERT_TRUE(send_text(session.display, c.setup));
    ASSERT_TRUE(wait_for_frames(counters, session.program, frames, deadline));

    for (int i = 0; i < c.count && c.key; i++)
        ASSERT_TRUE(send_key(session.display, c.key));
    if (c.text) {
        ASSERT_TRUE(send_text(session.display, c.text));
    }
    frames += c.count;
    ASSERT_TRUE(wait_for_frames(counters, session.program, frames, deadline))
        << "a key was lost: " << counters.frames.load() << " frames of " << frames;
    usleep(SLOW_WATCH_MS * 1000);
    EXPECT_EQ(counters.frames.load(), frames) << "frames after the last key's";
    Image image;
    ASSERT_TRUE(read_window(session.display, session.info, &image));
    EXPECT_EQ(picture_mismatch(image, c.state), "") << save_image(image, "loop-slow-frames");
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowFrames, testing::ValuesIn(SLOW_CASES), case_name<SlowCase>);

// ---- storms ----

// More keys than SDL 1.2's queue holds (128 events) wait for pixgrid at
// once, typed while it was stopped (SIGSTOP, SIGCONT): classic SDL drops
// what finds the queue full, releases among them. Keys may be lost there,
// but a key let go must still never repeat, every frame must be a key's,
// and a quit key typed after the storm ends the run.
struct StormCase {
    const char *name;
    const char *key;  // X keysym name: an arrow, which gives no character
    int count;
    int pattern;  // set up before the storm by the letter below
    const char *setup;
    bool quit_in_storm;  // Escape typed right after the storm, still stopped
};

void PrintTo(const StormCase &c, std::ostream *out)
{
    *out << c.name;
}

const StormCase STORM_CASES[] = {
    {"RightArrows", "Right", 150, PATTERN_VERTICAL, "v", false},
    {"DownArrows", "Down", 300, PATTERN_HORIZONTAL, "h", false},
    // The quit key waits behind the storm, where a full queue loses it.
    {"EscapeAfterTheStorm", "Left", 300, PATTERN_VERTICAL, "v", true},
};

class Storms : public CountedSession<StormCase> {};

// Waits until no frame has come for SLOW_WATCH_MS; false at the deadline.
bool frames_settle(const SharedCounters &counters, long long deadline)
{
    int64_t seen = counters.frames.load();
    long long still_since = monotonic_ms();
    while (monotonic_ms() < deadline) {
        usleep(50 * 1000);
        int64_t now = counters.frames.load();
        if (now != seen) {
            seen = now;
            still_since = monotonic_ms();
        } else if (monotonic_ms() - still_since >= SLOW_WATCH_MS) {
            return true;
        }
    }
    return false;
}

TEST_P(Storms, NoKeyRepeatsByItselfAndQuitStillEnds)
{
    const StormCase &c = GetParam();
    ASSERT_TRUE(create_counter_file(&file));
    const SharedCounters &counters = *file.counters;
    ASSERT_TRUE(begin_session(&session, SLOW_SCREEN_WIDTH, SLOW_SCREEN_HEIGHT, {"--window"},
                              counter_env(file, SLOW_COUNTER_LIBRARY)))
        << describe(end_session(&session, 0));
    long long deadline = monotonic_ms() + SLOW_LIMIT_MS;
    int64_t before = 1 + static_cast<int64_t>(strlen(c.setup));
    ASSERT_TRUE(send_text(session.display, c.setup));
    ASSERT_TRUE(wait_for_frames(counters, session.program, before, deadline));
    ASSERT_EQ(kill(session.program.pid, SIGSTOP), 0);
    bool sent = true;
    for (int i = 0; i < c.count && sent; i++)
        sent = send_key(session.display, c.key);
    if (c.quit_in_storm && sent)
        sent = send_key(session.display, "Escape");
    ASSERT_EQ(kill(session.program.pid, SIGCONT), 0);
    ASSERT_TRUE(sent);
    if (c.quit_in_storm) {
        ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
        EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
        return;
    }
    ASSERT_TRUE(frames_settle(counters, deadline))
        << "frames go on after the storm: " << counters.frames.load() - before << " for "
        << c.count << " keys";
    int64_t read = counters.frames.load() - before;
    EXPECT_LE(read, c.count) << "more frames than keys";
    // One key, one frame: the lines moved on by as many pixels as frames.
    int offset = static_cast<int>(read % 32);
    ScreenState state = {c.pattern, PICTURE_RED, 32, 0, 0, OVERLAY_NONE};
    (c.pattern == PATTERN_VERTICAL ? state.x_offset : state.y_offset) = offset;
    Image image;
    ASSERT_TRUE(read_window(session.display, session.info, &image));
    EXPECT_EQ(picture_mismatch(image, state), "") << save_image(image, "loop-storm");
    ASSERT_TRUE(send_text(session.display, "q"));
    ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Cases, Storms, testing::ValuesIn(STORM_CASES), case_name<StormCase>);

}  // namespace
