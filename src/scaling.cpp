// Scaled or 1:1: the rules, the notes' texts, and the one setting.
#include "scaling.h"

#include <cmath>
#include <cstdlib>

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

// Where xdg-output's size equals the mode it says nothing of the scale:
// mutter lays its monitors out in physical pixels at whole-number scales,
// yet draws a window by wl_output.scale all the same.
double output_scale(const PlatformOutput *output)
{
    if (output->logical_width > 0 && output->width > 0 && output->logical_width != output->width)
        return static_cast<double>(output->width) / output->logical_width;
    return output->scale;
}

static ScalingNote note_of(int kind, int width, int height, int shown_width, int shown_height,
                           double scale = 0, double other = 0)
{
    return {kind, width, height, shown_width, shown_height, scale, other};
}

// Under a compositor, SDL's X11 driver talks to Xwayland. Where Xwayland's
// screen is smaller than an output's mode, the compositor scales X programs
// up to that output (weston, KDE by default, sway, any fractional scale).
// Where the screen holds every output's mode, X programs are drawn in the
// outputs' own pixels (GNOME at whole-number scales, KDE told to let X
// programs scale themselves), whatever wl_output.scale says.
static ScalingNote xwayland_note(const Platform *platform)
{
    if (!platform->compositor || platform->driver != DRIVER_X11 ||
        platform->x_screen_width <= 0 || platform->x_screen_height <= 0)
        return note_of(SCALING_NONE, 0, 0, 0, 0);
    for (int i = 0; i < platform->output_count; i++) {
        const PlatformOutput *output = &platform->outputs[i];
        if (output->width > platform->x_screen_width || output->height > platform->x_screen_height)
            return note_of(SCALING_XWAYLAND, platform->x_screen_width, platform->x_screen_height,
                           output->width, output->height, output_scale(output));
    }
    return note_of(SCALING_NONE, 0, 0, 0, 0);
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

static int times(int size, double factor)
{
    return static_cast<int>(std::lround(size * factor));
}

// A window on sdl12-compat's Wayland driver: sdl12-compat asks for a window
// of its size times SDL12COMPAT_WINDOW_SCALING in the compositor's units,
// and the compositor shows each unit on `scale` pixels.
static ScalingNote window_note(const Platform *platform, const ShownScreen *shown)
{
    if (!platform->compat || platform->driver != DRIVER_WAYLAND || platform->output_count == 0)
        return note_of(SCALING_NONE, 0, 0, 0, 0);
    double scale = output_scale(&platform->outputs[0]);
    for (int i = 1; i < platform->output_count; i++) {
        double other = output_scale(&platform->outputs[i]);
        if (!same_scale(scale, other))
            return note_of(SCALING_MIXED, shown->width, shown->height, 0, 0, scale, other);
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
    if (scale > 1 && !window_scale_divisor(platform, shown->width, shown->height))
        return note_of(SCALING_WINDOW_UNITS, shown->width, shown->height,
                       times(shown->width, scale), times(shown->height, scale), scale);
    return note_of(SCALING_NONE, 0, 0, 0, 0);  // 1, or N with window_scale_divisor's 1 / N
}

ScalingNote scaling_note(const Platform *platform, const ShownScreen *shown)
{
    ScalingNote note = xwayland_note(platform);
    if (note.kind != SCALING_NONE)
        return note;
    return shown->fullscreen ? full_screen_note(platform, shown) : window_note(platform, shown);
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
    for (int i = 1; i < platform->output_count; i++)
        if (!same_scale(scale, output_scale(&platform->outputs[i])))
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

void report_scaling(FILE *stream, const Platform *platform, const ShownScreen *shown)
{
    ScalingNote note = scaling_note(platform, shown);
    if (note.kind == SCALING_NONE)
        return;
    char text[512];
    format_scaling_note(&note, text, sizeof text);
    fputs(text, stream);
}
