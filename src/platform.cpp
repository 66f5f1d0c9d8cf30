// The platform: read once, the rules on it, and the calls that act on it.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include "answers.h"
#include "ending.h"
#include "heads.h"
#include "main.h"
#include "scaling.h"
#include "wayland_probe.h"

// ---- the record ----

// What the rules need to know of each driver by name, in one place:
// - current_is_desktop: its current video size, before a mode is set, is
//   the desktop's in the screen's own pixels: X11's, classic SDL's
//   framebuffer console, and KMS's current mode of the console (SDL 2 lists
//   the connector's modes largest first and shrinks a larger one onto the
//   current mode). SDL 2's Wayland driver reports the output's size in its
//   scaled units there, but lists only the output's current mode in pixels
//   and smaller modes it scales: the largest is right.
// - refused_kind: a driver that SDL falls back on and that can show no exact
//   pixel: text art writes to standard output; SDL 2's off-screen window is
//   one that no one sees and no key reaches, so pixgrid would wait for ever.
//   The kind is for the message; null for a driver that is fine.
struct VideoDriver {
    const char *name;
    int code;
    bool current_is_desktop;
    const char *refused_kind;
};

static const VideoDriver video_drivers[] = {
    {"x11", DRIVER_X11, true, nullptr},
    {"wayland", DRIVER_WAYLAND, false, nullptr},
    {"KMSDRM", DRIVER_KMSDRM, true, nullptr},
    {"fbcon", DRIVER_FBCON, true, nullptr},
    {"caca", DRIVER_CACA, false, "text-mode"},
    {"aalib", DRIVER_AALIB, false, "text-mode"},
    {"offscreen", DRIVER_OFFSCREEN, false, "off-screen"},
};

static const VideoDriver *driver_entry(int code)
{
    for (const VideoDriver &driver : video_drivers)
        if (driver.code == code)
            return &driver;
    return nullptr;
}

int video_driver_code(const char *name)
{
    for (const VideoDriver &driver : video_drivers)
        if (name && !strcasecmp(name, driver.name))
            return driver.code;
    return DRIVER_OTHER;
}

void set_video_driver(Platform *platform, const char *name)
{
    snprintf(platform->driver_name, sizeof platform->driver_name, "%s", name ? name : "");
    platform->driver = video_driver_code(platform->driver_name);
}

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

bool dri_folder_has_render_node(const char *folder)
{
    DIR *dri = opendir(folder);
    if (!dri)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(dri))
        found = found || !strncmp(entry->d_name, "renderD", 7);
    closedir(dri);
    return found;
}

// Where a GPU can draw, SDL 2's OpenGL renderer may be real hardware rather
// than a software rasteriser. A GPU has a render node; a KMS device alone
// (a virtual machine's display, a server's management controller, the
// firmware's framebuffer) only scans out, and SDL 2's OpenGL there is
// Mesa's software rasteriser, about a hundred times slower a key than
// drawing into the window's shared-memory image (the README's benchmark).
static bool gpu_device_present()
{
    return dri_folder_has_render_node("/dev/dri") || access("/dev/nvidiactl", F_OK) == 0;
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

// The compositor first, on one connection of pixgrid's own, and never
// through WAYLAND_SOCKET, whose one connection is SDL's: its outputs matter
// under any driver (Xwayland's scaling too); its answer, where pixgrid would
// choose Wayland itself; the keymap, where that choice would crash on it.
// WAYLAND_SOCKET's connection is asked on the wire itself instead, also
// where the user's own driver list names Wayland: SDL 2 crashes on one that
// is no compositor's. Then the X server, unless pixgrid runs on Wayland:
// asking it there would start a desktop's Xwayland for nothing (GNOME's,
// weston's). The bus where SDL 2 joins it.
static void ask_servers(Platform *platform)
{
    bool own_choice = platform->compat && !platform->user_chose_driver;
    const char *driver = getenv("SDL_VIDEODRIVER");
    bool may_take_wayland = own_choice || (driver && strcasestr(driver, "wayland"));
    if (platform->compat && variable_set("WAYLAND_SOCKET") && may_take_wayland) {
        platform->compositor_answer =
            wayland_socket_answer(getenv("WAYLAND_SOCKET"), ANSWER_LIMIT_MS);
    } else if (platform->compositor && !variable_set("WAYLAND_SOCKET")) {
        CompositorProbe probe = probe_compositor(own_choice, ANSWER_LIMIT_MS);
        if (own_choice)
            platform->compositor_answer = probe.answer;
        platform->output_count = probe.output_count;
        memcpy(platform->outputs, probe.outputs, sizeof platform->outputs);
        platform->keymap_missing = probe.keymap_missing;
    }
    if (platform->x_display && !runs_on_wayland(platform))
        platform->x_answer = x_server_answer(getenv("DISPLAY"), ANSWER_LIMIT_MS,
                                             &platform->x_error);
    if (platform->compat)
        platform->bus_answer = bus_answer(getenv("DBUS_SESSION_BUS_ADDRESS"), ANSWER_LIMIT_MS);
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
    platform.user_software_renderer =
        platform.user_chose_renderer && !strcasecmp(getenv("SDL_RENDER_DRIVER"), "software");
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
    // Only from an X server that answered: XOpenDisplay waits for ever on
    // one that does not.
    const char *x_display = getenv("DISPLAY");
    if (platform.x_answer == ANSWER_YES &&
        reads_x11_heads(platform.compat, getenv("SDL_VIDEODRIVER"), x_display))
        platform.head_count = read_x11_heads(x_display, platform.heads, HEADS_MAX);
    platform.named_head = head_number(
        head_request(getenv("SDL_VIDEO_FULLSCREEN_DISPLAY"), getenv("SDL_VIDEO_FULLSCREEN_HEAD")));
    return platform;
}

// The X screen only where SDL talks X11 under a compositor, so Xwayland:
// a desktop that starts Xwayland on demand (GNOME) is not made to start it
// for a run on its Wayland driver.
void note_video_driver(Platform *platform)
{
    char name[PLATFORM_DRIVER_NAME_SIZE];
    set_video_driver(platform, SDL_VideoDriverName(name, sizeof name));
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    platform->desktop_width = info ? info->current_w : 0;
    platform->desktop_height = info ? info->current_h : 0;
    if (platform->compositor && platform->driver == DRIVER_X11)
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
constexpr unsigned PLATFORM_IF_GPU = 1u << 9;
constexpr unsigned PLATFORM_IF_USER_SOFTWARE = 1u << 10;  // the user named the software renderer
constexpr unsigned PLATFORM_IF_DISPLAY = 1u << 11;  // a compositor or DISPLAY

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
//   OpenGL texture, unless framebuffer acceleration is off. At a text
//   console SDL 2's KMS driver has no window image of its own, so its
//   OpenGL renderer stays. Where a GPU can draw SDL's choice stands; but where the software
//   renderer draws there all the same (the user's choice, or pixgrid's on
//   Wayland: renderer_for_driver), the acceleration goes off too, since
//   that texture has the window's size in the compositor's units: at
//   output scale 2 the compositor doubles a half-size frame.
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
    {{"SDL_RENDER_DRIVER", "software"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_GPU | PLATFORM_IF_DISPLAY},
    {{"SDL_FRAMEBUFFER_ACCELERATION", "0"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_NO_GPU | PLATFORM_IF_DISPLAY},
    {{"SDL_FRAMEBUFFER_ACCELERATION", "0"},
     PLATFORM_IF_COMPAT | PLATFORM_IF_GPU | PLATFORM_IF_USER_SOFTWARE},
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
    met |= platform->gpu ? PLATFORM_IF_GPU : PLATFORM_IF_NO_GPU;
    if (platform->user_software_renderer)
        met |= PLATFORM_IF_USER_SOFTWARE;
    met |= !platform->compositor && !platform->x_display ? PLATFORM_IF_NO_DISPLAY
                                                          : PLATFORM_IF_DISPLAY;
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

// SDL 2.26 opens an OpenGL window on Wayland again for its OpenGL and
// OpenGL ES renderers, and the new window's full screen goes on the first
// output whatever the user named; at mixed output scales its full screen
// then shrinks, after some frames, to a window of the other output's size
// in its units, or goes black. Its software renderer keeps the window, the
// output and the size.
const char *renderer_for_driver(const Platform *platform)
{
    if (!platform->compat || platform->user_chose_renderer || platform->driver != DRIVER_WAYLAND)
        return nullptr;
    if ((platform->named_head > 0 && platform->named_head < platform->output_count) ||
        outputs_differ_in_scale(platform))
        return "software";
    return platform->gpu ? nullptr : "opengles2";
}

const char *refused_driver_kind(const Platform *platform)
{
    const VideoDriver *driver = driver_entry(platform->driver);
    return platform->user_chose_driver || !driver ? nullptr : driver->refused_kind;
}

bool current_size_is_desktop(const Platform *platform)
{
    const VideoDriver *driver = driver_entry(platform->driver);
    return driver && driver->current_is_desktop;
}

// sdl12-compat never changes the mode. Classic SDL switches modes on X11
// through XF86VidMode, which cannot make the X screen larger: its largest
// mode, where the desktop is below it, came out centred on the desktop and
// cropped (the modesetting driver, the dummy one). Classic SDL's
// framebuffer keeps its own rule (mode_is_fixed).
bool wants_desktop_size(const Platform *platform, int width, int height)
{
    return (platform->compat || platform->driver == DRIVER_X11) && width < 0 && height < 0 &&
           current_size_is_desktop(platform);
}

bool mode_is_fixed(const Platform *platform)
{
    return !platform->compat && platform->driver == DRIVER_FBCON;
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

// A monitor turned a quarter is one head too: classic SDL's own mode switch
// takes the screen's size, but centres the full screen in the monitor's
// unturned mode (a portrait 1080 x 1920 starts 420 pixels right of the
// corner, its right edge cut off); a named head puts it at the corner.
const Head *full_screen_head(const Platform *platform)
{
    bool one_turned = platform->head_count == 1 && platform->heads[0].turned;
    if (platform->compat || (platform->head_count < 2 && !one_turned))
        return nullptr;
    return &platform->heads[choose_head(platform->heads, platform->head_count,
                                        platform->named_head)];
}

// SDL 2's Wayland driver reports a lost connection to the compositor as a
// quit event, the same as the compositor's close request. X11's loss never
// gets that far: see lost_display (ending.cpp).
bool quit_may_be_display_loss(const Platform *platform)
{
    return platform->driver == DRIVER_WAYLAND;
}

// As the settings' SDL_VIDEODRIVER says: Wayland first, where SDL 2 starts.
bool runs_on_wayland(const Platform *platform)
{
    return platform->compat && !platform->user_chose_driver && platform->compositor &&
           platform->compositor_answer == ANSWER_YES && !platform->keymap_missing;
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
    if (platform->x_display && platform->x_answer == ANSWER_SILENT && !runs_on_wayland(platform))
        return PLATFORM_START_X_SILENT;
    if (platform->compat && platform->bus_answer == ANSWER_SILENT)
        return PLATFORM_START_BUS_SILENT;
    return PLATFORM_START_OK;
}

// ---- the edges ----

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

void prepare_sdl(const Platform *platform)
{
    refuse_start(platform);
    apply_sdl_settings(platform);
    name_full_screen_head(platform);
    watch_x_errors(platform);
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
    if (!fullscreen || platform->compat || platform->driver != DRIVER_X11 ||
        platform->x_answer != ANSWER_YES)
        return;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;  // SDL's own connection says more
    long long deadline = answer_clock_ms() + PLATFORM_GRAB_WAIT_MS;
    bool free = pointer_free(display);
    while (!free && answer_clock_ms() < deadline) {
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
                 platform->driver_name);
        report_no_display(platform, reason);
    }
    // Replaces pixgrid's own value from before SDL_Init; the user set none.
    const char *renderer = renderer_for_driver(platform);
    if (renderer)
        setenv("SDL_RENDER_DRIVER", renderer, 1);
    // See setting_rules: the software renderer's framebuffer unaccelerated.
    if (renderer && !strcmp(renderer, "software") && !variable_set("SDL_FRAMEBUFFER_ACCELERATION"))
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

// SDL's X window: the one it draws in, full screen or not; or the one the
// window manager manages.
static bool sdl_x_window(const Platform *platform, Window *window, bool managed = false)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (platform->driver != DRIVER_X11 || SDL_GetWMInfo(&info) <= 0 ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    *window = managed ? info.info.x11.wmwindow : info.info.x11.window;
    return true;
}

// On a connection of pixgrid's own, so that SDL's is left alone; a window
// that is gone meanwhile is only a place not known.
bool read_x_window_middle(const Platform *platform, int *x, int *y)
{
    Window window = 0;
    if (!platform->compositor || !sdl_x_window(platform, &window))
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Head rectangle = {};
    bool read = x_window_rectangle(display, window, &rectangle);
    XCloseDisplay(display);
    *x = rectangle.x + rectangle.width / 2;
    *y = rectangle.y + rectangle.height / 2;
    return read;
}

// Only where SDL itself talks to the compositor, and never through
// WAYLAND_SOCKET, whose one connection is SDL's.
void watch_full_screen(const Platform *platform)
{
    Window window = 0;
    if (platform->x_answer == ANSWER_YES && sdl_x_window(platform, &window))
        watch_heads(getenv("DISPLAY"), window);
    else if (platform->driver == DRIVER_WAYLAND && platform->compositor &&
             !variable_set("WAYLAND_SOCKET"))
        watch_output(platform->named_head, ANSWER_LIMIT_MS);
}

void watch_window_place(const Platform *platform)
{
    Window window = 0;
    if (platform->compositor && platform->x_answer == ANSWER_YES &&
        sdl_x_window(platform, &window, true))
        watch_window_moves(getenv("DISPLAY"), window);
}

bool screen_window_moved()
{
    Head shown, now;
    heads_watch_change(&shown, &now);
    return heads_watch_moved();
}

int screen_watch_fd()
{
    return heads_watch_fd() >= 0 ? heads_watch_fd() : output_watch_fd();
}

int screen_watch_change(Head *shown, Head *now)
{
    int change = heads_watch_change(shown, now);
    return change != HEADS_SAME ? change : output_watch_change(shown, now);
}
