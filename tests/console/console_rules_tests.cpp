// The size that full screen opens where the display's mode cannot change
// (classic SDL's framebuffer console): the current mode or nothing.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "main.h"

namespace {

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

}  // namespace
