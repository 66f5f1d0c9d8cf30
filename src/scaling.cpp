// Scaled or 1:1: the rules, the notes' texts, and the one setting.
#include "scaling.h"

#include <cmath>
#include <cstdlib>

#include "present.h"

// Compositors round an output's size in their units to whole numbers: a
// scale within this of a whole number is that number.
constexpr double SCALING_TOLERANCE = 0.01;

static bool is_whole(double scale)
{
    return std::fabs(scale - std::round(scale)) < SCALING_TOLERANCE;
}

static bool same_scale(double a, double b)
{
    return std::fabs(a - b) < SCALING_TOLERANCE;
}

void output_size(const PlatformOutput *output, int *width, int *height)
{
    bool turned = output->transform % 2 == 1;  // 90, 270, flipped 90, flipped 270
    *width = turned ? output->height : output->width;
    *height = turned ? output->width : output->height;
}

// Where xdg-output's size equals the mode it says nothing of the scale:
// mutter lays its monitors out in physical pixels at whole-number scales,
// yet draws a window by wl_output.scale all the same. xdg-output's size is
// of the turned output, as it stands on the desk.
double output_scale(const PlatformOutput *output)
{
    int width, height;
    output_size(output, &width, &height);
    if (output->logical_width > 0 && width > 0 && output->logical_width != width)
        return static_cast<double>(width) / output->logical_width;
    return output->scale;
}

bool outputs_differ_in_scale(const Platform *platform)
{
    for (int i = 1; i < platform->output_count; i++)
        if (!same_scale(output_scale(&platform->outputs[0]), output_scale(&platform->outputs[i])))
            return true;
    return false;
}

static ScalingNote note_of(int kind, int width, int height, int shown_width, int shown_height,
                           double scale = 0, double other = 0)
{
    return {kind, width, height, shown_width, shown_height, scale, other};
}

static const ScalingNote NO_NOTE = {SCALING_NONE, 0, 0, 0, 0, 0, 0};

static int times(int size, double factor)
{
    return static_cast<int>(std::lround(size * factor));
}

// Xwayland lays the outputs out as the compositor does, in a unit of its
// own: the compositor's (sway, weston, KDE by default) or the outputs'
// pixels (GNOME at whole-number scales, KDE told to let X programs scale
// themselves). Its screen's width over the layout's gives that unit in X
// pixels; 0 where the layout is not known (no xdg-output).
static double xwayland_unit(const Platform *platform, int *left, int *top)
{
    int right = 0;
    for (int i = 0; i < platform->output_count; i++) {
        const PlatformOutput &output = platform->outputs[i];
        if (output.logical_width <= 0 || output.logical_height <= 0)
            return 0;
        if (i == 0 || output.logical_x < *left)
            *left = output.logical_x;
        if (i == 0 || output.logical_y < *top)
            *top = output.logical_y;
        if (i == 0 || output.logical_x + output.logical_width > right)
            right = output.logical_x + output.logical_width;
    }
    if (platform->output_count == 0 || right <= *left)
        return 0;
    return static_cast<double>(platform->x_screen_width) / (right - *left);
}

// One output under Xwayland: X pixels of its part of the screen against its
// turned mode.
static ScalingNote xwayland_output_note(const PlatformOutput *output, double unit)
{
    int width, height;
    output_size(output, &width, &height);
    int x_width = times(output->logical_width, unit);
    int x_height = times(output->logical_height, unit);
    if (x_width >= width && x_height >= height)
        return NO_NOTE;
    return note_of(SCALING_XWAYLAND, x_width, x_height, width, height,
                   static_cast<double>(width) / x_width);
}

// The output whose part of Xwayland's screen holds the picture's middle; -1
// where that is not known.
static int xwayland_output_at(const Platform *platform, const ShownScreen *shown, double unit,
                              int left, int top)
{
    if (!shown->placed)
        return -1;
    for (int i = 0; i < platform->output_count; i++) {
        const PlatformOutput &output = platform->outputs[i];
        int x = times(output.logical_x - left, unit);
        int y = times(output.logical_y - top, unit);
        if (shown->middle_x >= x && shown->middle_x < x + times(output.logical_width, unit) &&
            shown->middle_y >= y && shown->middle_y < y + times(output.logical_height, unit))
            return i;
    }
    return -1;
}

// Under a compositor, SDL's X11 driver talks to Xwayland. Where Xwayland
// gives an output fewer X pixels than the output's (turned) mode has, the
// compositor scales X programs up on that output (weston, KDE by default,
// sway, any fractional scale); where as many, they are drawn in the output's
// own pixels (GNOME at whole-number scales, KDE told to let X programs scale
// themselves), whatever wl_output.scale says. The output the picture is on
// is judged; where that is not known, every output. Without the layout,
// Xwayland's screen must hold every output's mode.
static ScalingNote xwayland_note(const Platform *platform, const ShownScreen *shown)
{
    if (!platform->compositor || platform->driver != DRIVER_X11 ||
        platform->x_screen_width <= 0 || platform->x_screen_height <= 0)
        return NO_NOTE;
    int left = 0;
    int top = 0;
    double unit = xwayland_unit(platform, &left, &top);
    if (unit > 0) {
        int at = xwayland_output_at(platform, shown, unit, left, top);
        if (at >= 0)
            return xwayland_output_note(&platform->outputs[at], unit);
        for (int i = 0; i < platform->output_count; i++) {
            ScalingNote note = xwayland_output_note(&platform->outputs[i], unit);
            if (note.kind != SCALING_NONE)
                return note;
        }
        return NO_NOTE;
    }
    for (int i = 0; i < platform->output_count; i++) {
        int width, height;
        output_size(&platform->outputs[i], &width, &height);
        if (width > platform->x_screen_width || height > platform->x_screen_height)
            return note_of(SCALING_XWAYLAND, platform->x_screen_width, platform->x_screen_height,
                           width, height, output_scale(&platform->outputs[i]));
    }
    return NO_NOTE;
}

// Full screen against the desktop's own size, where the driver told it:
// sdl12-compat scales any other size to the desktop; classic SDL's
// framebuffer console keeps its size and shows a smaller mode in its
// top-left corner.
static ScalingNote full_screen_note(const Platform *platform, const ShownScreen *shown)
{
    if (shown->desktop_width <= 0 || shown->desktop_height <= 0)
        return note_of(SCALING_NONE, 0, 0, 0, 0);
    bool same = shown->width == shown->desktop_width && shown->height == shown->desktop_height;
    if (platform->compat && !same)
        return note_of(SCALING_MODE, shown->width, shown->height, shown->desktop_width,
                       shown->desktop_height);
    bool smaller = shown->width <= shown->desktop_width && shown->height <= shown->desktop_height;
    if (!platform->compat && platform->driver == DRIVER_FBCON && smaller && !same)
        return note_of(SCALING_CORNER, shown->width, shown->height, shown->desktop_width,
                       shown->desktop_height);
    return note_of(SCALING_NONE, 0, 0, 0, 0);
}

// A window on sdl12-compat's Wayland driver: sdl12-compat asks for a window
// of its size times SDL12COMPAT_WINDOW_SCALING in the compositor's units,
// and the compositor shows each unit on `scale` pixels.
static ScalingNote window_note(const Platform *platform, const ShownScreen *shown)
{
    if (!platform->compat || platform->driver != DRIVER_WAYLAND || platform->output_count == 0)
        return note_of(SCALING_NONE, 0, 0, 0, 0);
    double scale = output_scale(&platform->outputs[0]);
    double other = scale;
    for (int i = 1; i < platform->output_count && same_scale(scale, other); i++)
        other = output_scale(&platform->outputs[i]);
    bool mixed = !same_scale(scale, other);
    // At mixed scales no window scaling is set: the output the window is on
    // decides, where SDL 2 has told it.
    if (mixed) {
        if (shown->output < 0 || shown->output >= platform->output_count)
            return note_of(SCALING_MIXED, shown->width, shown->height, 0, 0, scale, other);
        double own = output_scale(&platform->outputs[shown->output]);
        other = same_scale(own, scale) ? other : scale;
        scale = own;
    }
    if (platform->user_window_scaling_set) {
        double factor = platform->user_window_scaling;
        // A value sdl12-compat cannot take as a size factor: what it shows is
        // not pixgrid's to guess.
        if (factor <= 0 || same_scale(factor * scale, 1))
            return note_of(SCALING_NONE, 0, 0, 0, 0);
        return note_of(SCALING_USER_WINDOW, shown->width, shown->height,
                       times(shown->width, factor * scale), times(shown->height, factor * scale),
                       scale, factor);
    }
    if (!is_whole(scale))
        return note_of(SCALING_FRACTIONAL, shown->width, shown->height, times(shown->width, scale),
                       times(shown->height, scale), scale);
    if (mixed && scale > 1)
        return note_of(SCALING_MIXED, shown->width, shown->height, times(shown->width, scale),
                       times(shown->height, scale), scale, other);
    if (scale > 1 && !window_scale_divisor(platform, shown->width, shown->height))
        return note_of(SCALING_WINDOW_UNITS, shown->width, shown->height,
                       times(shown->width, scale), times(shown->height, scale), scale);
    return note_of(SCALING_NONE, 0, 0, 0, 0);  // 1, or N with window_scale_divisor's 1 / N
}

ScalingNote scaling_note(const Platform *platform, const ShownScreen *shown)
{
    ScalingNote note = xwayland_note(platform, shown);
    if (note.kind != SCALING_NONE)
        return note;
    return shown->fullscreen ? full_screen_note(platform, shown) : window_note(platform, shown);
}

ScalingNote monitor_note(const ShownScreen *shown)
{
    const MonitorModes &m = shown->monitor;
    if (m.mode_width <= 0 || m.mode_height <= 0 || m.native_width <= 0 || m.native_height <= 0 ||
        (m.mode_width == m.native_width && m.mode_height == m.native_height))
        return note_of(SCALING_NONE, 0, 0, 0, 0);
    return note_of(shown->fullscreen ? SCALING_MONITOR : SCALING_MONITOR_WINDOW, m.mode_width,
                   m.mode_height, m.native_width, m.native_height);
}

void format_scaling_note(const ScalingNote *note, char *text, size_t size)
{
    const ScalingNote &n = *note;
    switch (n.kind) {
    case SCALING_MODE:
        snprintf(text, size,
                 "note: sdl12-compat shows the %d x %d mode scaled to the desktop's %d x %d, so "
                 "the lines are not one pixel wide; for 1:1 leave out -x and -y, or set the "
                 "desktop to %d x %d first\n",
                 n.width, n.height, n.shown_width, n.shown_height, n.width, n.height);
        break;
    case SCALING_CORNER:
        snprintf(text, size,
                 "note: the console stays at %d x %d and shows the %d x %d mode in its top-left "
                 "corner, with the rest black; for the whole screen leave out -x and -y\n",
                 n.shown_width, n.shown_height, n.width, n.height);
        break;
    case SCALING_XWAYLAND:
        snprintf(text, size,
                 "note: the compositor scales Xwayland's %d x %d screen by %g to the output's "
                 "%d x %d pixels, so the lines are not one pixel wide; for 1:1 set the output's "
                 "scale to 100 %%, or let X programs scale themselves, or run pixgrid on "
                 "sdl12-compat, which draws through Wayland\n",
                 n.width, n.height, n.scale, n.shown_width, n.shown_height);
        break;
    case SCALING_FRACTIONAL:
        snprintf(text, size,
                 "note: at the output scale of %g the compositor shows the %d x %d window on "
                 "about %d x %d pixels, so the lines are not one pixel wide; for 1:1 run full "
                 "screen, or set the output's scale to a whole number\n",
                 n.scale, n.width, n.height, n.shown_width, n.shown_height);
        break;
    case SCALING_MIXED:
        if (n.shown_width > 0) {
            snprintf(text, size,
                     "note: the outputs have different scales (%g and %g), and on the one at %g "
                     "the compositor shows the %d x %d window on %d x %d pixels, so the lines are "
                     "not one pixel wide; for 1:1 run full screen, or set "
                     "SDL12COMPAT_WINDOW_SCALING to %g\n",
                     n.scale, n.other, n.scale, n.width, n.height, n.shown_width, n.shown_height,
                     1 / n.scale);
            break;
        }
        snprintf(text, size,
                 "note: the outputs have different scales (%g and %g), so the %d x %d window is "
                 "1:1 only on an output at scale 1; for 1:1 run full screen, or set "
                 "SDL12COMPAT_WINDOW_SCALING to 1 divided by the scale of the window's output\n",
                 n.scale, n.other, n.width, n.height);
        break;
    case SCALING_USER_WINDOW:
        snprintf(text, size,
                 "note: SDL12COMPAT_WINDOW_SCALING=%g at the output scale of %g shows the %d x %d "
                 "window on %d x %d pixels, so the lines are not one pixel wide; for 1:1 unset "
                 "it, or set it to %g\n",
                 n.other, n.scale, n.width, n.height, n.shown_width, n.shown_height, 1 / n.scale);
        break;
    case SCALING_WINDOW_UNITS: {
        int whole = static_cast<int>(std::lround(n.scale));
        snprintf(text, size,
                 "note: at the output scale of %d the %d x %d window is no whole number of the "
                 "compositor's units, so it is shown on %d x %d pixels; for 1:1 give -x and -y "
                 "in multiples of %d (-x %d -y %d), or run full screen\n",
                 whole, n.width, n.height, n.shown_width, n.shown_height, whole,
                 (n.width + whole - 1) / whole * whole, (n.height + whole - 1) / whole * whole);
        break;
    }
    case SCALING_MONITOR:
        snprintf(text, size,
                 "note: the monitor's native mode is %d x %d (from its EDID); this %d x %d "
                 "picture is scaled by the monitor\n",
                 n.shown_width, n.shown_height, n.width, n.height);
        break;
    case SCALING_MONITOR_WINDOW:
        snprintf(text, size,
                 "note: the monitor's native mode is %d x %d (from its EDID); the desktop's "
                 "%d x %d mode, which shows this window, is scaled by the monitor\n",
                 n.shown_width, n.shown_height, n.width, n.height);
        break;
    default:
        snprintf(text, size, "%s", "");
        break;
    }
}

int window_scale_divisor(const Platform *platform, int width, int height)
{
    if (!platform->compat || platform->driver != DRIVER_WAYLAND ||
        platform->user_window_scaling_set || platform->output_count == 0)
        return 0;
    double scale = output_scale(&platform->outputs[0]);
    if (outputs_differ_in_scale(platform))
        return 0;
    int divisor = static_cast<int>(std::lround(scale));
    if (!is_whole(scale) || divisor <= 1 || width % divisor || height % divisor)
        return 0;
    return divisor;
}

int desktop_size_source(const Platform *platform)
{
    if (current_size_is_desktop(platform))
        return DESKTOP_SIZE_CURRENT;
    if (platform->compat && platform->driver == DRIVER_WAYLAND)
        return DESKTOP_SIZE_LARGEST_MODE;
    return DESKTOP_SIZE_UNKNOWN;
}

// ---- the edges ----

void set_window_scaling(int divisor)
{
    if (!divisor)
        return;
    char value[32];
    snprintf(value, sizeof value, "%.9g", 1.0 / divisor);
    setenv("SDL12COMPAT_WINDOW_SCALING", value, 0);
}

// What the run opened, and the last note written of it, for the judgement
// again once the window is on another output.
static ShownScreen reported_screen;
static char reported_text[512];

static void write_note(FILE *stream, const Platform *platform)
{
    ScalingNote note = scaling_note(platform, &reported_screen);
    char text[sizeof reported_text];
    format_scaling_note(&note, text, sizeof text);
    if (strcmp(text, reported_text) != 0 && note.kind != SCALING_NONE)
        fputs(text, stream);
    snprintf(reported_text, sizeof reported_text, "%s", text);
}

void report_scaling(FILE *stream, const Platform *platform, const ShownScreen *shown)
{
    reported_screen = *shown;
    reported_text[0] = '\0';
    write_note(stream, platform);
    ScalingNote monitor = monitor_note(shown);
    char text[512];
    format_scaling_note(&monitor, text, sizeof text);
    fputs(text, stream);
}

void report_scaling_again(FILE *stream, const Platform *platform)
{
    ShownScreen &shown = reported_screen;
    shown.placed = read_x_window_middle(platform, &shown.middle_x, &shown.middle_y);
    shown.output = sdl2_window_output(platform);
    write_note(stream, platform);
}
