// What pixgrid runs on: the SDL 1.2 underneath it (classic SDL, or the
// layer that runs it on SDL 2) and the display around it. main reads it once,
// first, into one Platform record and passes the record to whoever needs it.
//
// Three kinds of function, in this order below:
// - the record, and the two calls that fill it (before and after SDL_Init);
// - decisions: pure functions of the record and their other arguments, with
//   no SDL call and no look at the process, so that tests can hold them
//   against fixed cases without a screen;
// - the calls at the edges, which act on the process: the environment that
//   SDL reads, a round trip to the compositor.
// A new fact about the platform is a field of the record, read in
// read_platform (or note_video_driver, if SDL must be up); a new rule is a
// decision on the record; only the edges touch the world.
#pragma once
#include <SDL.h>

#include "heads.h"

// ---- the record ----

constexpr int PLATFORM_DRIVER_NAME_SIZE = 32;

// The video drivers that a rule asks about, by the names SDL gives them (on
// the compatibility layer SDL 2's: "x11", "wayland", "KMSDRM"), each turned
// into its code once, in one table (platform.cpp).
constexpr int DRIVER_OTHER = 0;      // any other, or none yet
constexpr int DRIVER_X11 = 1;
constexpr int DRIVER_WAYLAND = 2;    // SDL 2's
constexpr int DRIVER_KMSDRM = 3;     // SDL 2's at a text console
constexpr int DRIVER_FBCON = 4;      // classic SDL's at a text console
constexpr int DRIVER_CACA = 5;       // classic SDL's text art
constexpr int DRIVER_AALIB = 6;      // classic SDL's text art
constexpr int DRIVER_OFFSCREEN = 7;  // SDL 2's window that no one sees

constexpr int PLATFORM_MAX_OUTPUTS = 16;

// One of the compositor's outputs, as it announces itself to clients.
struct PlatformOutput {
    int width;           // its current mode, in the monitor's own pixels, as the
    int height;          // monitor scans it out: not turned (see output_size)
    int scale;           // wl_output.scale: a whole number, rounded up where the
                         // compositor scales by a fraction
    int logical_width;   // its size in the compositor's units (xdg-output), from
    int logical_height;  // which a fractional scale shows; 0 where not told
    int logical_x = 0;   // its place in the compositor's layout (xdg-output)
    int logical_y = 0;
    int transform = 0;   // wl_output.transform: odd values turn it a quarter
};

// How far the device that SDL draws on at a text console (classic SDL:
// /dev/fb0; SDL 2: /dev/dri/card0) can be used.
constexpr int PLATFORM_CONSOLE_MISSING = 0;
constexpr int PLATFORM_CONSOLE_DENIED = 1;  // there, but not open for reading and writing
constexpr int PLATFORM_CONSOLE_USABLE = 2;

struct Platform {
    bool compat;             // the SDL 1.2 that runs on SDL 2, not classic SDL 1.2
    bool user_chose_driver;  // SDL_VIDEODRIVER was set before pixgrid set anything
    bool user_chose_renderer;  // SDL_RENDER_DRIVER was, too
    bool user_software_renderer;  // and it names SDL 2's software renderer
    bool compositor;         // a Wayland compositor is where libwayland looks for one
                             // (or WAYLAND_SOCKET hands over a connection to one)
    bool gpu;                // a GPU that can draw: a DRM render node, or NVIDIA's device
    int console_device;      // a PLATFORM_CONSOLE_ code
    // The compositor's seat has a keyboard that sends a new client no keymap,
    // on which SDL 2.26's Wayland driver crashes (see wayland_probe.cpp). Only
    // asked where pixgrid would choose that driver itself.
    bool keymap_missing;
    // SDL's video driver, a DRIVER_ code (DRIVER_OTHER until SDL is up), which
    // every rule asks; and its name as SDL_VideoDriverName gives it, for
    // messages only ("" until SDL is up). Both set by set_video_driver.
    int driver;
    char driver_name[PLATFORM_DRIVER_NAME_SIZE];
    // SDL's current video size once SDL is up and before a mode is set: the
    // desktop's, which classic SDL puts back at its end; 0 until then.
    int desktop_width;
    int desktop_height;
    bool x_display;  // DISPLAY names an X server (set, and not empty)
    // How the servers that SDL's start-up would wait on for ever answered
    // pixgrid's own question first (ANSWER_ codes of answers.h; ANSWER_YES
    // where none was asked):
    int x_answer;           // the X server of DISPLAY, unless runs_on_wayland
    int x_error;            // why it refused, where x_answer is ANSWER_CLOSED (see
                            // x_server_answer)
    int compositor_answer;  // the compositor, where pixgrid would choose Wayland
    int bus_answer;         // the D-Bus session bus, which SDL 2 joins
    // Read only where a compositor is present: its outputs (none where it did
    // not answer), and once SDL has chosen X11 there, the size of DISPLAY's
    // screen, which is Xwayland's in a desktop session (0 x 0 otherwise).
    int output_count;
    PlatformOutput outputs[PLATFORM_MAX_OUTPUTS];
    int x_screen_width;
    int x_screen_height;
    // SDL12COMPAT_WINDOW_SCALING, which the user may have set: its value
    // as a number (0 where it is none).
    bool user_window_scaling_set;
    double user_window_scaling;
    // The monitors of the X screen, primary first, where pixgrid reads them
    // (classic SDL's X11 driver, see reads_x11_heads); 0 elsewhere.
    int head_count;
    Head heads[HEADS_MAX];
    // The monitor that SDL_VIDEO_FULLSCREEN_DISPLAY (else
    // SDL_VIDEO_FULLSCREEN_HEAD) names, as the user set it; -1 for none.
    int named_head;
};

// The one version rule: the compatibility layer numbers its versions 1.2.50
// and up; classic SDL 1.2 stops below. SDL_Linked_Version works before
// SDL_Init, so start-up can choose SDL 2 settings before SDL reads them.
constexpr Uint8 PLATFORM_COMPAT_FIRST_PATCH = 50;

inline bool sdl_version_is_compat(const SDL_version *version)
{
    return version->major == 1 && version->minor == 2 &&
           version->patch >= PLATFORM_COMPAT_FIRST_PATCH;
}

// Of the SDL this process has loaded.
inline bool linked_sdl_is_compat()
{
    return sdl_version_is_compat(SDL_Linked_Version());
}

// Everything that can be known before SDL_Init: the SDL, the environment,
// the compositor and the GPU, and whether the servers answer. The driver is
// left DRIVER_OTHER. An empty variable counts as unset, as SDL 2 takes it.
Platform read_platform();
// Whether this /dev/dri folder holds a render node (renderD128, ...): a GPU
// that can draw, not a display that only scans out.
bool dri_folder_has_render_node(const char *folder);
// The code of a driver's name (null or "": DRIVER_OTHER), compared as SDL
// compares the names it is given, whatever their case.
int video_driver_code(const char *name);
// Notes the driver by its name: the code and the name for messages.
void set_video_driver(Platform *platform, const char *name);
// Once SDL_Init has succeeded: the driver that SDL picked, the desktop's
// size, and where the driver is X11 under a compositor, the size of
// (Xwayland's) X screen.
void note_video_driver(Platform *platform);
// libwayland's rule for where a compositor is, which read_platform follows:
// WAYLAND_DISPLAY (either may be null), else the socket wayland-0 in
// XDG_RUNTIME_DIR.
bool compositor_present(const char *wayland_display, const char *runtime_dir);

// ---- decisions ----

// An environment variable that pixgrid sets before SDL_Init. A value the
// user already set is kept, whatever it says.
struct SdlSetting {
    const char *name;
    const char *value;
};

constexpr int PLATFORM_MAX_SETTINGS = 10;

struct SdlSettings {
    int count;
    SdlSetting settings[PLATFORM_MAX_SETTINGS];  // in the order they are made
};

// The settings that apply on this platform, from one table of settings and
// their conditions (see platform.cpp).
SdlSettings sdl_settings(const Platform *platform);
// The value that the settings give the variable, or null where they leave it.
const char *setting_value(const SdlSettings *settings, const char *name);

// The SDL 2 renderer that pixgrid asks for once the driver is known, or
// null where the settings made before SDL_Init stand: SDL 2.26's Wayland
// driver has no window framebuffer for the software renderer, and SDL then
// falls back to OpenGL, which without a GPU is a software rasteriser; its
// OpenGL ES 2 renderer is the cheapest exact one there. Where the user
// names an output other than the first, or the outputs differ in scale,
// SDL 2's software renderer, GPU or not: the only one whose full screen
// goes there and stays. Only on sdl12-compat's Wayland driver with no
// SDL_RENDER_DRIVER of the user's.
const char *renderer_for_driver(const Platform *platform);

// Where SDL has picked a driver that can show no exact pixel and take no key
// (text art, off-screen) without the user naming it: the kind of driver for
// the message ("text-mode", "off-screen"); null where the driver is fine.
const char *refused_driver_kind(const Platform *platform);

// True on a driver whose current video size, before a mode is set, is the
// desktop's in the screen's own pixels.
bool current_size_is_desktop(const Platform *platform);

// True when full screen should open the desktop's current size rather than
// the largest mode: on sdl12-compat (which never changes the mode) and on
// classic SDL's X11 driver (which cannot switch to a mode larger than the
// X screen), without -x and -y (width and height negative), on a driver
// that reports the desktop's size in pixels (current_size_is_desktop).
bool wants_desktop_size(const Platform *platform, int width, int height);

// True on a driver that shows the mode the display already has, whatever
// its list says: classic SDL's framebuffer console, which lists modes the
// framebuffer cannot switch to.
bool mode_is_fixed(const Platform *platform);

// What the "no display" message adds about the text console: null where an
// X or Wayland display is named (the fault lies there) or where the
// console's device is usable (SDL's own reason says it).
const char *console_hint(const Platform *platform);
// What it adds about DISPLAY where that X server refused pixgrid's own
// connection, into text: why, as "the X server at DISPLAY=NAME ..."; false
// (text untouched) where it answered or was not asked.
bool x_refusal_hint(const Platform *platform, const char *display, char *text, size_t size);

// Classic SDL's full screen with several monitors: the named one, else the
// primary. Null on sdl12-compat (which places and sizes the full screen
// itself) and with fewer than two monitors, where SDL's own list and its
// mode switch stand, unless the one monitor is turned a quarter.
const Head *full_screen_head(const Platform *platform);

// True when a quit event may be the display's loss rather than a close
// request, so that pixgrid's own connection must be asked.
bool quit_may_be_display_loss(const Platform *platform);

// True where pixgrid has SDL start on its Wayland driver: sdl12-compat, no
// driver of the user's, and a compositor that answered (or was handed over
// in WAYLAND_SOCKET) and whose seat's keyboard has a keymap. The X server
// is then neither asked nor waited on.
bool runs_on_wayland(const Platform *platform);

// What start-up would wait on for ever, or where SDL would find nothing to
// start on, as a PLATFORM_START_ code; PLATFORM_START_OK where SDL may start.
constexpr int PLATFORM_START_OK = 0;
constexpr int PLATFORM_START_X_SILENT = 1;           // the X server that SDL will try
constexpr int PLATFORM_START_COMPOSITOR_SILENT = 2;  // the compositor pixgrid chose
constexpr int PLATFORM_START_COMPOSITOR_CLOSED = 3;  // ... closed (or WAYLAND_SOCKET is no
                                                     // connection to one), and no X server to
                                                     // fall back on or the user's drivers
                                                     // name Wayland
constexpr int PLATFORM_START_BUS_SILENT = 4;         // the session bus, on sdl12-compat
int start_refusal(const Platform *platform);

// ---- the edges ----

// Before SDL_Init: makes the settings (setenv), keeping a user's own values
// (an empty one counts as none, and an empty SDL_VIDEODRIVER is removed).
void apply_sdl_settings(const Platform *platform);
// Before SDL_Init: ends with status 2 where start_refusal refuses, naming
// what did not answer; then apply_sdl_settings, the full screen's monitor
// named to classic SDL, and the ending's handler of failed X requests
// (watch_x_errors).
void prepare_sdl(const Platform *platform);
// Classic SDL's full screen on X11 grabs the pointer, and waits inside
// SDL_SetVideoMode for as long as another client holds it (an open menu, a
// drag, a screen locker, another full-screen program), drawing nothing,
// with the mode already switched. Before the mode is set: waits up to
// PLATFORM_GRAB_WAIT_MS for the pointer to be free, then ends with status 2
// and a message. Nothing on sdl12-compat, in a window or on other drivers.
constexpr int PLATFORM_GRAB_WAIT_MS = 3000;
void wait_for_free_pointer(const Platform *platform, bool fullscreen);
// SDL found no display: ends with status 2, SDL's reason and console_hint.
[[noreturn]] void report_no_display(const Platform *platform, const char *reason);
// After SDL_Init: notes the driver, ends with status 2 where it is refused,
// and asks for renderer_for_driver's renderer (SDL 2 reads it when the
// video mode is set).
void check_video_driver(Platform *platform);
// Once the screen is open, on SDL's X11 driver under a compositor
// (Xwayland): the middle of pixgrid's window on the X screen, as the window
// manager placed it; false where it can't be read, and elsewhere.
bool read_x_window_middle(const Platform *platform, int *x, int *y);
// Once the full screen is open: the watch of the monitor it covers, on SDL's
// X11 driver (heads.h) or its Wayland one (the output's mode, or its end).
void watch_full_screen(const Platform *platform);
// Once a window is open on SDL's X11 driver under a compositor (Xwayland):
// the watch of its moves, on which it may be on another output.
void watch_window_place(const Platform *platform);
// True once after the watched window moved (read without waiting).
bool screen_window_moved();
// The watch's connection, to wait on; -1 where nothing is watched.
int screen_watch_fd();
// What the watch's connection brought, read without waiting: a HEADS_ code,
// with the monitor's rectangle at the start and now.
int screen_watch_change(Head *shown, Head *now);
