// Worked examples of the drawing rules, counted and listed by hand rather
// than taken from the model, and held against both the model and the real
// frames: a mistake in either shows here.
#include <gtest/gtest.h>

#include "patterns.h"
#include "surface_fixture.h"

namespace {

constexpr Uint32 EXAMPLE_FG = 0x00FF0000;
constexpr Uint32 EXAMPLE_BG = 0x00000000;
const SurfaceKind EXAMPLE_KIND = {"Sdl32", 32, FIXTURE_OWNED, 0};

using Columns = std::vector<int>;

class Examples : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start_dummy_video()) << SDL_GetError(); }
    void TearDown() override { free_surface(&test); }

    void make(int w, int h)
    {
        free_surface(&test);
        ASSERT_TRUE(make_surface(&test, EXAMPLE_KIND, w, h)) << SDL_GetError();
        fill_with_guard(&test);
    }

    // Draws the frame on a new w x h surface.
    void draw(int w, int h, const PatternFrame &frame)
    {
        make(w, h);
        background_pixel = EXAMPLE_BG;
        render_frame(test.surface, EXAMPLE_FG, frame);
    }

    Columns drawn_columns(int y) const
    {
        Columns columns;
        for (int x = 0; x < test.surface->w; x++)
            if (read_pixel(test.surface, x, y) == EXAMPLE_FG)
                columns.push_back(x);
        return columns;
    }

    static Columns model_columns(const PatternFrame &frame, int w, int y)
    {
        Columns columns;
        for (int x = 0; x < w; x++)
            if (model_foreground(frame, x, y))
                columns.push_back(x);
        return columns;
    }

    // The foreground pixels of the whole surface.
    int drawn_count() const
    {
        int count = 0;
        for (int y = 0; y < test.surface->h; y++)
            count += static_cast<int>(drawn_columns(y).size());
        return count;
    }

    TestSurface test;
};

Columns every(int first, int step, int end)
{
    Columns values;
    for (int v = first; v < end; v += step)
        values.push_back(v);
    return values;
}

// 640 x 480 at spacing 32 from (0, 0).
TEST_F(Examples, ScreenAtSpacing32HasItsLineCounts)
{
    draw(640, 480, {PATTERN_HORIZONTAL, 32, 0, 32, 0});
    EXPECT_EQ(drawn_count(), 15 * 640);
    EXPECT_EQ(drawn_columns(448).size(), 640u);
    EXPECT_TRUE(drawn_columns(449).empty());

    draw(640, 480, {PATTERN_VERTICAL, 32, 0, 32, 0});
    EXPECT_EQ(drawn_columns(0), every(0, 32, 640));  // 20 columns, the last at 608
    EXPECT_EQ(drawn_count(), 20 * 480);

    draw(640, 480, {PATTERN_CROSSHATCH, 32, 0, 32, 0});
    EXPECT_EQ(drawn_count(), 15 * 640 + 20 * 480 - 300);  // the crossings once

    draw(640, 480, {PATTERN_DOTS, 32, 0, 32, 0});
    EXPECT_EQ(drawn_count(), 300);
    EXPECT_EQ(drawn_columns(448), every(0, 32, 640));

    // Each family sets 20 pixels of every row; they meet where 2y is a
    // multiple of 32, so rows 0, 16, 32, ... show 20 pixels and the rest 40.
    draw(640, 480, {PATTERN_DIAGONAL, 32, 0, 32, 0});
    for (int y = 0; y < 480; y++)
        ASSERT_EQ(drawn_columns(y).size(), y % 16 == 0 ? 20u : 40u) << "row " << y;
}

TEST_F(Examples, Offset31AtSpacing32SetsTheLastRowOf480)
{
    PatternFrame frame = {PATTERN_HORIZONTAL, 32, 0, 32, 31};
    draw(640, 480, frame);
    for (int y = 0; y < 480; y++) {
        size_t expected = (y + 1) % 32 == 0 ? 640u : 0u;  // rows 31, 63, ..., 479
        ASSERT_EQ(drawn_columns(y).size(), expected) << "row " << y;
        ASSERT_EQ(model_columns(frame, 640, y).size(), expected) << "model, row " << y;
    }
}

// At spacing 2 both families set the same pixels: a one-pixel checkerboard.
TEST_F(Examples, Spacing2DiagonalsAreCheckerboards)
{
    for (int x_offset : {0, 1}) {
        PatternFrame frame = {PATTERN_DIAGONAL, 2, x_offset, 2, 0};
        draw(7, 5, frame);
        for (int y = 0; y < 5; y++) {
            Columns wanted = every((y + x_offset) % 2, 2, 7);  // x + y even, or odd
            EXPECT_EQ(drawn_columns(y), wanted) << "x_offset " << x_offset << " row " << y;
            EXPECT_EQ(model_columns(frame, 7, y), wanted) << "model";
        }
    }
}

// Spacing 5 at (1, 2) on 12 x 6: the rising family's first columns of rows 0
// to 5 are 3, 2, 1, 0, 4, 3 and the falling family's 4, 0, 1, 2, 3, 4.
TEST_F(Examples, Spacing5AtOffsets1And2On12By6)
{
    const Columns rows[] = {
        {3, 4, 8, 9}, {0, 2, 5, 7, 10}, {1, 6, 11}, {0, 2, 5, 7, 10}, {3, 4, 8, 9}, {3, 4, 8, 9},
    };
    PatternFrame frame = {PATTERN_DIAGONAL, 5, 1, 5, 2};
    draw(12, 6, frame);
    for (int y = 0; y < 6; y++) {
        EXPECT_EQ(drawn_columns(y), rows[y]) << "row " << y;
        EXPECT_EQ(model_columns(frame, 12, y), rows[y]) << "model, row " << y;
    }
}

// The diagonals ignore the y spacing altogether.
TEST_F(Examples, DiagonalsDoNotReadTheYSpacing)
{
    draw(12, 6, {PATTERN_DIAGONAL, 5, 1, 5, 2});
    std::vector<Columns> with_five;
    for (int y = 0; y < 6; y++)
        with_five.push_back(drawn_columns(y));
    draw(12, 6, {PATTERN_DIAGONAL, 5, 1, 3, 2});
    for (int y = 0; y < 6; y++)
        EXPECT_EQ(drawn_columns(y), with_five[static_cast<size_t>(y)]) << "row " << y;
}

TEST_F(Examples, ASpacingBeyondTheSizeGivesOneLineAtTheOffset)
{
    draw(31, 33, {PATTERN_VERTICAL, 40, 17, 40, 0});
    EXPECT_EQ(drawn_columns(32), Columns{17});
    draw(31, 33, {PATTERN_CROSSHATCH, 40, 31, 40, 5});  // x at the width: the row alone
    EXPECT_EQ(drawn_columns(5).size(), 31u);
    EXPECT_EQ(drawn_count(), 31);
    draw(31, 33, {PATTERN_DOTS, 40, 3, 40, 33});  // y at the height: nothing
    EXPECT_EQ(drawn_count(), 0);
}

// The solid frame is its own fill: whatever background_pixel holds, black
// gives a black screen and nothing else.
TEST_F(Examples, SolidBlackIgnoresTheBackgroundPixel)
{
    make(7, 5);
    background_pixel = 0x00FFFFFF;
    render_solid(test.surface, EXAMPLE_BG);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++)
            ASSERT_EQ(read_pixel(test.surface, x, y), EXAMPLE_BG) << x << "," << y;
}

}  // namespace
