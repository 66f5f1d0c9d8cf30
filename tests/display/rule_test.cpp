// The choice of the display path (present_path_for): a table of what
// open_present and each frame can find, and the path it must give.
#include <gtest/gtest.h>

#include "case_name.h"
#include "present.h"

namespace {

constexpr Uint32 RULE_XRGB[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
constexpr Uint32 RULE_XBGR[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};

// sdl12-compat on X11 with the software renderer, a 620 x 460 window and a
// window surface of the same size and format: the direct path.
PresentFacts direct(bool opening)
{
    PresentFacts facts = {};
    facts.compat = true;
    facts.x11 = true;
    facts.symbols = true;
    facts.software_renderer = true;
    facts.screen_w = facts.surface_w = 620;
    facts.screen_h = facts.surface_h = 460;
    facts.screen_bytes = facts.surface_bytes = 4;
    for (int i = 0; i < 3; i++)
        facts.screen_masks[i] = facts.surface_masks[i] = RULE_XRGB[i];
    facts.opening = opening;
    return facts;
}

struct RuleCase {
    const char *name;
    void (*change)(PresentFacts *facts);
    bool opening;
    int path;
};

void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.name;
}

const RuleCase RULE_CASES[] = {
    {"SoftwareRendererOnX11", [](PresentFacts *) {}, true, PRESENT_WINDOW_SURFACE},
    {"ClassicSdl", [](PresentFacts *f) { f->compat = false; }, true, PRESENT_SDL12},
    {"WaylandDriver", [](PresentFacts *f) { f->x11 = false; }, true, PRESENT_SDL12},
    {"NoSymbols", [](PresentFacts *f) { f->symbols = false; }, true, PRESENT_SDL12},
    // The user's SDL_RENDER_DRIVER, or SDL's choice where a GPU is.
    {"OtherRenderer", [](PresentFacts *f) { f->software_renderer = false; }, true, PRESENT_SDL12},
    {"NoWindowSurface",
     [](PresentFacts *f) { f->surface_w = f->surface_h = f->surface_bytes = 0; }, true,
     PRESENT_SDL12},
    // A full-screen mode that sdl12-compat scales up to the desktop.
    {"ScaledFullScreen",
     [](PresentFacts *f) {
         f->surface_w = 1920;
         f->surface_h = 1080;
     },
     true, PRESENT_SDL12},
    {"OtherMasks",
     [](PresentFacts *f) {
         for (int i = 0; i < 3; i++)
             f->surface_masks[i] = RULE_XBGR[i];
     },
     true, PRESENT_SDL12},
    {"SixteenBitSurface", [](PresentFacts *f) { f->surface_bytes = 2; }, true, PRESENT_SDL12},
    // Once running: a window made larger keeps the picture at its top left.
    {"GrownWindow",
     [](PresentFacts *f) {
         f->surface_w += 100;
         f->surface_h += 60;
     },
     false, PRESENT_WINDOW_SURFACE},
    {"ShrunkWindow", [](PresentFacts *f) { f->surface_w -= 1; }, false, PRESENT_SDL12},
    {"SurfaceGone",
     [](PresentFacts *f) { f->surface_w = f->surface_h = f->surface_bytes = 0; }, false,
     PRESENT_SDL12},
};

class Rule : public testing::TestWithParam<RuleCase> {};

TEST_P(Rule, ChoosesThePath)
{
    PresentFacts facts = direct(GetParam().opening);
    GetParam().change(&facts);
    EXPECT_EQ(present_path_for(&facts), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rule, testing::ValuesIn(RULE_CASES), case_name<RuleCase>);

}  // namespace
