// The platform: read once, the rules on it, and the calls that act on it.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "answers.h"
#include "main.h"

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

static bool variable_set(const char *name)
{
    const char *value = getenv(name);
    return value && *value;
}

// Asked only where the answer can change what happens: the compositor where
// pixgrid would choose Wayland itself (WAYLAND_SOCKET's connection can be
// made only once, and is SDL's), the bus where SDL 2 joins it.
static void ask_servers(Platform *platform)
{
    if (platform->x_display)
        platform->x_answer = x_server_answer(getenv("DISPLAY"), ANSWER_LIMIT_MS);
    if (platform->compat && platform->compositor && !platform->user_chose_driver &&
        !variable_set("WAYLAND_SOCKET"))
        platform->compositor_answer = compositor_answer(ANSWER_LIMIT_MS);
    if (platform->compat)
        platform->bus_answer = bus_answer(getenv("DBUS_SESSION_BUS_ADDRESS"), ANSWER_LIMIT_MS);
}

// Before any setting is made: user_chose_driver must see the user's
// environment, not pixgrid's own SDL_VIDEODRIVER.
Platform read_platform()
{
    Platform platform = {};
    platform.compat = linked_sdl_is_compat();
    platform.user_chose_driver = variable_set("SDL_VIDEODRIVER");
    // A connection handed over in WAYLAND_SOCKET, as a launcher may, is a
    // compositor too.
    platform.compositor = variable_set("WAYLAND_SOCKET") ||
                          compositor_present(getenv("WAYLAND_DISPLAY"), getenv("XDG_RUNTIME_DIR"));
    platform.gpu = gpu_device_present();
    platform.x_display = variable_set("DISPLAY");
    ask_servers(&platform);
    return platform;
}

void note_video_driver(Platform *platform)
{
    if (!SDL_VideoDriverName(platform->driver, sizeof platform->driver))
        platform->driver[0] = '\0';
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    platform->desktop_width = info ? info->current_w : 0;
    platform->desktop_height = info ? info->current_h : 0;
}

// ---- decisions ----

// The conditions of a setting: every one of its PLATFORM_IF_ flags must hold.
constexpr unsigned PLATFORM_IF_COMPAT = 1u << 0;
constexpr unsigned PLATFORM_IF_NO_USER_DRIVER = 1u << 1;
constexpr unsigned PLATFORM_IF_COMPOSITOR = 1u << 2;
constexpr unsigned PLATFORM_IF_NO_GPU = 1u << 3;
constexpr unsigned PLATFORM_IF_COMPOSITOR_CLOSED = 1u << 4;  // present, but it closed on us
constexpr unsigned PLATFORM_IF_X_DISPLAY = 1u << 5;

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
//   then X11 alone, where there is an X server.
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
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_USER_DRIVER | PLATFORM_IF_COMPOSITOR},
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
// desktop's in the screen's own pixels. SDL 2's Wayland driver reports the
// output's size in its scaled units there, but lists only the output's
// current mode in pixels and smaller modes it scales: the largest is right.
static const char *const desktop_size_drivers[] = {"x11", nullptr};

bool wants_desktop_size(const Platform *platform, int width, int height)
{
    if (!platform->compat || width >= 0 || height >= 0)
        return false;
    for (const char *const *name = desktop_size_drivers; *name; name++)
        if (!strcmp(platform->driver, *name))
            return true;
    return false;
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
        !platform->x_display)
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
    switch (start_refusal(platform)) {
    case PLATFORM_START_X_SILENT:
        report_fatal(2, "the X server at %s did not answer\n", getenv("DISPLAY"));
    case PLATFORM_START_COMPOSITOR_SILENT:
        report_fatal(2, "the Wayland compositor at %s did not answer\n", compositor_place());
    case PLATFORM_START_COMPOSITOR_CLOSED:
        report_fatal(2, "the Wayland compositor at %s closed the connection\n", compositor_place());
    case PLATFORM_START_BUS_SILENT:
        report_fatal(2, "the D-Bus session bus at %s did not answer\n",
                     getenv("DBUS_SESSION_BUS_ADDRESS"));
    }
}

// The handler for failed requests is set before SDL_Init, so that SDL's own
// handlers, which let some errors pass, hand the others on to it. Only on
// sdl12-compat, which never changes the mode: classic SDL's exit handler
// must restore the mode it switched.
void prepare_sdl(const Platform *platform)
{
    refuse_start(platform);
    apply_sdl_settings(platform);
    if (platform->compat)
        XSetErrorHandler(failed_request);
}

void check_video_driver(Platform *platform)
{
    note_video_driver(platform);
    const char *kind = refused_driver_kind(platform);
    if (kind)
        report_fatal(2, "SDL initialization error no graphical display found (SDL chose the "
                        "%s driver '%s')\n", kind, platform->driver);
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
