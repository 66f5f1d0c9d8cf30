// The console's decisions in-process: which driver shows only the mode it
// has, the size opened there, and what the "no display" message adds.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "main.h"

namespace {

TEST(FixedMode, OnlyClassicsFramebufferConsole)
{
    EXPECT_TRUE(mode_is_fixed(false, "fbcon"));
    // SDL 2's KMS driver scales instead; X11 switches modes.
    EXPECT_FALSE(mode_is_fixed(true, "KMSDRM"));
    EXPECT_FALSE(mode_is_fixed(true, "fbcon"));
    EXPECT_FALSE(mode_is_fixed(false, "x11"));
    EXPECT_FALSE(mode_is_fixed(false, nullptr));
}

struct FixedSizeCase {
    std::string name;
    int width;  // asked for; negative: any
    int height;
    bool opens;  // the current mode, 1280 x 800, is opened
};

void PrintTo(const FixedSizeCase &c, std::ostream *out)
{
    *out << c.name;
}

class FixedModeSize : public testing::TestWithParam<FixedSizeCase> {};

TEST_P(FixedModeSize, TheCurrentModeOrNothing)
{
    const FixedSizeCase &c = GetParam();
    int width = c.width;
    int height = c.height;
    EXPECT_EQ(fixed_mode_size(1280, 800, &width, &height), c.opens);
    EXPECT_EQ(width, c.opens ? 1280 : c.width);
    EXPECT_EQ(height, c.opens ? 800 : c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedModeSize,
    testing::Values(FixedSizeCase{"NoSize", -1, -1, true},
                    FixedSizeCase{"TheCurrentSize", 1280, 800, true},
                    // The framebuffer's list also has 1280 x 1024: not what it shows.
                    FixedSizeCase{"TheCurrentWidth", 1280, -1, true},
                    FixedSizeCase{"TheCurrentHeight", -5, 800, true},
                    FixedSizeCase{"AnotherSize", 800, 600, false},
                    FixedSizeCase{"AnotherHeight", 1280, 1024, false},
                    FixedSizeCase{"AnotherWidth", 1024, -1, false}),
    case_name<FixedSizeCase>);

struct HintCase {
    std::string name;
    bool compat;
    bool display_named;
    int device;
    const char *hint;  // null: nothing added
};

void PrintTo(const HintCase &c, std::ostream *out)
{
    *out << c.name;
}

class ConsoleHint : public testing::TestWithParam<HintCase> {};

TEST_P(ConsoleHint, NamesWhatIsMissing)
{
    const HintCase &c = GetParam();
    EXPECT_STREQ(console_hint(c.compat, c.display_named, c.device), c.hint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleHint,
    testing::Values(
        HintCase{"ClassicNoFramebuffer", false, false, CONSOLE_DEVICE_MISSING,
                 "no X or Wayland display, and no /dev/fb0 for the console"},
        HintCase{"ClassicFramebufferDenied", false, false, CONSOLE_DEVICE_DENIED,
                 "no X or Wayland display, and no access to /dev/fb0 for the console (the "
                 "video group, or root)"},
        HintCase{"CompatNoKms", true, false, CONSOLE_DEVICE_MISSING,
                 "no X or Wayland display, and no /dev/dri for the console"},
        HintCase{"CompatKmsDenied", true, false, CONSOLE_DEVICE_DENIED,
                 "no X or Wayland display, and no access to /dev/dri for the console (the "
                 "video and input groups, or root)"},
        // A usable device failed for another reason: SDL's own words say it.
        HintCase{"ClassicUsable", false, false, CONSOLE_DEVICE_USABLE, nullptr},
        HintCase{"CompatUsable", true, false, CONSOLE_DEVICE_USABLE, nullptr},
        // With a display named, the display is what failed.
        HintCase{"ClassicDisplayNamed", false, true, CONSOLE_DEVICE_MISSING, nullptr},
        HintCase{"CompatDisplayNamed", true, true, CONSOLE_DEVICE_MISSING, nullptr}),
    case_name<HintCase>);

}  // namespace
