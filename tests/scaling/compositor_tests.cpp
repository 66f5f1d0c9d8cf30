// Scaled or 1:1 on a real compositor: weston inside Xvfb with Xwayland, its
// output 1920 x 1080 physical pixels at output scale 1 or 2, read back from
// the Xvfb's root. Classic SDL goes through Xwayland, whose screen at scale
// 2 is half the output's size and doubled by weston: the note names both
// sizes. sdl12-compat's window through SDL 2's Wayland driver is 1:1 at
// scale 2 unless the user set SDL12COMPAT_WINDOW_SCALING, which is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"
#include "pattern_model.h"
#include "answers.h"
#include "platform.h"
#include "wayland_probe.h"
#include "test_support.h"
#include "weston.h"

namespace {

enum class Picture {
    FULL_SHARP,  // full screen: the start crosshatch's lines one pixel wide, 32 apart
    FULL_ANY,    // full screen, scaled: some strong red is enough
    WINDOW,           // a window of 620 x 460 at its place, each pixel `factor` times over
};

struct CompositorCase {
    const char *name;
    int scale;    // the output's
    bool compat;  // the build it runs on; the other skips it
    std::vector<std::string> options;
    std::vector<std::string> env;
    Picture picture;
    int factor;         // Picture::WINDOW: 1 for 1:1, 2 for doubled
    int window_width;   // Picture::WINDOW: the size pixgrid draws
    int window_height;
    std::vector<std::string> sizes;  // the note's; none: standard error stays empty
};

void PrintTo(const CompositorCase &c, std::ostream *out)
{
    *out << c.name;
}

bool shows_red(const Image &image)
{
    long red = 0;
    for (const Rgb &pixel : image.pixels)
        red += pixel.r > 200 && pixel.g < 60 && pixel.b < 60;
    return red > 1000;
}

// The window's picture, one sample per block of factor x factor, where every
// block is one colour; an empty image where the window is not (yet) there.
Image window_picture(const Image &screen, int factor, int window_width, int window_height)
{
    int x0 = 0;
    int y0 = 0;
    int width = window_width * factor;
    int height = window_height * factor;
    if (!find_colour(screen, PICTURE_RED, &x0, &y0) || x0 + width > screen.width ||
        y0 + height > screen.height)
        return Image{};
    Image window = crop_image(screen, x0, y0, width, height);
    Image picture;
    picture.width = window_width;
    picture.height = window_height;
    for (int y = 0; y < height; y += factor)
        for (int x = 0; x < width; x += factor) {
            Rgb block = pixel_at(window, x, y);
            for (int dy = 0; dy < factor; dy++)
                for (int dx = 0; dx < factor; dx++)
                    if (!(pixel_at(window, x + dx, y + dy) == block))
                        return Image{};
            picture.pixels.push_back(block);
        }
    return picture;
}

// The start crosshatch 1:1 from its top-left corner on: along the row and
// the column just inside it, red exactly every 32 pixels. weston's panel
// takes the top of the output, so the window starts below it.
bool sharp_crosshatch(const Image &screen)
{
    int x0 = 0;
    int y0 = 0;
    if (!find_colour(screen, PICTURE_RED, &x0, &y0) || x0 + 1 >= screen.width ||
        y0 + 1 >= screen.height)
        return false;
    int spacing = PICTURE_START.spacing;
    for (int x = x0; x < screen.width; x++)
        if (!(pixel_at(screen, x, y0 + 1) == ((x - x0) % spacing ? PICTURE_BLACK : PICTURE_RED)))
            return false;
    for (int y = y0; y < screen.height; y++)
        if (!(pixel_at(screen, x0 + 1, y) == ((y - y0) % spacing ? PICTURE_BLACK : PICTURE_RED)))
            return false;
    return true;
}

bool shows_start(const Image &image)
{
    return image.width > 0 && picture_mismatch(image, PICTURE_START).empty();
}

class Compositor : public testing::TestWithParam<CompositorCase> {};

TEST_P(Compositor, OneToOneOrANote)
{
    const CompositorCase &c = GetParam();
    if (c.compat != linked_sdl_is_compat())
        GTEST_SKIP() << "for the other SDL build";
    WestonDesktop desktop;
    ASSERT_TRUE(start_weston(&desktop, 1, c.scale));
    std::vector<std::string> env = weston_env(desktop);
    env.insert(env.end(), c.env.begin(), c.env.end());
    RunningProgram program;
    bool started = start_program(&program, pixgrid_argv(c.options), env) &&
                   point_at_output(desktop, 0);
    auto wanted = [&](const Image &screen) {
        switch (c.picture) {
        case Picture::FULL_SHARP: return sharp_crosshatch(screen);
        case Picture::FULL_ANY: return shows_red(screen);
        case Picture::WINDOW: return shows_start(
            window_picture(screen, c.factor, c.window_width, c.window_height));
        }
        return false;
    };
    Image screen;
    bool shown = started && wait_for_image(desktop.display, weston_output(0), wanted,
                                           SUPPORT_TIMEOUT_MS, &screen);
    if (started)
        send_text(desktop.display, "q");
    ProgramResult result = wait_program(&program, SUPPORT_TIMEOUT_MS);
    stop_weston(&desktop);
    EXPECT_TRUE(shown) << save_image(screen, std::string("compositor-") + c.name);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(note_mismatch(result.err, c.sizes), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Compositor,
    testing::Values(
        // Xwayland's screen is the output's: exact, and nothing to say.
        CompositorCase{"ClassicXwaylandScale1", 1, false, {}, {}, Picture::FULL_SHARP, 0, 0, 0, {}},
        // Xwayland's screen is 960 x 540, shown on 1920 x 1080 pixels.
        CompositorCase{"ClassicXwaylandScale2",
                       2,
                       false,
                       {},
                       {},
                       Picture::FULL_ANY,
                       0,
                       0,
                       0,
                       {"960 x 540", "1920 x 1080"}},
        // pixgrid's own window scaling: 620 x 460 pattern pixels on as many.
        CompositorCase{"CompatWindowScale2", 2, true, {"--window"}, {}, Picture::WINDOW, 1, 620, 460,
                       {}},
        // At 3 a window needs a size in multiples of 3 to be 1:1.
        CompositorCase{"CompatWindowScale3",
                       3,
                       true,
                       {"--window", "-x", "621", "-y", "462"},
                       {},
                       Picture::WINDOW,
                       1,
                       621,
                       462,
                       {}},
        // The user's value is kept: the window doubled, and said so. Small
        // enough that doubled it fits below weston's panel wherever weston
        // places it.
        CompositorCase{"CompatUsersWindowScalingKept",
                       2,
                       true,
                       {"--window", "-x", "320", "-y", "240"},
                       {"SDL12COMPAT_WINDOW_SCALING=1"},
                       Picture::WINDOW,
                       2,
                       320,
                       240,
                       {"320 x 240", "640 x 480"}}),
    case_name<CompositorCase>);

// What pixgrid reads of the compositor's outputs, in-process: the mode in
// physical pixels, wl_output.scale and the size in the compositor's units,
// on the same connection that asks about the keymap, which weston never
// leaves out.
TEST(Outputs, ReadFromTheCompositor)
{
    WestonDesktop desktop;
    ASSERT_TRUE(start_weston(&desktop, 2, 2));
    for (const std::string &setting : weston_env(desktop)) {
        size_t equals = setting.find('=');
        if (equals == std::string::npos)
            unsetenv(setting.c_str());
        else
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    CompositorProbe probe = probe_compositor(true, SUPPORT_TIMEOUT_MS);
    stop_weston(&desktop);
    ASSERT_EQ(probe.answer, ANSWER_YES);
    EXPECT_FALSE(probe.keymap_missing);
    ASSERT_EQ(probe.output_count, 2);
    for (int i = 0; i < probe.output_count; i++) {
        const PlatformOutput &output = probe.outputs[i];
        EXPECT_EQ(output.width, WESTON_OUTPUT_WIDTH);
        EXPECT_EQ(output.height, WESTON_OUTPUT_HEIGHT);
        EXPECT_EQ(output.scale, 2);
        EXPECT_EQ(output.logical_width, WESTON_OUTPUT_WIDTH / 2);
        EXPECT_EQ(output.logical_height, WESTON_OUTPUT_HEIGHT / 2);
    }
}

// No compositor where WAYLAND_DISPLAY points: no outputs, at once.
TEST(Outputs, NoneWithoutACompositor)
{
    setenv("WAYLAND_DISPLAY", "pixgrid-test-no-such-socket", 1);
    CompositorProbe probe = probe_compositor(true, SUPPORT_TIMEOUT_MS);
    EXPECT_EQ(probe.answer, ANSWER_CLOSED);
    EXPECT_EQ(probe.output_count, 0);
    EXPECT_FALSE(probe.keymap_missing);
}

}  // namespace
