// Full screen at a mode other than the desktop's: sdl12-compat scales the
// picture up to the desktop, smoothly unless told otherwise, and pixgrid
// asks for nearest scaling unless the user chose a method, and says so on
// standard error. Checked on the
// pixels of a real Xvfb of 1920 x 1080 with one-pixel vertical lines: hard
// edges (only black and pure red) mean nearest, any other colour means
// smoothing. Classic SDL offers only the desktop's mode here and never
// scales, so only the 1:1 case runs there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "case_name.h"
#include "pattern_model.h"
#include "platform.h"
#include "test_support.h"

namespace {

constexpr int DESKTOP_WIDTH = 1920;
constexpr int DESKTOP_HEIGHT = 1080;

enum class Expect {
    HARD_SCALED,  // scaled: lines wider than a pixel, only black and red
    SMOOTH,       // colours between black and red where lines were blended
    ONE_TO_ONE,   // not scaled: exactly the pattern, a red column every 32
};

struct ScaleCase {
    const char *name;
    std::vector<std::string> options;
    std::vector<std::string> env;  // "NAME" alone removes the variable
    bool compat_only;
    Expect expect;
};

void PrintTo(const ScaleCase &c, std::ostream *out)
{
    *out << c.name;
}

// The frame after "v": vertical lines, so every row is the same and there
// is red (or blended red) in it. The start frame has horizontal lines and
// the hint, so it never passes.
bool shows_vertical_lines(const Image &image)
{
    bool any_colour = false;
    for (int x = 0; x < image.width; x++)
        any_colour = any_colour || !(pixel_at(image, x, 0) == PICTURE_BLACK);
    if (!any_colour)
        return false;
    for (int y = 1; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (!(pixel_at(image, x, y) == pixel_at(image, x, 0)))
                return false;
    return true;
}

// How often each colour occurs in the picture.
std::map<std::vector<int>, int> colour_counts(const Image &image)
{
    std::map<std::vector<int>, int> counts;
    for (const Rgb &pixel : image.pixels)
        counts[{pixel.r, pixel.g, pixel.b}]++;
    return counts;
}

std::string describe_colours(const Image &image)
{
    std::string text;
    for (const auto &[colour, count] : colour_counts(image))
        text += "rgb(" + std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
                std::to_string(colour[2]) + ") x" + std::to_string(count) + " ";
    return text;
}

// The widths of the runs of red in row 0.
std::vector<int> red_run_widths(const Image &image)
{
    std::vector<int> widths;
    int run = 0;
    for (int x = 0; x <= image.width; x++) {
        if (x < image.width && pixel_at(image, x, 0) == PICTURE_RED) {
            run++;
        } else if (run) {
            widths.push_back(run);
            run = 0;
        }
    }
    return widths;
}

class Scaling : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scaling, LinesKeepTheirEdges)
{
    const ScaleCase &c = GetParam();
    if (c.compat_only && !linked_sdl_is_compat())
        GTEST_SKIP() << "classic SDL offers only the desktop's mode on Xvfb and never scales";
    WindowSession session;
    bool began = begin_session(&session, DESKTOP_WIDTH, DESKTOP_HEIGHT, c.options, c.env);
    Image image;
    bool shown = began && send_text(session.display, "v") &&
                 wait_for_image(session.display, session.info, shows_vertical_lines,
                                SUPPORT_TIMEOUT_MS, &image);
    if (began)
        send_text(session.display, "q");
    ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
    ASSERT_TRUE(began) << describe(result);
    ASSERT_TRUE(shown) << save_image(image, std::string("scaling-") + c.name);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);

    std::map<std::vector<int>, int> counts = colour_counts(image);
    std::vector<int> widths = red_run_widths(image);
    // Only failed checks stream this, so only they save the picture.
    auto picture = [&] {
        return describe_colours(image) + save_image(image, std::string("scaling-") + c.name);
    };
    switch (c.expect) {
    case Expect::HARD_SCALED:
        EXPECT_EQ(counts.size(), 2u) << picture();
        EXPECT_TRUE(counts.count({0, 0, 0}) && counts.count({255, 0, 0})) << picture();
        // 480 rows to 1080 is a factor of 2.25: lines 2 or 3 pixels wide.
        ASSERT_FALSE(widths.empty()) << picture();
        for (int width : widths)
            EXPECT_TRUE(width == 2 || width == 3) << "a red line " << width << " wide; " << picture();
        break;
    case Expect::SMOOTH:
        EXPECT_GT(counts.size(), 2u) << "no blended colours: " << picture();
        break;
    case Expect::ONE_TO_ONE:
        ASSERT_EQ(image.width, DESKTOP_WIDTH);
        ASSERT_EQ(image.height, DESKTOP_HEIGHT);
        for (int x = 0; x < image.width; x++)
            ASSERT_EQ(pixel_at(image, x, 0), x % PICTURE_START.spacing == 0 ? PICTURE_RED : PICTURE_BLACK)
                << "column " << x << "; " << picture();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scaling,
    testing::Values(
        // Nobody set a method: pixgrid's nearest reaches sdl12-compat.
        ScaleCase{"DefaultIsNearest", {"-x", "640", "-y", "480"}, {"SDL12COMPAT_SCALE_METHOD"},
                  true, Expect::HARD_SCALED},
        // The user's own choice is kept, not overwritten with nearest.
        ScaleCase{"UserLinearKept",
                  {"-x", "640", "-y", "480"},
                  {"SDL12COMPAT_SCALE_METHOD=linear"},
                  true,
                  Expect::SMOOTH},
        // The desktop's own mode is shown pixel for pixel whatever the method.
        ScaleCase{"DesktopModeOneToOne",
                  {"-x", "1920", "-y", "1080"},
                  {"SDL12COMPAT_SCALE_METHOD=linear"},
                  false,
                  Expect::ONE_TO_ONE}),
    case_name<ScaleCase>);

// ---- the note ----

struct NoteCase {
    const char *name;
    std::vector<std::string> options;
    bool compat_only;
    std::vector<std::string> sizes;  // the note's; none: standard error stays empty
};

void PrintTo(const NoteCase &c, std::ostream *out)
{
    *out << c.name;
}

bool shows_red(const Image &image)
{
    for (const Rgb &pixel : image.pixels)
        if (pixel == PICTURE_RED)
            return true;
    return false;
}

class Note : public testing::TestWithParam<NoteCase> {};

// A scaled picture gets one line on standard error, naming what was asked
// and what it is shown as; a 1:1 one gets nothing. The run goes on and
// ends with status 0 either way.
TEST_P(Note, OnlyWhereScaled)
{
    const NoteCase &c = GetParam();
    if (c.compat_only && !linked_sdl_is_compat())
        GTEST_SKIP() << "classic SDL offers only the desktop's mode on Xvfb and never scales";
    WindowSession session;
    bool began = begin_session(&session, DESKTOP_WIDTH, DESKTOP_HEIGHT, c.options, {});
    WindowInfo screen;
    screen.width = DESKTOP_WIDTH;
    screen.height = DESKTOP_HEIGHT;
    Image image;
    bool shown = began && wait_for_image(session.display, screen, shows_red, SUPPORT_TIMEOUT_MS,
                                         &image);
    if (began)
        send_text(session.display, "q");
    ProgramResult result = end_session(&session, SUPPORT_TIMEOUT_MS);
    ASSERT_TRUE(began) << describe(result);
    EXPECT_TRUE(shown) << save_image(image, std::string("note-") + c.name);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(note_mismatch(result.err, c.sizes), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Note,
    testing::Values(
        // A plain run opens the desktop's own size on either build.
        NoteCase{"PlainRun", {}, false, {}},
        NoteCase{"DesktopSizeGiven", {"-x", "1920", "-y", "1080"}, false, {}},
        NoteCase{"Window", {"--window"}, false, {}},
        // 1600 x 1200 is shown at 1440 x 1080 on the 1920 x 1080 desktop.
        NoteCase{"OtherSize", {"-x", "1600", "-y", "1200"}, true, {"1600 x 1200", "1920 x 1080"}},
        NoteCase{"HeightOnly", {"-y", "1200"}, true, {"1600 x 1200", "1920 x 1080"}}),
    case_name<NoteCase>);

}  // namespace
