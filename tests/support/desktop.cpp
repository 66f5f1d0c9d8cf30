// Every kind of private desktop behind one record (see desktop.h).
#include "desktop.h"

#include <cstdlib>

namespace {

// The program's window title, for cage's keys (see xwayland_send_key).
const char *const DESKTOP_PROGRAM_TITLE = "pixgrid";

// Only Xvfb takes the plan's width and height. The answer is whether the connection opened, so a
// server that came up but could not be reached gives false and stays in the record for
// stop_desktop to end.
bool start_x_server(Desktop *desktop, const DesktopPlan &plan)
{
    bool started = plan.kind == DESKTOP_XVFB ? start_xvfb(&desktop->xvfb, plan.width, plan.height)
                                             : start_xorg(&desktop->xorg);
    if (started)
        desktop->display =
            open_display(plan.kind == DESKTOP_XVFB ? desktop->xvfb : desktop->xorg.server);
    return desktop->display != nullptr;
}

// For the two X kinds only: any kind but DESKTOP_XVFB gets the server inside the Xorg record.
const XvfbServer &x_server(const Desktop &desktop)
{
    return desktop.plan.kind == DESKTOP_XVFB ? desktop.xvfb : desktop.xorg.server;
}

WindowInfo output_of_size(int width, int height)
{
    WindowInfo info;
    info.width = width;
    info.height = height;
    return info;
}

// The X connection whose pointer and XTEST keys reach the desktop's
// programs, and the output that the pointer goes over first; null for
// the kinds that take keys in other ways.
Display *key_display(const Desktop &desktop)
{
    switch (desktop.plan.kind) {
    case DESKTOP_XVFB:
    case DESKTOP_XORG:
        return desktop.display;
    case DESKTOP_WESTON:
        // The pointer is moved first because the keys go to whatever it is over. If it cannot be
        // placed the answer is null, and desktop_keys then sends nothing.
        return point_at_output(desktop.weston, 0) ? desktop.weston.display : nullptr;
    case DESKTOP_KWIN:
        return point_at_kwin(desktop.kwin) ? desktop.kwin.display : nullptr;
    // sway, cage and GNOME never get here from desktop_keys, which serves them itself.
    default:
        return nullptr;
    }
}

}  // namespace

std::string desktop_unavailable(int kind)
{
    // The first call is the test and the second gives the text. Kinds other than sway, cage and
    // Xorg are not probed and answer "".
    if ((kind == DESKTOP_SWAY || kind == DESKTOP_CAGE) && wlroots_unavailable())
        return wlroots_unavailable();
    if (kind == DESKTOP_XORG)
        return xorg_unavailable();
    return "";
}

// sway's outputs turned as the plan says, by its IPC.
static bool turn_outputs(const Desktop &desktop)
{
    // An empty transform ends the loop before its first turn, which counts as success. With two
    // outputs and "90", each gets its own command, and the first one refused ends the start as
    // failed.
    for (int i = 0; !desktop.plan.transform.empty() && i < desktop.plan.outputs; i++)
        if (!sway_command(desktop.wlroots,
                          {"output", sway_output_name(i), "transform", desktop.plan.transform}))
            return false;
    return true;
}

bool start_desktop(Desktop *desktop, const DesktopPlan &plan)
{
    // Stopping comes before the new plan is stored, since stop_desktop reads the old plan's kind
    // to know what to end. The new plan is stored before anything starts, so that a start that
    // fails halfway can still be stopped.
    stop_desktop(desktop);
    desktop->plan = plan;
    switch (plan.kind) {
    case DESKTOP_XVFB:
    case DESKTOP_XORG:
        return start_x_server(desktop, plan);
    case DESKTOP_WESTON:
        // atoi reads only the leading whole number: "2" gives 2, but "1.5" would give 1.
        return start_weston(&desktop->weston, plan.outputs, atoi(plan.scale.c_str()));
    case DESKTOP_SWAY:
        // The outputs are turned only after sway has started, as its IPC must answer. A failed
        // turn returns false with sway still in the record.
        return start_sway(&desktop->wlroots, plan.outputs, plan.scale) && turn_outputs(*desktop);
    case DESKTOP_CAGE:
        return start_cage(&desktop->wlroots);
    case DESKTOP_KWIN:
        return start_kwin(&desktop->kwin, plan.scale, plan.settings);
    case DESKTOP_GNOME:
        return start_gnome(&desktop->gnome, plan.scale);
    default:
        return false;
    }
}

void stop_desktop(Desktop *desktop)
{
    // Closed while its server still runs, because Xlib by default ends the whole process when it
    // finds a connection lost.
    if (desktop->display)
        close_display(desktop->display);
    // The stored plan picks what to end. A fresh record holds DESKTOP_NONE, falls to the default
    // and is merely reset, so a second stop does nothing more.
    switch (desktop->plan.kind) {
    case DESKTOP_XVFB:
        stop_xvfb(&desktop->xvfb);
        break;
    case DESKTOP_XORG:
        stop_xorg(&desktop->xorg);
        break;
    case DESKTOP_WESTON:
        stop_weston(&desktop->weston);
        break;
    case DESKTOP_SWAY:
    case DESKTOP_CAGE:
        stop_wlroots(&desktop->wlroots);
        break;
    case DESKTOP_KWIN:
        stop_kwin(&desktop->kwin);
        break;
    case DESKTOP_GNOME:
        stop_gnome(&desktop->gnome);
        break;
    default:
        break;
    }
    *desktop = Desktop{};
}

std::vector<std::string> desktop_env(const Desktop &desktop)
{
    switch (desktop.plan.kind) {
    case DESKTOP_XVFB:
    case DESKTOP_XORG:
        return xvfb_env(x_server(desktop));
    case DESKTOP_WESTON:
        return weston_env(desktop.weston);
    case DESKTOP_SWAY:
    case DESKTOP_CAGE:
        return wlroots_env(desktop.wlroots);
    case DESKTOP_KWIN:
        return kwin_env(desktop.kwin);
    case DESKTOP_GNOME:
        return gnome_env(desktop.gnome);
    default:
        return {};
    }
}

std::vector<std::string> desktop_argv(const Desktop &desktop, const std::vector<std::string> &argv)
{
    bool wlroots = desktop.plan.kind == DESKTOP_SWAY || desktop.plan.kind == DESKTOP_CAGE;
    return wlroots ? wlroots_argv(desktop.wlroots, argv) : argv;
}

WindowInfo desktop_output(const Desktop &desktop, int index)
{
    switch (desktop.plan.kind) {
    case DESKTOP_XVFB:
        return output_of_size(desktop.plan.width, desktop.plan.height);
    case DESKTOP_XORG: {
        // Asked anew at each call, so the answer follows outputs that a test has lit or moved
        // since. An index past the last lit output gives an empty WindowInfo.
        std::vector<OutputPlace> lit = lit_outputs(desktop.xorg.server);
        return index < static_cast<int>(lit.size()) ? output_area(lit[index]) : WindowInfo{};
    }
    case DESKTOP_WESTON:
        return weston_output(index);
    case DESKTOP_SWAY:
        // A quarter turn swaps the sides; with any other transform the output keeps its usual
        // width and height.
        if (desktop.plan.transform == "90" || desktop.plan.transform == "270")
            return output_of_size(SWAY_OUTPUT_HEIGHT, SWAY_OUTPUT_WIDTH);
        return output_of_size(SWAY_OUTPUT_WIDTH, SWAY_OUTPUT_HEIGHT);
    case DESKTOP_CAGE:
        return output_of_size(CAGE_OUTPUT_WIDTH, CAGE_OUTPUT_HEIGHT);
    case DESKTOP_KWIN:
        return kwin_output();
    case DESKTOP_GNOME:
        return output_of_size(GNOME_OUTPUT_WIDTH, GNOME_OUTPUT_HEIGHT);
    default:
        return WindowInfo{};
    }
}

bool grab_screen(const Desktop &desktop, int index, Image *image)
{
    // The predicate accepts everything, so only wait_for_screen's own size check can refuse the
    // grab.
    return wait_for_screen(desktop, index, [](const Image &) { return true; }, 0, image);
}

bool wait_for_screen(const Desktop &desktop, int index,
                     const std::function<bool(const Image &)> &predicate, int timeout_ms,
                     Image *last)
{
    // Looked up once, before the wait: an output that changes size or place during the wait is
    // still grabbed and judged by the old values.
    WindowInfo output = desktop_output(desktop, index);
    // The size is compared first, so the caller's predicate only ever sees an image of the
    // output's full size and may index pixels on that basis.
    auto physical = [&](const Image &image) {
        return image.width == output.width && image.height == output.height && predicate(image);
    };
    switch (desktop.plan.kind) {
    case DESKTOP_XVFB:
    case DESKTOP_XORG:
        // The X kinds, weston and KWin are grabbed as an area of an X screen, so they need the
        // output's place as well as its size. sway, cage and GNOME use their own captures, where
        // the size serves only the check.
        return wait_for_image(desktop.display, output, physical, timeout_ms, last);
    case DESKTOP_WESTON:
        return wait_for_image(desktop.weston.display, output, physical, timeout_ms, last);
    case DESKTOP_SWAY:
        return wait_for_output(desktop.wlroots, sway_output_name(index), physical, timeout_ms, last);
    case DESKTOP_CAGE:
        return wait_for_output(desktop.wlroots, "", physical, timeout_ms, last);
    case DESKTOP_KWIN:
        return wait_for_image(desktop.kwin.display, output, physical, timeout_ms, last);
    case DESKTOP_GNOME:
        return wait_for_gnome(desktop.gnome, physical, timeout_ms, last);
    default:
        return false;
    }
}

bool desktop_keys(const Desktop &desktop, const std::string &text)
{
    switch (desktop.plan.kind) {
    case DESKTOP_SWAY:
        return sway_type(desktop.wlroots, text);
    case DESKTOP_CAGE:
        // Keys go one by one and the first failure ends the typing: if the second key of "abc"
        // fails, "a" has already been sent.
        for (char key : text)
            if (!xwayland_send_key(desktop.wlroots, DESKTOP_PROGRAM_TITLE,
                                   std::string(1, key).c_str()))
                return false;
        return true;
    case DESKTOP_GNOME:
        return gnome_type(desktop.gnome, text);
    default: {
        // The pointer is placed again at every call on weston and KWin, so a test that moved it in
        // between still types at the first output. A kind without a key connection gives false.
        Display *display = key_display(desktop);
        return display && send_text(display, text.c_str());
    }
    }
}
