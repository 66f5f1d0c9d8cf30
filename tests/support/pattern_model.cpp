// The picture from the rules: each pattern as a condition on (x, y).
#include "pattern_model.h"

#include <algorithm>
#include <sstream>

namespace {

// The remainder in [0, m), also for negative values.
int wrap(int value, int m)
{
    int r = value % m;
    return r < 0 ? r + m : r;
}

// A line stands at the offset and at every whole step after it, never before.
bool on_line(int coordinate, int spacing, int offset)
{
    return coordinate >= offset && (coordinate - offset) % spacing == 0;
}

// Both diagonal families pass through (x_offset, y_offset): one with x + y
// constant modulo the spacing (rising), one with x - y constant (falling).
bool on_diagonal(const PatternFrame &frame, int x, int y)
{
    int s = frame.x_spacing;
    bool rising = wrap(x + y - frame.x_offset - frame.y_offset, s) == 0;
    bool falling = wrap(x - y - frame.x_offset + frame.y_offset, s) == 0;
    return rising || falling;
}

const char *pattern_name(int pattern)
{
    static const char *const names[PATTERN_COUNT] = {"solid",      "vertical", "horizontal",
                                                         "crosshatch", "dots",     "diagonal"};
    return pattern >= 0 && pattern < PATTERN_COUNT ? names[pattern] : "?";
}

std::string describe_state(const ScreenState &state)
{
    std::ostringstream out;
    out << pattern_name(state.pattern) << " in (" << int(state.colour.r) << ","
        << int(state.colour.g) << "," << int(state.colour.b) << ") spacing " << state.spacing
        << " offsets " << state.x_offset << "," << state.y_offset << " overlay "
        << state.overlay;
    return out.str();
}

std::string wrong_pixel(const ScreenState &state, int x, int y, Rgb seen, const char *wanted)
{
    std::ostringstream out;
    out << "pixel (" << x << "," << y << ") is (" << int(seen.r) << "," << int(seen.g) << ","
        << int(seen.b) << "), wanted " << wanted << " for " << describe_state(state);
    return out.str();
}

}  // namespace

bool model_foreground(const PatternFrame &frame, int x, int y)
{
    bool column = on_line(x, frame.x_spacing, frame.x_offset);
    bool row = on_line(y, frame.y_spacing, frame.y_offset);
    switch (frame.pattern) {
    case PATTERN_SOLID: return true;
    case PATTERN_VERTICAL: return column;
    case PATTERN_HORIZONTAL: return row;
    case PATTERN_CROSSHATCH: return column || row;
    case PATTERN_DOTS: return column && row;
    case PATTERN_DIAGONAL: return on_diagonal(frame, x, y);
    default: return false;
    }
}

PanelArea model_panel_area(int overlay, int screen_width, int screen_height)
{
    int width = 0;
    int height = 0;
    if (overlay == OVERLAY_HINT) {
        width = PICTURE_HINT_WIDTH;
        height = PICTURE_HINT_HEIGHT;
    } else if (overlay == OVERLAY_HELP) {
        width = PICTURE_HELP_WIDTH;
        height = PICTURE_HELP_HEIGHT;
    } else {
        return {};
    }
    // Centred with a halving that truncates toward zero, then clipped.
    int left = (screen_width - width) / 2;
    int top = (screen_height - height) / 2;
    int x0 = std::max(left, 0);
    int y0 = std::max(top, 0);
    int x1 = std::min(left + width, screen_width);
    int y1 = std::min(top + height, screen_height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool area_contains(const PanelArea &area, int x, int y)
{
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

namespace {

// What one pixel of the state's picture may be: null where seen is right,
// else what belongs there. Under a panel only black and the panel's ink.
const char *pixel_expectation(const ScreenState &state, const PatternFrame &frame,
                              const PanelArea &panel, int x, int y, Rgb seen)
{
    if (area_contains(panel, x, y))
        return seen == PICTURE_TEXT_GREEN || seen == PICTURE_BLACK ? nullptr : "panel black or ink";
    bool set = model_foreground(frame, x, y);
    if (seen == (set ? state.colour : PICTURE_BLACK))
        return nullptr;
    return set ? "foreground" : "black";
}

PatternFrame frame_of(const ScreenState &state)
{
    return {state.pattern, state.spacing, state.x_offset, state.spacing, state.y_offset};
}

}  // namespace

std::string picture_mismatch(const Image &image, const ScreenState &state)
{
    PatternFrame frame = frame_of(state);
    PanelArea panel = model_panel_area(state.overlay, image.width, image.height);
    bool ink_seen = false;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            Rgb seen = pixel_at(image, x, y);
            const char *expected = pixel_expectation(state, frame, panel, x, y, seen);
            if (expected)
                return wrong_pixel(state, x, y, seen, expected);
            ink_seen = ink_seen || (area_contains(panel, x, y) && seen == PICTURE_TEXT_GREEN);
        }
    }
    if (panel.width > 0 && !ink_seen)
        return "no panel ink in the panel area for " + describe_state(state);
    return "";
}

long wrong_pixel_count(const Image &image, const ScreenState &state)
{
    PatternFrame frame = frame_of(state);
    PanelArea panel = model_panel_area(state.overlay, image.width, image.height);
    long wrong = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            wrong += pixel_expectation(state, frame, panel, x, y, pixel_at(image, x, y)) != nullptr;
    return wrong;
}
