// What pixgrid's picture must be, worked out from the drawing rules in plain
// coordinates: which pixel of a pattern is foreground, where a text panel
// lands on the screen, and a whole-window check that combines the two.
// Nothing here calls the renderer, so the tests can hold it against this.
#pragma once
#include <string>

#include "test_loop.h"  // the program's PATTERN_ and OVERLAY_ codes, and nothing of its drawing
#include "test_support.h"

constexpr int PICTURE_HINT_WIDTH = 230;
constexpr int PICTURE_HINT_HEIGHT = 30;
constexpr int PICTURE_HELP_WIDTH = 600;
constexpr int PICTURE_HELP_HEIGHT = 470;

constexpr Rgb PICTURE_BLACK = {0, 0, 0};
constexpr Rgb PICTURE_RED = {255, 0, 0};
constexpr Rgb PICTURE_GREEN = {0, 255, 0};
constexpr Rgb PICTURE_BLUE = {0, 0, 255};
constexpr Rgb PICTURE_WHITE = {255, 255, 255};
constexpr Rgb PICTURE_TEXT_GREEN = {0, 153, 0};  // the panels' ink

// One frame's parameters. The loop passes one spacing for both axes; the
// frame operations take two, and the diagonals ignore y_spacing.
struct PatternFrame {
    int pattern;
    int x_spacing;
    int x_offset;
    int y_spacing;
    int y_offset;
};

// True where the frame sets the pixel (x, y) of a screen large enough to
// hold it; false where it leaves the background.
bool model_foreground(const PatternFrame &frame, int x, int y);

// The part of the screen that a panel covers once clipped; all zero for
// OVERLAY_NONE or a panel wholly off the screen.
struct PanelArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
PanelArea model_panel_area(int overlay, int screen_width, int screen_height);
bool area_contains(const PanelArea &area, int x, int y);

// Everything that decides the picture of one turn of the loop.
struct ScreenState {
    int pattern;
    Rgb colour;
    int spacing;
    int x_offset;  // as drawn, so already below the spacing
    int y_offset;
    int overlay;
};

// What pixgrid shows at start, as the README gives it: a red crosshatch of
// spacing 32 at offsets 0, with the hint.
constexpr ScreenState PICTURE_START = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HINT};

// "" when the image is the state's picture: the pattern in its colour on
// black, and, under a panel, only black and the panel's ink with some ink
// showing (the glyphs themselves are the font tests' business). Otherwise
// the first wrong pixel and what was expected there.
std::string picture_mismatch(const Image &image, const ScreenState &state);
// How many pixels break the same rule, for the record of how far off a
// picture is (a scaled one, say).
long wrong_pixel_count(const Image &image, const ScreenState &state);
