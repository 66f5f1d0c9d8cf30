// The heads of an X screen through Xinerama, the choice among them, and the
// chosen monitor's mode through RandR.
#include "heads.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "answers.h"
#include "platform.h"

// True where the heads are to be read: not with compat set, and not with a null or empty display
// name. An unset or empty driver name counts as X11; a driver that is named must map to
// DRIVER_X11.
bool reads_x11_heads(bool compat, const char *video_driver, const char *x_display)
{
    if (compat || !x_display || !*x_display)
        return false;
    return !video_driver || !*video_driver || video_driver_code(video_driver) == DRIVER_X11;
}

// A display variable that is set but empty still wins, since the test is for null alone.
// head_number then turns the empty text into -1.
const char *head_request(const char *display_variable, const char *head_variable)
{
    return display_variable ? display_variable : head_variable;
}

// Reads the leading number and ignores what follows it: "1" and "1,2" both give 1. Null, text
// without a number, a negative value and one above INT_MAX give -1.
int head_number(const char *request)
{
    if (!request)
        return -1;
    char *end = nullptr;
    // strtol leaves errno alone when it succeeds, so an ERANGE left by an earlier call would
    // otherwise reject a good number.
    errno = 0;
    long value = strtol(request, &end, 10);
    if (end == request || errno == ERANGE || value < 0 || value > INT_MAX)
        return -1;
    return static_cast<int>(value);
}

// Returns an index into heads, not a head's number. A number that no head has, -1 included, falls
// back to the first head: with heads numbered 0 and 1, a request for 5 gives index 0. An empty
// list is the one case of -1.
int choose_head(const Head *heads, int count, int number)
{
    if (count <= 0)
        return -1;
    for (int i = 0; i < count; i++)
        if (heads[i].number == number)
            return i;
    return 0;
}

static bool head_turned(Display *display, const Head &head);

// The heads as Xinerama gives them, on a connection of the caller's.
static int heads_of(Display *display, Head *heads, int max)
{
    int event_base, error_base, count = 0;
    XineramaScreenInfo *screens = nullptr;
    if (XineramaQueryExtension(display, &event_base, &error_base) && XineramaIsActive(display))
        screens = XineramaQueryScreens(display, &count);
    if (!screens)
        return 0;
    if (count > max)
        count = max;
    // The turned field is not given here; read_x11_heads fills it afterwards through RandR.
    for (int i = 0; i < count; i++)
        heads[i] = {screens[i].screen_number, screens[i].x_org, screens[i].y_org,
                    screens[i].width, screens[i].height};
    XFree(screens);
    return count;
}

// Gives 0 when the display can't be opened or Xinerama is absent or inactive, so callers see one
// empty result for all of these.
int read_x11_heads(const char *x_display, Head *heads, int max)
{
    Display *display = XOpenDisplay(x_display);
    if (!display)
        return 0;
    int count = heads_of(display, heads, max);
    for (int i = 0; i < count; i++)
        heads[i].turned = head_turned(display, heads[i]);
    XCloseDisplay(display);
    return count;
}

// The mode that switch_head_mode replaced: the one record pixgrid keeps to
// put the monitor back as it was, however the process ends through exit.
struct SavedCrtc {
    // Set once a switch has succeeded, and cleared by the restore or by forget_head_mode. The
    // other fields count only while it is true.
    bool saved;
    char display[256];
    RRCrtc crtc;
    RRMode mode;
    int x;
    int y;
    Rotation rotation;
    // switch_head_mode refuses a CRTC with more than HEADS_MAX outputs, so its whole list fits
    // here.
    RROutput outputs[HEADS_MAX];
    int output_count;
};
static SavedCrtc saved_crtc;

// The CRTC whose rectangle is the head's, with its information (free it
// with XRRFreeCrtcInfo), or 0.
static RRCrtc head_crtc(Display *display, XRRScreenResources *resources, const Head &head,
                        XRRCrtcInfo **info)
{
    for (int i = 0; i < resources->ncrtc; i++) {
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        // A CRTC that drives no output is switched off and is skipped. Callers rely on this:
        // open_head_monitor reads outputs[0] of the match without a further check.
        if (crtc && crtc->noutput > 0 && crtc->x == head.x && crtc->y == head.y &&
            static_cast<int>(crtc->width) == head.width &&
            static_cast<int>(crtc->height) == head.height) {
            *info = crtc;
            return resources->crtcs[i];
        }
        if (crtc)
            XRRFreeCrtcInfo(crtc);
    }
    return 0;
}

// Rotation is a bit mask that may also carry reflections, so the bits are tested rather than the
// value compared. Turns by 0 and 180 degrees leave width and height in place.
static bool rotation_turns(Rotation rotation)
{
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// Any failure on the way, such as a missing RandR or no CRTC with the head's rectangle, counts as
// not turned.
static bool head_turned(Display *display, const Head &head)
{
    int event_base, error_base;
    if (!XRRQueryExtension(display, &event_base, &error_base))
        return false;
    XRRScreenResources *resources =
        XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return false;
    XRRCrtcInfo *info = nullptr;
    bool turned = head_crtc(display, resources, head, &info) && rotation_turns(info->rotation);
    if (info)
        XRRFreeCrtcInfo(info);
    XRRFreeScreenResources(resources);
    return turned;
}

// A mode's size as the CRTC shows it on the screen.
static void turned_size(const XRRModeInfo *mode, Rotation rotation, int *width, int *height)
{
    // Modes are listed unrotated, while a head's rectangle is as shown. A 1920 x 1080 mode on a
    // CRTC turned by 90 degrees comes out as 1080 x 1920.
    bool turned = rotation_turns(rotation);
    *width = static_cast<int>(turned ? mode->height : mode->width);
    *height = static_cast<int>(turned ? mode->width : mode->height);
}

// The result points into resources and is valid until they are freed.
static const XRRModeInfo *mode_info(const XRRScreenResources *resources, RRMode id)
{
    for (int i = 0; i < resources->nmode; i++)
        if (resources->modes[i].id == id)
            return &resources->modes[i];
    return nullptr;
}

static bool has_size(const SDL_Rect *sizes, int count, int width, int height)
{
    for (int i = 0; i < count; i++)
        if (sizes[i].w == width && sizes[i].h == height)
            return true;
    return false;
}

// What one call of the helpers below needs of the server: the connection,
// its screen resources and the head's CRTC with its first output.
struct HeadMonitor {
    Display *display;
    XRRScreenResources *resources;
    RRCrtc crtc;
    XRRCrtcInfo *crtc_info;
    XRROutputInfo *output;
};

// Fills the monitor step by step and stops at the first part it can't get. What it opened by then
// stays in the monitor, so the caller must call close_head_monitor after a false result too.
static bool open_head_monitor(const char *x_display, const Head &head, HeadMonitor *monitor)
{
    *monitor = HeadMonitor{};
    int event_base, error_base;
    monitor->display = XOpenDisplay(x_display);
    if (!monitor->display || !XRRQueryExtension(monitor->display, &event_base, &error_base))
        return false;
    monitor->resources = XRRGetScreenResourcesCurrent(monitor->display,
                                                      DefaultRootWindow(monitor->display));
    if (monitor->resources)
        monitor->crtc = head_crtc(monitor->display, monitor->resources, head, &monitor->crtc_info);
    // A nonzero CRTC implies that head_crtc also set crtc_info, so the outputs can be read here.
    if (monitor->crtc)
        monitor->output = XRRGetOutputInfo(monitor->display, monitor->resources,
                                           monitor->crtc_info->outputs[0]);
    return monitor->output != nullptr;
}

// Takes a monitor that was opened in part: each member that is still null is skipped. The reset at
// the end makes a second call harmless.
static void close_head_monitor(HeadMonitor *monitor)
{
    if (monitor->output)
        XRRFreeOutputInfo(monitor->output);
    if (monitor->crtc_info)
        XRRFreeCrtcInfo(monitor->crtc_info);
    if (monitor->resources)
        XRRFreeScreenResources(monitor->resources);
    if (monitor->display)
        XCloseDisplay(monitor->display);
    *monitor = HeadMonitor{};
}

// Lists each size once, as shown on the turned or unturned monitor, and leaves out those larger
// than the head in either direction. On a 1920 x 1080 head, modes of 1920 x 1080 at two refresh
// rates, 1280 x 720 and 2560 x 1440 give two entries.
int head_mode_sizes(const char *x_display, const Head &head, SDL_Rect *sizes, int max)
{
    HeadMonitor monitor;
    int count = 0;
    if (open_head_monitor(x_display, head, &monitor))
        for (int i = 0; i < monitor.output->nmode && count < max; i++) {
            const XRRModeInfo *mode = mode_info(monitor.resources, monitor.output->modes[i]);
            int width = 0, height = 0;
            if (mode)
                turned_size(mode, monitor.crtc_info->rotation, &width, &height);
            if (!mode || width > head.width || height > head.height ||
                has_size(sizes, count, width, height))
                continue;
            sizes[count++] = {0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
        }
    close_head_monitor(&monitor);
    return count;
}

// Xlib's own handler ends the process on a failed request; a mode the
// server refuses is only a switch that did not happen.
static bool request_failed;

static int note_failure(Display *, XErrorEvent *)
{
    request_failed = true;
    return 0;
}

// A switch can fail in two ways: the reply carries a status other than success, or the server
// answers with an X error, which note_failure records. Both must be clear for a true result.
static bool set_crtc(Display *display, XRRScreenResources *resources, RRCrtc crtc, int x, int y,
                     RRMode mode, Rotation rotation, RROutput *outputs, int count)
{
    request_failed = false;
    XErrorHandler previous = XSetErrorHandler(note_failure);
    Status status = XRRSetCrtcConfig(display, resources, crtc, CurrentTime, x, y, mode, rotation,
                                     outputs, count);
    // X errors arrive asynchronously, so the round trip brings in any that are due while
    // note_failure is still installed. Without it, a late one could reach the previous handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    return status == RRSetConfigSuccess && !request_failed;
}

// Compares sizes as shown, so on a monitor turned by 90 degrees a request for 1080 x 1920 finds
// its 1920 x 1080 mode. The first match in the output's own order wins; 0 means that none fits.
static RRMode output_mode_of_size(const HeadMonitor &monitor, int width, int height)
{
    for (int i = 0; i < monitor.output->nmode; i++) {
        const XRRModeInfo *mode = mode_info(monitor.resources, monitor.output->modes[i]);
        int mode_width = 0, mode_height = 0;
        if (mode)
            turned_size(mode, monitor.crtc_info->rotation, &mode_width, &mode_height);
        if (mode && mode_width == width && mode_height == height)
            return mode->id;
    }
    return 0;
}

// Changes the mode alone and keeps the CRTC's position, rotation and outputs. It refuses while an
// earlier switch is still on record, because a second one would overwrite the mode to go back to.
bool switch_head_mode(const char *x_display, const Head &head, int width, int height)
{
    HeadMonitor monitor;
    bool switched = false;
    if (open_head_monitor(x_display, head, &monitor) && !saved_crtc.saved &&
        monitor.crtc_info->noutput <= HEADS_MAX) {
        RRMode mode = output_mode_of_size(monitor, width, height);
        XRRCrtcInfo *info = monitor.crtc_info;
        // The old state is recorded before the request, but with saved still false. If the switch
        // fails, restore_head_mode finds nothing to undo.
        saved_crtc = {false, {}, monitor.crtc, info->mode, info->x, info->y, info->rotation, {},
                      info->noutput};
        snprintf(saved_crtc.display, sizeof saved_crtc.display, "%s", x_display);
        for (int i = 0; i < info->noutput; i++)
            saved_crtc.outputs[i] = info->outputs[i];
        // Without a mode of the right size no request is sent: mode 0 means a disabled CRTC in
        // RandR.
        switched = mode && set_crtc(monitor.display, monitor.resources, monitor.crtc, info->x,
                                    info->y, mode, info->rotation, info->outputs, info->noutput);
        saved_crtc.saved = switched;
    }
    close_head_monitor(&monitor);
    return switched;
}

// On a connection of its own, where the server still answers: SDL's may be
// closed by now.
void restore_head_mode()
{
    if (!saved_crtc.saved)
        return;
    // Cleared before the attempt, so a second call does nothing, even if this one fails.
    saved_crtc.saved = false;
    Display *display = open_answering_x_display(saved_crtc.display);
    if (!display)
        return;
    // Read afresh, because XRRSetCrtcConfig sends the configuration timestamp held in the
    // resources, and the server refuses an outdated one.
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display,
                                                                  DefaultRootWindow(display));
    if (resources) {
        set_crtc(display, resources, saved_crtc.crtc, saved_crtc.x, saved_crtc.y, saved_crtc.mode,
                 saved_crtc.rotation, saved_crtc.outputs, saved_crtc.output_count);
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
}

// ---- a monitor that changes under the full screen ----

static bool same_rectangle(const Head &a, const Head &b)
{
    // The number and the turned field are left out, so a head that was merely renumbered still
    // counts as the same.
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// An exact match anywhere in the list is looked for first, so the order of heads that share a
// corner doesn't matter. For 1920 x 1080 shown at 0, 0, a list with 1280 x 720 and 1920 x 1080
// both at 0, 0 gives HEADS_SAME; with the first alone it gives HEADS_RESIZED. *now is written for
// HEADS_RESIZED only.
int head_change(const Head &shown, const Head *heads, int count, Head *now)
{
    for (int i = 0; i < count; i++)
        if (same_rectangle(heads[i], shown))
            return HEADS_SAME;
    for (int i = 0; i < count; i++)
        if (heads[i].x == shown.x && heads[i].y == shown.y) {
            *now = heads[i];
            return HEADS_RESIZED;
        }
    return HEADS_GONE;
}

// The now argument is read for HEADS_RESIZED alone, so it need not be meaningful otherwise. A
// change that is neither gone nor resized gives empty text.
void format_head_change(int change, const Head &shown, const Head &now, char *text, size_t size)
{
    if (change == HEADS_GONE)
        snprintf(text, size,
                 "the monitor that showed the %d x %d full screen at %d, %d was switched off or "
                 "moved\n",
                 shown.width, shown.height, shown.x, shown.y);
    else if (change == HEADS_RESIZED)
        snprintf(text, size,
                 "the monitor under the full screen changed from %d x %d to %d x %d; start "
                 "pixgrid again for the new mode\n",
                 shown.width, shown.height, now.width, now.height);
    else
        snprintf(text, size, "%s", "");
}

struct HeadsWatch {
    Display *display;  // pixgrid's own connection; null while nothing is watched
    Head shown;        // the full screen's rectangle at the start
    bool window_moves;  // a window's moves are watched instead
    bool moved;         // since heads_watch_moved last looked
};
static HeadsWatch heads_watch;

// A window that is gone meanwhile is no rectangle, not a failure of pixgrid.
static int ignore_failure(Display *, XErrorEvent *)
{
    return 0;
}

// XGetGeometry gives a position relative to the parent, which may be a window manager's frame, so
// the window's corner is translated to root coordinates, those of the heads. On false the
// rectangle is still written, but holds no usable values.
bool x_window_rectangle(Display *display, unsigned long window, Head *rectangle)
{
    XErrorHandler previous = XSetErrorHandler(ignore_failure);
    Window root = 0, child = 0;
    int x = 0, y = 0, root_x = 0, root_y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    bool read = XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) &&
                XTranslateCoordinates(display, window, root, 0, 0, &root_x, &root_y, &child);
    XSync(display, False);
    XSetErrorHandler(previous);
    *rectangle = {0, root_x, root_y, static_cast<int>(width), static_cast<int>(height)};
    return read;
}

// Starts only if the window covers one head exactly; otherwise the first comparison would already
// report a change. On success the connection stays open in heads_watch; on failure it is closed
// here.
bool watch_heads(const char *x_display, unsigned long window)
{
    int event_base, error_base;
    Display *display = XOpenDisplay(x_display);
    if (!display)
        return false;
    Head heads[HEADS_MAX];
    Head shown = {};
    Head now = {};
    int count = heads_of(display, heads, HEADS_MAX);
    if (!XRRQueryExtension(display, &event_base, &error_base) ||
        !x_window_rectangle(display, window, &shown) ||
        head_change(shown, heads, count, &now) != HEADS_SAME) {
        XCloseDisplay(display);
        return false;
    }
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Nothing else here would send the buffered request before the caller waits on the descriptor,
    // and without it no events would arrive.
    XFlush(display);
    heads_watch = {display, shown, false, false};
    return true;
}

// The window manager's move of a window comes as a ConfigureNotify to every
// client that asked for the window's structure events.
bool watch_window_moves(const char *x_display, unsigned long window)
{
    Display *display = XOpenDisplay(x_display);
    if (!display)
        return false;
    // The window may vanish before the request reaches the server; Xlib's default handler would
    // then end the process.
    XErrorHandler previous = XSetErrorHandler(ignore_failure);
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    heads_watch = {display, {}, true, false};
    return true;
}

// Reading clears the flag, so each batch of moves is reported once. The flag is set while
// heads_watch_change drains the events, so that has to run first.
bool heads_watch_moved()
{
    bool moved = heads_watch.moved;
    heads_watch.moved = false;
    return moved;
}

// While nothing is watched this is -1, a descriptor that poll skips.
int heads_watch_fd()
{
    return heads_watch.display ? ConnectionNumber(heads_watch.display) : -1;
}

// Drains all pending events before asking for the heads once, so a burst from a single change
// costs one query. It returns at once when nothing is pending. *shown is written only when the
// heads are read again, and the comparison is always with the rectangle from the start.
int heads_watch_change(Head *shown, Head *now)
{
    Display *display = heads_watch.display;
    if (!display || !XPending(display))
        return HEADS_SAME;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        heads_watch.moved = heads_watch.moved || event.type == ConfigureNotify;
        // Brings Xlib's cached screen size up to date after a RandR change; other events pass
        // through without effect.
        XRRUpdateConfiguration(&event);
    }
    // Checked after the loop, because the events must be taken off the queue and moves noted in
    // this mode too.
    if (heads_watch.window_moves)
        return HEADS_SAME;
    Head heads[HEADS_MAX];
    int count = heads_of(display, heads, HEADS_MAX);
    *shown = heads_watch.shown;
    return head_change(heads_watch.shown, heads, count, now);
}

// Drops the record without touching the monitor: restore_head_mode then does nothing, and
// switch_head_mode may switch again.
void forget_head_mode()
{
    saved_crtc.saved = false;
}

struct SavedScreen {
    bool saved;
    char display[256];
    int width;
    int height;
};

static SavedScreen saved_screen;

bool save_screen_size(const char *x_display)
{
    Display *display = x_display ? open_answering_x_display(x_display) : nullptr;
    if (!display)
        return false;
    XRRScreenConfiguration *config = XRRGetScreenInfo(display, DefaultRootWindow(display));
    if (config) {
        int count = 0;
        Rotation rotation = 0;
        XRRScreenSize *sizes = XRRConfigSizes(config, &count);
        SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
        // The sizes belong to config, so width and height are copied out before it is freed. The
        // size is kept rather than its index, which need not mean the same in a later list.
        if (sizes && current < count) {
            saved_screen = {true, {}, sizes[current].width, sizes[current].height};
            snprintf(saved_screen.display, sizeof saved_screen.display, "%s", x_display);
        }
        XRRFreeScreenConfigInfo(config);
    }
    XCloseDisplay(display);
    return saved_screen.saved;
}

// On a connection of its own, where the server still answers.
void restore_screen_size()
{
    if (!saved_screen.saved)
        return;
    saved_screen.saved = false;
    Display *display = open_answering_x_display(saved_screen.display);
    if (!display)
        return;
    Window root = DefaultRootWindow(display);
    XRRScreenConfiguration *config = XRRGetScreenInfo(display, root);
    if (config) {
        int count = 0;
        Rotation rotation = 0;
        XRRScreenSize *sizes = XRRConfigSizes(config, &count);
        SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
        // If the screen already has the saved size, no request is sent. If the current size can't
        // be told, it counts as different.
        bool differs = !sizes || current >= count || sizes[current].width != saved_screen.width ||
                       sizes[current].height != saved_screen.height;
        // With 1920 x 1080 saved and 1280 x 720 current, this looks up the index of 1920 x 1080 in
        // the new list. If the list no longer has it, the screen stays as it is.
        for (int i = 0; differs && sizes && i < count; i++)
            if (sizes[i].width == saved_screen.width && sizes[i].height == saved_screen.height) {
                request_failed = false;
                XErrorHandler previous = XSetErrorHandler(note_failure);
                // Passes the current rotation back, so the size alone changes. note_failure is
                // installed so that a refused request doesn't end the process during the restore.
                XRRSetScreenConfig(display, config, root, static_cast<SizeID>(i), rotation,
                                   CurrentTime);
                XSync(display, False);
                XSetErrorHandler(previous);
                break;
            }
        XRRFreeScreenConfigInfo(config);
    }
    XCloseDisplay(display);
}
