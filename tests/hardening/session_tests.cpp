// A long session of key presses as fast as pixgrid takes them, checked frame
// by frame for count, at the end against the picture the keys lead to, and
// for heap use.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "case_name.h"
#include "counter_file.h"
#include "key_model.h"
#include "platform.h"
#include "test_support.h"

namespace {

constexpr int SOAK_SCREEN_WIDTH = 640;
constexpr int SOAK_SCREEN_HEIGHT = 480;
constexpr int SOAK_WIDTH = 620;  // the window that --window opens
constexpr int SOAK_HEIGHT = 460;
constexpr uint32_t SOAK_SEED = 20260;
constexpr int SOAK_KEYS = 10000;
// Under the sanitizers the compatibility layer (SDL 2, Mesa) makes every
// frame several times dearer; that run presses enough keys to reach every
// state, and the plain run of the same build presses all of them.
constexpr int SOAK_SANITIZED_COMPAT_KEYS = 2000;
#ifdef HARDENING_SANITIZED
constexpr bool SOAK_SANITIZED = true;
#else
constexpr bool SOAK_SANITIZED = false;
#endif
// Keys sent but not yet drawn. Classic SDL queues at most 128 events and
// drops the rest, and a key makes up to four (Shift and the key, each down
// and up), so the sender stays well below that.
constexpr int SOAK_IN_FLIGHT = 16;
// For waiting only: a busy machine is several times slower. A fifth of
// ctest's limit is left for the picture's check and the message.
constexpr int SOAK_LIMIT_MS = SUPPORT_CTEST_LIMIT_MS / 5 * 4;
// The compatibility layer's SDL 2 may drop a key event that carries the same
// server time as the one before it, so there every event gets a millisecond
// of server time of its own: the sender waits for the server to take each
// event (a round trip) and then 1 ms, so the next is stamped later however
// busy the machine. Classic SDL takes them back to back.
constexpr int SOAK_COMPAT_EVENT_DELAY_MS = 1;
// The property is pixgrid's own: no allocation by pixgrid, SDL 1.2 or
// SDL_image while it takes keys. What the heap as a whole does from the
// frame after COUNTER_SHORT_KEYS keys to the last is the libraries' below
// (Xlib's and xcb's event buffers, Mesa's caches under sdl12-compat): it
// follows the machine's load and is reported as a figure, not checked.

void report_figure(const char *name, double value)
{
    printf("figure %s = %.2f\n", name, value);
    testing::Test::RecordProperty(name, std::to_string(value));
}

class Soak : public testing::Test {
protected:
    void TearDown() override
    {
        end_session(&session, 0);
        remove_counter_file(&file);
    }
    WindowSession session;
    CounterFile file;
};

TEST_F(Soak, TenThousandKeysDrawTheirStateWithoutAllocating)
{
    ASSERT_TRUE(create_counter_file(&file));
    const SharedCounters &counters = *file.counters;
    ASSERT_TRUE(begin_session(&session, SOAK_SCREEN_WIDTH, SOAK_SCREEN_HEIGHT, {"--window"},
                              counter_env(file, HARDENING_COUNTER_LIBRARY)))
        << describe(end_session(&session, 0));
    ASSERT_EQ(session.info.width, SOAK_WIDTH);
    ASSERT_EQ(session.info.height, SOAK_HEIGHT);
    long long deadline = monotonic_ms() + SOAK_LIMIT_MS;
    ASSERT_TRUE(wait_for_frames(counters, session.program, 1, deadline)) << "no first frame";

    int wanted = SOAK_SANITIZED && linked_sdl_is_compat() ? SOAK_SANITIZED_COMPAT_KEYS : SOAK_KEYS;
    std::vector<ModelKey> keys = mixed_keys(wanted, SOAK_SEED);
    int event_delay_ms = linked_sdl_is_compat() ? SOAK_COMPAT_EVENT_DELAY_MS : 0;
    ScreenState expected = PICTURE_START;
    long long started = monotonic_ms();
    for (size_t i = 0; i < keys.size(); i++) {
        // Key i is drawn by frame i + 2; at most SOAK_IN_FLIGHT keys wait.
        ASSERT_TRUE(wait_for_frames(counters, session.program,
                                    static_cast<int64_t>(i) + 2 - SOAK_IN_FLIGHT, deadline))
            << "stopped taking keys after " << counters.frames.load() - 1 << " of " << i
            << " sent; the last were " << (i >= 2 ? key_name(keys[i - 2]) : "") << " "
            << (i >= 1 ? key_name(keys[i - 1]) : "");
        ASSERT_TRUE(type_key(session.display, keys[i], event_delay_ms)) << key_name(keys[i]);
        ASSERT_TRUE(model_apply(&expected, keys[i], SOAK_WIDTH, SOAK_HEIGHT));
    }
    XFlush(session.display);
    int64_t all_frames = static_cast<int64_t>(keys.size()) + 1;
    ASSERT_TRUE(wait_for_frames(counters, session.program, all_frames, deadline))
        << "drew " << counters.frames.load() << " frames for " << keys.size() << " keys";
    double seconds = static_cast<double>(monotonic_ms() - started) / 1000.0;

    // The counter sees the last frame handed to SDL; the server may show it
    // a moment later (SDL 2 presents through Mesa), so wait for the picture.
    Image image;
    bool shown = wait_for_image(
        session.display, session.info,
        [&](const Image &seen) { return picture_mismatch(seen, expected).empty(); },
        SUPPORT_TIMEOUT_MS, &image);
    EXPECT_TRUE(shown) << picture_mismatch(image, expected) << "; "
                       << save_image(image, "soak-last-frame");

    ASSERT_TRUE(type_key(session.display, {'q', nullptr}, 0));
    ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(counters.frames.load(), all_frames) << "a frame for a key that never came";

    report_figure("keys_per_second", static_cast<double>(keys.size()) / seconds);
    if (!counters.heap_counted.load())
        return;  // the sanitizer build has its own allocator: frames only
    double key_count = static_cast<double>(keys.size());
    int64_t allocations = counters.allocations.load() - counters.allocations_first.load();
    int64_t own = counters.own_allocations.load() - counters.own_allocations_first.load();
    int64_t growth = counters.live_bytes.load() - counters.live_short.load();
    report_figure("allocations_per_key", static_cast<double>(allocations) / key_count);
    report_figure("own_allocations_per_key", static_cast<double>(own) / key_count);
    report_figure("heap_at_first_frame", static_cast<double>(counters.live_first.load()));
    report_figure("heap_after_100_keys", static_cast<double>(counters.live_short.load()));
    report_figure("heap_after_all_keys", static_cast<double>(counters.live_bytes.load()));
    report_figure("heap_peak", static_cast<double>(counters.live_peak.load()));
    report_figure("library_heap_growth_after_100_keys", static_cast<double>(growth));
    // The start-up's own allocations (the fonts, the panels) show that the
    // counter does see pixgrid's calls.
    EXPECT_GT(counters.own_allocations_first.load(), 0);
    EXPECT_EQ(own, 0) << "pixgrid or SDL 1.2 allocated while taking " << keys.size()
                      << " keys";
}

}  // namespace
