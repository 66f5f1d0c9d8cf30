// The six frame operations against the picture model, on surfaces of every
// depth and of many sizes, for spacings and offsets around the edges: each
// frame is exactly the model's picture, leaves every byte outside the pixels
// alone and updates the whole surface once, unlocked.
#include <gtest/gtest.h>

#include <algorithm>

#include "patterns.h"
#include "platform.h"
#include "surface_fixture.h"

namespace {

constexpr int FRAMES_MAX_FAILURES = 5;  // per surface: enough to see the pattern of a fault

const SurfaceKind FRAMES_KINDS[] = {
    {"Sdl32", 32, FIXTURE_OWNED, 0},       {"Sdl24", 24, FIXTURE_OWNED, 0},
    {"Sdl16", 16, FIXTURE_OWNED, 0},       {"Sdl8", 8, FIXTURE_OWNED, 0},
    {"Tight32", 32, FIXTURE_FRAMED, 0},    {"Padded32", 32, FIXTURE_FRAMED, 12},
    {"Padded24", 24, FIXTURE_FRAMED, 8},   {"Padded16", 16, FIXTURE_FRAMED, 4},
    {"Padded8", 8, FIXTURE_FRAMED, 4},     {"MustLock32", 32, FIXTURE_RLE, 0},
    {"Screen32", 32, FIXTURE_SCREEN, 0},
};

struct Size {
    int w;
    int h;
};
// Odd sizes, sizes below and above the spacings, and the usual screen with
// one column more and one row less.
const Size FRAMES_SIZES[] = {{1, 1},   {2, 3},    {7, 5},    {12, 6},
                             {31, 33}, {640, 480}, {641, 479}};

struct SurfaceCase {
    SurfaceKind kind;
    Size size;
};

void PrintTo(const SurfaceCase &c, std::ostream *out)
{
    *out << c.kind.name << " " << c.size.w << "x" << c.size.h;
}

std::vector<SurfaceCase> all_surface_cases()
{
    std::vector<SurfaceCase> cases;
    for (const SurfaceKind &kind : FRAMES_KINDS)
        for (const Size &size : FRAMES_SIZES)
            cases.push_back({kind, size});
    return cases;
}

std::string surface_case_name(const testing::TestParamInfo<SurfaceCase> &info)
{
    return std::string(info.param.kind.name) + "_" + std::to_string(info.param.size.w) + "x" +
           std::to_string(info.param.size.h);
}

// 0, the middle and the last offset below the spacing, and, where the
// spacing allows it, an offset exactly at the size (nothing of it shows).
std::vector<int> offsets_for(int spacing, int size, int middle_divisor)
{
    std::vector<int> offsets = {0, spacing / middle_divisor, spacing - 1};
    if (size < spacing)
        offsets.push_back(size);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

// Equal spacings as the loop passes them, from 1 (the smallest the frames
// accept) to one beyond the size, and two unequal pairs that show the x and
// y arguments mixed up.
std::vector<PatternFrame> frames_for(Size size)
{
    int beyond = std::max(size.w, size.h) + 3;
    const int pairs[][2] = {{1, 1},   {2, 2}, {3, 3}, {5, 5}, {32, 32},
                            {beyond, beyond}, {3, 5}, {5, 2}};
    std::vector<PatternFrame> frames = {{PATTERN_SOLID, 1, 0, 1, 0}};
    for (const auto &pair : pairs)
        for (int x_offset : offsets_for(pair[0], size.w, 2))
            for (int y_offset : offsets_for(pair[1], size.h, 3))
                for (int pattern = PATTERN_VERTICAL; pattern < PATTERN_COUNT; pattern++)
                    frames.push_back({pattern, pair[0], x_offset, pair[1], y_offset});
    return frames;
}

class Frames : public testing::TestWithParam<SurfaceCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_dummy_video()) << SDL_GetError();
        const SurfaceCase &c = GetParam();
        ASSERT_TRUE(make_surface(&test, c.kind, c.size.w, c.size.h)) << SDL_GetError();
        // Classic SDL frees the pixels of an encoded surface until it is
        // locked; sdl12-compat keeps them and never asks for the lock.
        if (c.kind.make == FIXTURE_RLE && !linked_sdl_is_compat()) {
            ASSERT_TRUE(SDL_MUSTLOCK(test.surface));
        }
    }
    void TearDown() override { free_surface(&test); }

    // The one update a frame makes covers the whole surface, after the unlock.
    void expect_whole_update(const PatternFrame &frame)
    {
        const std::vector<UpdateCall> &calls = recorded_updates();
        ASSERT_EQ(calls.size(), 1u) << describe_frame(frame);
        const UpdateCall &call = calls[0];
        EXPECT_EQ(call.surface, test.surface);
        EXPECT_EQ(call.x, 0);
        EXPECT_EQ(call.y, 0);
        EXPECT_EQ(call.w, static_cast<Uint32>(test.surface->w)) << describe_frame(frame);
        EXPECT_EQ(call.h, static_cast<Uint32>(test.surface->h)) << describe_frame(frame);
        EXPECT_FALSE(call.locked) << describe_frame(frame);
        EXPECT_EQ(test.surface->locked, 0) << describe_frame(frame);
    }

    TestSurface test;
};

TEST_P(Frames, ShowExactlyTheModelsPicture)
{
    int bits = GetParam().kind.bits;
    Uint32 fg = fixture_foreground(bits);
    Uint32 bg = fixture_background(bits);
    int failures = 0;
    for (const PatternFrame &frame : frames_for(GetParam().size)) {
        fill_with_guard(&test);
        // Not black: the clearing must use the value that is set at the time.
        background_pixel = bg;
        clear_updates();
        render_frame(test.surface, fg, frame);
        std::string mismatch = frame_mismatch(&test, frame, fg, bg);
        if (!mismatch.empty()) {
            ADD_FAILURE() << mismatch;
            failures++;
        }
        expect_whole_update(frame);
        if (failures >= FRAMES_MAX_FAILURES || HasFatalFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, Frames, testing::ValuesIn(all_surface_cases()),
                         surface_case_name);

// Frames of more than 16 MiB write their rows another way (streaming stores
// on x86), so a few frames of every pattern on such surfaces too: 32-bit
// rows with a padded pitch, and 24-bit rows that start at every alignment.
const SurfaceCase LARGE_CASES[] = {
    {{"Padded32", 32, FIXTURE_FRAMED, 12}, {2200, 2000}},
    {{"Padded24", 24, FIXTURE_FRAMED, 8}, {2903, 2000}},
};

// Spacings 2 and 3 (the diagonal's period kept whole), 32, and a diagonal
// whose period is too long to keep.
std::vector<PatternFrame> large_frames()
{
    std::vector<PatternFrame> frames = {{PATTERN_SOLID, 1, 0, 1, 0},
                                        {PATTERN_DIAGONAL, 2, 1, 2, 0},
                                        {PATTERN_DIAGONAL, 300, 7, 300, 11}};
    for (int pattern = PATTERN_VERTICAL; pattern < PATTERN_COUNT; pattern++) {
        frames.push_back({pattern, 3, 1, 3, 2});
        frames.push_back({pattern, 32, 31, 32, 5});
    }
    return frames;
}

class LargeFrames : public Frames {};

TEST_P(LargeFrames, ShowExactlyTheModelsPicture)
{
    int bits = GetParam().kind.bits;
    Uint32 fg = fixture_foreground(bits);
    Uint32 bg = fixture_background(bits);
    for (const PatternFrame &frame : large_frames()) {
        fill_with_guard(&test);
        background_pixel = bg;
        clear_updates();
        render_frame(test.surface, fg, frame);
        EXPECT_EQ(frame_mismatch(&test, frame, fg, bg), "");
        expect_whole_update(frame);
        if (HasFatalFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LargeFrames, testing::ValuesIn(LARGE_CASES), surface_case_name);

}  // namespace
