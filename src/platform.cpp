// The platform: read once, the rules on it, and the calls that act on it.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "answers.h"
#include "heads.h"
#include "main.h"
#include "wayland_seat.h"
#include "xdg-output-unstable-v1-client-protocol.h"

// How long read_platform waits for the compositor to list its outputs: one
// that takes longer is taken as none, and nothing is said of its scale.
constexpr int PLATFORM_OUTPUTS_TIMEOUT_MS = 2000;

// ---- the record ----

bool compositor_present(const char *wayland_display, const char *runtime_dir)
{
    if (wayland_display && *wayland_display)
        return true;
    if (!runtime_dir || !*runtime_dir)
        return false;
    char path[PATH_MAX];
    int length = snprintf(path, sizeof path, "%s/wayland-0", runtime_dir);
    return length > 0 && static_cast<size_t>(length) < sizeof path && access(path, F_OK) == 0;
}

// Where a GPU device node exists, SDL 2's OpenGL renderer may be real
// hardware rather than a software rasteriser.
static bool gpu_device_present()
{
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
}

// The device that SDL draws on at a text console: the framebuffer for
// classic SDL, the KMS device for SDL 2 (which has no framebuffer driver).
static int console_device(bool compat)
{
    const char *path = compat ? "/dev/dri/card0" : "/dev/fb0";
    if (access(path, F_OK) != 0)
        return PLATFORM_CONSOLE_MISSING;
    return access(path, R_OK | W_OK) == 0 ? PLATFORM_CONSOLE_USABLE : PLATFORM_CONSOLE_DENIED;
}

static bool variable_set(const char *name)
{
    const char *value = getenv(name);
    return value && *value;
}

// Asked only where the answer can change what happens: the compositor where
// pixgrid would choose Wayland itself (WAYLAND_SOCKET's connection can be
// made only once, and is SDL's), the bus where SDL 2 joins it.
// WAYLAND_SOCKET's connection is asked on the wire itself, and also where
// the user's own driver list names Wayland: SDL 2 crashes on one that is no
// compositor's.
static void ask_servers(Platform *platform)
{
    if (platform->x_display)
        platform->x_answer = x_server_answer(getenv("DISPLAY"), ANSWER_LIMIT_MS,
                                             &platform->x_error);
    const char *driver = getenv("SDL_VIDEODRIVER");
    bool may_take_wayland = !platform->user_chose_driver || strcasestr(driver, "wayland");
    if (platform->compat && variable_set("WAYLAND_SOCKET") && may_take_wayland)
        platform->compositor_answer =
            wayland_socket_answer(getenv("WAYLAND_SOCKET"), ANSWER_LIMIT_MS);
    else if (platform->compat && platform->compositor && !platform->user_chose_driver)
        platform->compositor_answer = compositor_answer(ANSWER_LIMIT_MS);
    if (platform->compat)
        platform->bus_answer = bus_answer(getenv("DBUS_SESSION_BUS_ADDRESS"), ANSWER_LIMIT_MS);
}

// ---- the compositor's outputs ----

static long long monotonic_ms()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

static void sync_done(void *data, wl_callback *callback, uint32_t)
{
    *static_cast<bool *>(data) = true;
    wl_callback_destroy(callback);
}

static const wl_callback_listener sync_listener = {sync_done};

// wl_display_roundtrip with a deadline: a compositor that stops answering
// must not hold pixgrid's start for ever.
static bool roundtrip_within(wl_display *display, long long deadline_ms)
{
    bool done = false;
    wl_callback *callback = wl_display_sync(display);
    if (!callback)
        return false;
    wl_callback_add_listener(callback, &sync_listener, &done);
    while (!done) {
        bool failed = false;
        while (!failed && wl_display_prepare_read(display) != 0)
            failed = wl_display_dispatch_pending(display) < 0;
        if (failed)
            break;
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        int left = static_cast<int>(deadline_ms - monotonic_ms());
        if ((wl_display_flush(display) < 0 && errno != EAGAIN) || left <= 0 ||
            poll(&fd, 1, left) <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            break;
    }
    // The callback destroys itself once done; otherwise it must not outlive
    // the flag it points to.
    if (!done)
        wl_callback_destroy(callback);
    return done;
}

// What the listeners fill while the outputs are read.
struct OutputReading {
    Platform *platform;
    zxdg_output_manager_v1 *manager;
    wl_output *outputs[PLATFORM_MAX_OUTPUTS];
    zxdg_output_v1 *xdg_outputs[PLATFORM_MAX_OUTPUTS];
};

static void output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t,
                            const char *, const char *, int32_t)
{
}

static void output_mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height,
                        int32_t)
{
    PlatformOutput *output = static_cast<PlatformOutput *>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output->width = width;
        output->height = height;
    }
}

static void output_done(void *, wl_output *) {}

static void output_scale(void *data, wl_output *, int32_t factor)
{
    static_cast<PlatformOutput *>(data)->scale = factor;
}

static void output_text(void *, wl_output *, const char *) {}

static const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                                   output_scale,    output_text, output_text};

static void xdg_position(void *, zxdg_output_v1 *, int32_t, int32_t) {}

static void xdg_logical_size(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    PlatformOutput *output = static_cast<PlatformOutput *>(data);
    output->logical_width = width;
    output->logical_height = height;
}

static void xdg_done(void *, zxdg_output_v1 *) {}
static void xdg_name(void *, zxdg_output_v1 *, const char *) {}
static void xdg_description(void *, zxdg_output_v1 *, const char *) {}

static const zxdg_output_v1_listener xdg_output_listener = {
    xdg_position, xdg_logical_size, xdg_done, xdg_name, xdg_description};

// wl_output 2 is the first with the scale; xdg-output 2 the first whose
// logical size does not wait for a done event of its own.
static void global_added(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version)
{
    OutputReading *reading = static_cast<OutputReading *>(data);
    Platform *platform = reading->platform;
    if (!strcmp(interface, wl_output_interface.name) && version >= 2 &&
        platform->output_count < PLATFORM_MAX_OUTPUTS) {
        int index = platform->output_count++;
        PlatformOutput *output = &platform->outputs[index];
        output->scale = 1;
        reading->outputs[index] = static_cast<wl_output *>(
            wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(reading->outputs[index], &output_listener, output);
    } else if (!strcmp(interface, zxdg_output_manager_v1_interface.name) && version >= 2) {
        reading->manager = static_cast<zxdg_output_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
    }
}

static void global_removed(void *, wl_registry *, uint32_t) {}

static const wl_registry_listener registry_listener = {global_added, global_removed};

// Two round trips: the first brings the globals, the second what the
// outputs (and their xdg-outputs, asked for in between) say of themselves.
bool read_outputs(Platform *platform, int timeout_ms)
{
    platform->output_count = 0;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    long long deadline = monotonic_ms() + timeout_ms;
    OutputReading reading = {platform, nullptr, {}, {}};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &reading);
    bool read = roundtrip_within(display, deadline);
    for (int i = 0; read && reading.manager && i < platform->output_count; i++) {
        reading.xdg_outputs[i] =
            zxdg_output_manager_v1_get_xdg_output(reading.manager, reading.outputs[i]);
        zxdg_output_v1_add_listener(reading.xdg_outputs[i], &xdg_output_listener,
                                    &platform->outputs[i]);
    }
    read = read && roundtrip_within(display, deadline);
    // Disconnecting frees none of the proxies.
    for (int i = 0; i < platform->output_count; i++) {
        if (reading.xdg_outputs[i])
            zxdg_output_v1_destroy(reading.xdg_outputs[i]);
        wl_output_destroy(reading.outputs[i]);
    }
    if (reading.manager)
        zxdg_output_manager_v1_destroy(reading.manager);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!read)
        platform->output_count = 0;
    return read;
}

// The size of DISPLAY's default screen; 0 x 0 where there is no X server.
static void read_x_screen(Platform *platform)
{
    if (!getenv("DISPLAY"))
        return;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    platform->x_screen_width = DisplayWidth(display, DefaultScreen(display));
    platform->x_screen_height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
}

// Before any setting is made: user_chose_driver must see the user's
// environment, not pixgrid's own SDL_VIDEODRIVER. The outputs matter only
// under a compositor, and a plain X11 run does not ask for them.
Platform read_platform()
{
    Platform platform = {};
    platform.compat = linked_sdl_is_compat();
    platform.user_chose_driver = variable_set("SDL_VIDEODRIVER");
    platform.user_chose_renderer = variable_set("SDL_RENDER_DRIVER");
    // A connection handed over in WAYLAND_SOCKET, as a launcher may, is a
    // compositor too.
    platform.compositor = variable_set("WAYLAND_SOCKET") ||
                          compositor_present(getenv("WAYLAND_DISPLAY"), getenv("XDG_RUNTIME_DIR"));
    platform.gpu = gpu_device_present();
    platform.console_device = console_device(platform.compat);
    platform.x_display = variable_set("DISPLAY");
    ask_servers(&platform);
    if (const char *scaling = getenv("SDL12COMPAT_WINDOW_SCALING")) {
        platform.user_window_scaling_set = true;
        platform.user_window_scaling = atof(scaling);
    }
    // Not where the compositor failed pixgrid's question, and never through
    // WAYLAND_SOCKET, whose one connection is SDL's.
    if (platform.compositor && platform.compositor_answer == ANSWER_YES &&
        !variable_set("WAYLAND_SOCKET"))
        read_outputs(&platform, PLATFORM_OUTPUTS_TIMEOUT_MS);
    // Only from an X server that answered: XOpenDisplay waits for ever on
    // one that does not.
    const char *x_display = getenv("DISPLAY");
    if (platform.x_answer == ANSWER_YES &&
        reads_x11_heads(platform.compat, getenv("SDL_VIDEODRIVER"), x_display))
        platform.head_count = read_x11_heads(x_display, platform.heads, HEADS_MAX);
    platform.named_head = head_number(
        head_request(getenv("SDL_VIDEO_FULLSCREEN_DISPLAY"), getenv("SDL_VIDEO_FULLSCREEN_HEAD")));
    // Only of a compositor that answered pixgrid's question (its round trips
    // have no time limit of their own), and never through WAYLAND_SOCKET.
    platform.keymap_missing = platform.compat && !platform.user_chose_driver &&
                              platform.compositor && platform.compositor_answer == ANSWER_YES &&
                              !variable_set("WAYLAND_SOCKET") && wayland_keyboard_lacks_keymap();
    return platform;
}

// The X screen only where SDL talks X11 under a compositor, so Xwayland:
// a desktop that starts Xwayland on demand (GNOME) is not made to start it
// for a run on its Wayland driver.
void note_video_driver(Platform *platform)
{
    if (!SDL_VideoDriverName(platform->driver, sizeof platform->driver))
        platform->driver[0] = '\0';
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    platform->desktop_width = info ? info->current_w : 0;
    platform->desktop_height = info ? info->current_h : 0;
    if (platform->compositor && !strcmp(platform->driver, "x11"))
        read_x_screen(platform);
}

// ---- decisions ----

// The conditions of a setting: every one of its PLATFORM_IF_ flags must hold.
constexpr unsigned PLATFORM_IF_COMPAT = 1u << 0;
constexpr unsigned PLATFORM_IF_NO_USER_DRIVER = 1u << 1;
constexpr unsigned PLATFORM_IF_COMPOSITOR = 1u << 2;
constexpr unsigned PLATFORM_IF_NO_GPU = 1u << 3;
constexpr unsigned PLATFORM_IF_NO_DISPLAY = 1u << 4;  // neither a compositor nor DISPLAY
constexpr unsigned PLATFORM_IF_COMPOSITOR_CLOSED = 1u << 5;  // present, but it closed on us
constexpr unsigned PLATFORM_IF_X_DISPLAY = 1u << 6;
constexpr unsigned PLATFORM_IF_KEYMAP = 1u << 7;
constexpr unsigned PLATFORM_IF_NO_KEYMAP = 1u << 8;

struct SettingRule {
    SdlSetting setting;
    unsigned conditions;
};

// - SDL12COMPAT_SCALE_METHOD: sdl12-compat scales a full-screen size other
//   than the desktop's to it; nearest keeps 1-pixel lines sharp. Classic SDL
//   reads no such variable.
// - CACA_DRIVER: without a display, classic SDL falls back to drawing in the
//   terminal as text art, which writes to standard output; its null output
//   keeps it silent until pixgrid refuses the driver (refused_driver_kind).
//   A user who names a driver gets it as it is.
// - SDL_VIDEODRIVER: SDL 2 takes a list and uses the first driver that
//   starts. Xwayland at an output scale above 1 has a screen smaller than
//   the output, which the compositor scales up and smooths; the Wayland
//   driver draws the output's own pixels. Classic SDL has no Wayland driver
//   and would fail on the name. A compositor that closes the connection at
//   once is no desktop to draw on (SDL 2's Wayland start-up crashes on it):
//   then X11 alone, where there is an X server. With no display at all (a
//   text console) SDL 2 would try Wayland before KMS, and libwayland
//   complains on standard error when XDG_RUNTIME_DIR is unset, as it is
//   there: then KMS alone.
//   Where the seat's keyboard has no keymap the Wayland driver would crash:
//   Xwayland then, shown even where scaled.
// - SDL_VIDEO_WAYLAND_PREFER_LIBDECOR: SDL 2.26's Wayland window without
//   libdecor gives a window that can't be resized no fixed size (no equal
//   minimum and maximum), so a tiling compositor such as sway stretches the
//   frame over a whole tile; and where the compositor answers its request
//   for server-side decorations with client-side ones (cage does), SDL takes
//   the window's role away to start again through libdecor and never shows
//   it. Through libdecor from the start both are right: libdecor fixes the
//   size of a window that can't be resized before it is first shown, and
//   leaves the decorations to the compositor where the compositor draws them.
// - SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION: sdl12-compat shows
//   every frame through an SDL 2 renderer, by default its OpenGL one, which
//   without a GPU is a software rasteriser doing what is only a copy. SDL 2's
//   own software renderer drawing straight into the window's shared-memory
//   image is then the cheapest exact path. Both are needed: the software
//   renderer alone draws into a window surface that SDL itself backs with an
//   OpenGL texture, unless framebuffer acceleration is off. Where a GPU
//   device node exists SDL's choice stands.
static const SettingRule setting_rules[] = {
    {{"SDL12COMPAT_SCALE_METHOD", "nearest"}, 0},
    {{"CACA_DRIVER", "null"}, PLATFORM_IF_NO_USER_DRIVER},
    {{"SDL_VIDEODRIVER", "wayland,x11"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_USER_DRIVER | PLATFORM_IF_COMPOSITOR | PLATFORM_IF_KEYMAP},
    {{"SDL_VIDEODRIVER", "x11"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_USER_DRIVER | PLATFORM_IF_COMPOSITOR |
         PLATFORM_IF_NO_KEYMAP},
    {{"SDL_VIDEO_WAYLAND_PREFER_LIBDECOR", "1"}, PLATFORM_IF_COMPAT | PLATFORM_IF_COMPOSITOR},
    {{"SDL_VIDEODRIVER", "KMSDRM"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_USER_DRIVER | PLATFORM_IF_NO_DISPLAY},
    {{"SDL_VIDEODRIVER", "x11"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_USER_DRIVER | PLATFORM_IF_COMPOSITOR_CLOSED |
         PLATFORM_IF_X_DISPLAY},
    {{"SDL_RENDER_DRIVER", "software"}, PLATFORM_IF_COMPAT | PLATFORM_IF_NO_GPU},
    {{"SDL_FRAMEBUFFER_ACCELERATION", "0"}, PLATFORM_IF_COMPAT | PLATFORM_IF_NO_GPU},
};
static_assert(sizeof setting_rules / sizeof setting_rules[0] <= PLATFORM_MAX_SETTINGS);

static unsigned conditions_met(const Platform *platform)
{
    unsigned met = 0;
    if (platform->compat)
        met |= PLATFORM_IF_COMPAT;
    if (!platform->user_chose_driver)
        met |= PLATFORM_IF_NO_USER_DRIVER;
    if (platform->compositor && platform->compositor_answer == ANSWER_YES)
        met |= PLATFORM_IF_COMPOSITOR;
    if (platform->compositor && platform->compositor_answer == ANSWER_CLOSED)
        met |= PLATFORM_IF_COMPOSITOR_CLOSED;
    if (platform->x_display)
        met |= PLATFORM_IF_X_DISPLAY;
    if (!platform->gpu)
        met |= PLATFORM_IF_NO_GPU;
    if (!platform->compositor && !platform->x_display)
        met |= PLATFORM_IF_NO_DISPLAY;
    met |= platform->keymap_missing ? PLATFORM_IF_NO_KEYMAP : PLATFORM_IF_KEYMAP;
    return met;
}

SdlSettings sdl_settings(const Platform *platform)
{
    SdlSettings settings = {};
    unsigned met = conditions_met(platform);
    for (const SettingRule &rule : setting_rules)
        if ((rule.conditions & met) == rule.conditions)
            settings.settings[settings.count++] = rule.setting;
    return settings;
}

const char *setting_value(const SdlSettings *settings, const char *name)
{
    for (int i = 0; i < settings->count; i++)
        if (!strcmp(settings->settings[i].name, name))
            return settings->settings[i].value;
    return nullptr;
}

const char *renderer_for_driver(const Platform *platform)
{
    if (!platform->compat || platform->gpu || platform->user_chose_renderer)
        return nullptr;
    return !strcmp(platform->driver, "wayland") ? "opengles2" : nullptr;
}

struct FallbackDriver {
    const char *name;  // as SDL_VideoDriverName gives it
    const char *kind;  // for the message
};

// Text art writes to standard output and can show no exact pixel; SDL 2's
// off-screen window is one that no one sees and no key reaches, so pixgrid
// would wait for ever.
static const FallbackDriver fallback_drivers[] = {
    {"caca", "text-mode"},
    {"aalib", "text-mode"},
    {"offscreen", "off-screen"},
};

const char *refused_driver_kind(const Platform *platform)
{
    if (platform->user_chose_driver)
        return nullptr;
    for (const FallbackDriver &driver : fallback_drivers)
        if (!strcmp(platform->driver, driver.name))
            return driver.kind;
    return nullptr;
}

// The drivers whose current video size, before a mode is set, is the
// desktop's in the screen's own pixels: X11's, and KMS's current mode of the
// console (SDL 2 lists the connector's modes largest first and shrinks a
// larger one onto the current mode). SDL 2's Wayland driver reports the
// output's size in its scaled units there, but lists only the output's
// current mode in pixels and smaller modes it scales: the largest is right.
// SDL 2 spells its names in either case ("x11", "KMSDRM").
static const char *const desktop_size_drivers[] = {"x11", "KMSDRM", nullptr};

bool wants_desktop_size(const Platform *platform, int width, int height)
{
    if (!platform->compat || width >= 0 || height >= 0)
        return false;
    for (const char *const *name = desktop_size_drivers; *name; name++)
        if (!strcasecmp(platform->driver, *name))
            return true;
    return false;
}

bool mode_is_fixed(const Platform *platform)
{
    return !platform->compat && !strcmp(platform->driver, "fbcon");
}

const char *console_hint(const Platform *platform)
{
    if (platform->x_display || platform->compositor ||
        platform->console_device == PLATFORM_CONSOLE_USABLE)
        return nullptr;
    if (platform->console_device == PLATFORM_CONSOLE_MISSING)
        return platform->compat ? "no X or Wayland display, and no /dev/dri for the console"
                                : "no X or Wayland display, and no /dev/fb0 for the console";
    return platform->compat ? "no X or Wayland display, and no access to /dev/dri for the "
                              "console (the video and input groups, or root)"
                            : "no X or Wayland display, and no access to /dev/fb0 for the "
                              "console (the video group, or root)";
}

bool x_refusal_hint(const Platform *platform, const char *display, char *text, size_t size)
{
    if (!platform->x_display || platform->x_answer != ANSWER_CLOSED || !display)
        return false;
    int error = platform->x_error;
    const char *why = error == 0                      ? "closed the connection"
                      : error == ANSWER_HOST_UNKNOWN  ? "is on a host with no known address"
                      : error == EMFILE || error == ENFILE
                          ? "can't be reached: no file descriptor left (ulimit -n)"
                      : error == ENOENT ? "does not exist (no such socket)"
                                        : nullptr;
    if (why)
        snprintf(text, size, "the X server at DISPLAY=%s %s", display, why);
    else
        snprintf(text, size, "the X server at DISPLAY=%s refused the connection (%s)", display,
                 strerror(error));
    return true;
}

const Head *full_screen_head(const Platform *platform)
{
    if (platform->compat || platform->head_count < 2)
        return nullptr;
    return &platform->heads[choose_head(platform->heads, platform->head_count,
                                        platform->named_head)];
}

// SDL 2's Wayland driver reports a lost connection to the compositor as a
// quit event, the same as the compositor's close request. X11's loss never
// gets that far: see lost_display.
bool quit_may_be_display_loss(const Platform *platform)
{
    return !strcmp(platform->driver, "wayland");
}

// Only a compositor that pixgrid chose, and asked, can be silent or closed
// here; the X server counts where SDL will try it: always on classic SDL,
// and on sdl12-compat unless an answering compositor comes first.
int start_refusal(const Platform *platform)
{
    if (platform->compositor && platform->compositor_answer == ANSWER_SILENT)
        return PLATFORM_START_COMPOSITOR_SILENT;
    if (platform->compositor && platform->compositor_answer == ANSWER_CLOSED &&
        (!platform->x_display || platform->user_chose_driver))
        return PLATFORM_START_COMPOSITOR_CLOSED;
    bool wayland_first = platform->compat && !platform->user_chose_driver &&
                         platform->compositor && platform->compositor_answer == ANSWER_YES;
    if (platform->x_display && platform->x_answer == ANSWER_SILENT && !wayland_first)
        return PLATFORM_START_X_SILENT;
    if (platform->compat && platform->bus_answer == ANSWER_SILENT)
        return PLATFORM_START_BUS_SILENT;
    return PLATFORM_START_OK;
}

// ---- the edges ----

// An X request that failed, which Xlib's own handler reports with exit(1):
// its exit handler's SDL_Quit then waits for ever on the connection that the
// error handler still holds, as when a compositor ends under a program on
// its Xwayland. Nothing can be shown any more, so end at once, without the
// exit handlers.
static int failed_request(Display *display, XErrorEvent *error)
{
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "fatal error: X server error: %s\n", text);
    _exit(2);
}

// On classic SDL, which may have switched the mode, the exit handlers must
// run, and not from inside Xlib (whose calls from within its error handler
// wait for ever): the first failure is kept and told to read_key as an
// event of its own, which ends the run with status 2. A request on a window
// that another client destroyed fails so as the frame is drawn.
static char failed_request_text[128];  // "" while no request failed

static int failed_request_later(Display *display, XErrorEvent *error)
{
    if (failed_request_text[0])
        return 0;
    XGetErrorText(display, error->error_code, failed_request_text, sizeof failed_request_text);
    if (!failed_request_text[0])
        snprintf(failed_request_text, sizeof failed_request_text, "error %d", error->error_code);
    SDL_Event event = {};
    event.type = PLATFORM_X_ERROR_EVENT;
    SDL_PushEvent(&event);
    return 0;
}

const char *failed_x_request(const SDL_Event *event)
{
    return event->type == PLATFORM_X_ERROR_EVENT && failed_request_text[0] ? failed_request_text
                                                                          : nullptr;
}

// The mode that lost_display puts back: the desktop's, on classic SDL,
// which switches the monitor's mode through XF86VidMode; 0 x 0 on
// sdl12-compat, which never does.
static int desktop_mode_width;
static int desktop_mode_height;

static int ignore_error(Display *, XErrorEvent *)
{
    return 0;
}

// The desktop's mode line among XF86VidMode's, where the current one is
// another; null where nothing is to be done.
static XF86VidModeModeInfo *mode_to_restore(Display *display, int screen,
                                            XF86VidModeModeInfo **modes, int count)
{
    int dot_clock = 0;
    XF86VidModeModeLine current = {};
    if (!XF86VidModeGetModeLine(display, screen, &dot_clock, &current))
        return nullptr;
    if (current.c_private)
        XFree(current.c_private);
    if (current.hdisplay == desktop_mode_width && current.vdisplay == desktop_mode_height)
        return nullptr;
    for (int i = 0; i < count; i++)
        if (modes[i]->hdisplay == desktop_mode_width && modes[i]->vdisplay == desktop_mode_height)
            return modes[i];
    return nullptr;
}

// SDL_Quit would put the mode back, but not on the connection that the
// server has dropped. Where the server still answers (it dropped pixgrid
// alone, as xkill makes it), a connection of pixgrid's own can.
static void restore_desktop_mode()
{
    if (!desktop_mode_width || x_server_answer(getenv("DISPLAY"), ANSWER_LIMIT_MS) != ANSWER_YES)
        return;
    XSetErrorHandler(ignore_error);  // SDL's would hand a failure to Xlib's exit
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int screen = DefaultScreen(display);
    int event_base = 0;
    int error_base = 0;
    int count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (XF86VidModeQueryExtension(display, &event_base, &error_base) &&
        XF86VidModeGetAllModeLines(display, screen, &count, &modes)) {
        XF86VidModeModeInfo *mode = mode_to_restore(display, screen, modes, count);
        if (mode) {
            XF86VidModeSwitchToMode(display, screen, mode);
            XF86VidModeSetViewPort(display, screen, 0, 0);
        }
        XFree(modes);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// When the X server goes away, Xlib's own handler calls exit, and the exit
// handler's SDL_Quit then waits for ever on the dead connection (SDL 2 under
// sdl12-compat spins there). Nothing can be shown any more: put the mode
// back where that can still be done, and end without the exit handlers.
static int lost_display(Display *)
{
    fputs("fatal error: lost the connection to the X server\n", stderr);
    restore_desktop_mode();
    restore_head_mode();  // the monitor that pixgrid switched itself, if any
    restore_screen_size();  // the screen's size, where another program changed it
    _exit(2);
}

void apply_sdl_settings(const Platform *platform)
{
    if (!variable_set("SDL_VIDEODRIVER"))
        unsetenv("SDL_VIDEODRIVER");  // classic SDL would look for a driver named ""
    SdlSettings settings = sdl_settings(platform);
    for (int i = 0; i < settings.count; i++)
        if (!variable_set(settings.settings[i].name))
            setenv(settings.settings[i].name, settings.settings[i].value, 1);
}

// Where libwayland looks for the compositor, for the message.
static const char *compositor_place()
{
    const char *name = getenv("WAYLAND_DISPLAY");
    return name && *name ? name : "wayland-0";
}

static void refuse_start(const Platform *platform)
{
    const char *handed = getenv("WAYLAND_SOCKET");
    bool handed_over = handed && *handed;
    switch (start_refusal(platform)) {
    case PLATFORM_START_X_SILENT:
        report_fatal(2, "the X server at %s did not answer\n", getenv("DISPLAY"));
    case PLATFORM_START_COMPOSITOR_SILENT:
        if (handed_over)
            report_fatal(2, "the Wayland compositor on WAYLAND_SOCKET=%s did not answer\n",
                         handed);
        report_fatal(2, "the Wayland compositor at %s did not answer\n", compositor_place());
    case PLATFORM_START_COMPOSITOR_CLOSED:
        if (handed_over)
            report_fatal(2, "WAYLAND_SOCKET=%s is no connection to a Wayland compositor\n",
                         handed);
        report_fatal(2, "the Wayland compositor at %s closed the connection\n", compositor_place());
    case PLATFORM_START_BUS_SILENT:
        report_fatal(2, "the D-Bus session bus at %s did not answer\n",
                     getenv("DBUS_SESSION_BUS_ADDRESS"));
    }
}

// Classic SDL puts a full screen no larger than the named head at the
// head's corner, but with none named it takes no head and spans the
// monitors from the screen's corner; and a number that names no head is as
// none. So pixgrid names the head that it sizes the full screen for, over
// the user's own value, in the variable that classic SDL reads first.
// sdl12-compat takes a number beyond an int modulo 2^32 (4294967297 is 1):
// where pixgrid reads a request as naming no monitor, it names the primary.
static void name_full_screen_head(const Platform *platform)
{
    const Head *head = full_screen_head(platform);
    const char *request = head_request(getenv("SDL_VIDEO_FULLSCREEN_DISPLAY"),
                                       getenv("SDL_VIDEO_FULLSCREEN_HEAD"));
    if (platform->compat && platform->named_head < 0 && request && *request)
        setenv("SDL_VIDEO_FULLSCREEN_DISPLAY", "0", 1);
    if (!head)
        return;
    char number[16];
    snprintf(number, sizeof number, "%d", head->number);
    setenv("SDL_VIDEO_FULLSCREEN_DISPLAY", number, 1);
}

// The handler for failed requests is set before SDL_Init, so that SDL's own
// handlers, which let some errors pass, hand the others on to it. At once on
// sdl12-compat, which never changes the mode; through the exit handlers on
// classic SDL, which must restore the mode it switched.
void prepare_sdl(const Platform *platform)
{
    refuse_start(platform);
    apply_sdl_settings(platform);
    name_full_screen_head(platform);
    XSetErrorHandler(platform->compat ? failed_request : failed_request_later);
}

// A grab of the root window on a connection of pixgrid's own tells whether
// another client holds the pointer; taken, it is let go at once.
static bool pointer_free(Display *display)
{
    int result = XGrabPointer(display, DefaultRootWindow(display), False, 0, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return result == GrabSuccess;
}

void wait_for_free_pointer(const Platform *platform, bool fullscreen)
{
    if (!fullscreen || platform->compat || strcmp(platform->driver, "x11") ||
        platform->x_answer != ANSWER_YES)
        return;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;  // SDL's own connection says more
    long long deadline = monotonic_ms() + PLATFORM_GRAB_WAIT_MS;
    bool free = pointer_free(display);
    while (!free && monotonic_ms() < deadline) {
        SDL_Delay(100);
        free = pointer_free(display);
    }
    XCloseDisplay(display);
    if (!free)
        report_fatal(2, "another program holds the pointer (an open menu, a drag, a screen "
                        "locker or another full-screen program); close it and start again\n");
}

void report_no_display(const Platform *platform, const char *reason)
{
    char refusal[256];
    const char *hint = console_hint(platform);
    if (!hint && x_refusal_hint(platform, getenv("DISPLAY"), refusal, sizeof refusal))
        hint = refusal;
    report_fatal(2, "SDL initialization error %s%s%s\n", reason, hint ? "; " : "",
                 hint ? hint : "");
}

void check_video_driver(Platform *platform)
{
    note_video_driver(platform);
    const char *kind = refused_driver_kind(platform);
    if (kind) {
        char reason[128];
        snprintf(reason, sizeof reason,
                 "no graphical display found (SDL chose the %s driver '%s')", kind,
                 platform->driver);
        report_no_display(platform, reason);
    }
    // Replaces pixgrid's own value from before SDL_Init; the user set none.
    const char *renderer = renderer_for_driver(platform);
    if (renderer)
        setenv("SDL_RENDER_DRIVER", renderer, 1);
}

// Classic SDL never tells of its window's end: it waits for events from a
// window that no longer exists. Its X events that it does not handle itself
// come as SDL_SYSWMEVENT once asked for; the window's DestroyNotify is one.
// sdl12-compat fails the next request on the window instead (failed_request).
void watch_display(const Platform *platform)
{
    XSetIOErrorHandler(lost_display);
    if (platform->compat)
        return;
    desktop_mode_width = platform->desktop_width;
    desktop_mode_height = platform->desktop_height;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool window_destroyed(const SDL_Event *event)
{
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg)
        return false;
    const SDL_SysWMmsg *message = event->syswm.msg;
    return message->subsystem == SDL_SYSWM_X11 && message->event.xevent.type == DestroyNotify;
}
