// Start-up: SDL, the panels, the command line, the video mode; then the test.
#include "main.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "panels.h"
#include "test_loop.h"
#include "wayland_seat.h"

constexpr int MAIN_WINDOW_WIDTH = 620;
constexpr int MAIN_WINDOW_HEIGHT = 460;
constexpr int MAIN_DEPTH = 32;
constexpr Uint32 MAIN_FULLSCREEN_FLAGS = SDL_FULLSCREEN | SDL_HWSURFACE;

const char *program_name;

static const char *const usage_options[] = {
    "    --help         show usage and command keys\n",
    "    --window       display in a window rather than full screen\n",
    "    -x <count>     use a video mode with the specified horizontal resolution\n",
    "    -y <count>     use a video mode with the specified vertical resolution\n",
    "    --list-modes   list available video modes (including resolution)\n",
    nullptr,
};

void print_usage(FILE *stream)
{
    fprintf(stream, "pixgrid %s, Copyright (C) 2026 the pixgrid developers\n", PIXGRID_VERSION);
    fprintf(stream, "%s\n", PIXGRID_HOME_PAGE);
    fprintf(stream, "usage:  %s [options]\n", program_name);
    fputs("options:\n", stream);
    for (const char *const *line = usage_options; *line; line++)
        fputs(*line, stream);
}

void print_command_keys(FILE *stream)
{
    fputc('\n', stream);
    for (const char *const *line = help_lines; *line; line++)
        fprintf(stream, "%s\n", *line);
}

void report_fatal(int status, const char *format, ...)
{
    va_list args;
    fputs("fatal error: ", stderr);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    if (status == 1)
        print_usage(stderr);
    exit(status);
}

int parse_resolution(const char *text)
{
    long value = strtol(text, nullptr, 10);  // atoi's syntax; overflow gives LONG_MIN/MAX
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

static bool mode_matches(const SDL_Rect *mode, int width, int height)
{
    return (width < 0 || width == mode->w) && (height < 0 || height == mode->h);
}

bool pick_video_mode(SDL_Rect **modes, int *width, int *height, FILE *list_stream)
{
    int best_w = -1, best_h = -1;  // every mode is at least 0, so -1 means none yet
    for (int i = 0; modes[i]; i++) {
        const SDL_Rect *mode = modes[i];
        if (!mode_matches(mode, *width, *height))
            continue;
        if (list_stream)
            fprintf(list_stream, "  mode %d: %d x %d\n", i, mode->w, mode->h);
        if (mode->w >= best_w && mode->h >= best_h) {
            best_w = mode->w;
            best_h = mode->h;
        }
    }
    if (best_w < 0)
        return false;
    *width = best_w;
    *height = best_h;
    return true;
}

// SDL's full-screen list, ending the process where SDL has none to give.
static SDL_Rect **full_screen_modes()
{
    SDL_Rect **modes = SDL_ListModes(nullptr, MAIN_FULLSCREEN_FLAGS);
    if (!modes)
        report_fatal(2, "no SDL display modes available\n");
    if (modes == reinterpret_cast<SDL_Rect **>(-1))
        report_fatal(2, "all SDL resolutions available (on hardware?)\n");
    return modes;
}

void choose_video_mode(int *width, int *height, FILE *list_stream)
{
    if (!pick_video_mode(full_screen_modes(), width, height, list_stream))
        report_fatal(2, "no matching SDL video modes found\n");
}

constexpr Uint8 MAIN_COMPAT_FIRST_PATCH = 50;  // the compatibility layer's numbering starts here

bool sdl_version_is_compat(const SDL_version *version)
{
    return version->major == 1 && version->minor == 2 && version->patch >= MAIN_COMPAT_FIRST_PATCH;
}

bool linked_sdl_is_compat()
{
    return sdl_version_is_compat(SDL_Linked_Version());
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

// SDL 2 takes a list and uses the first driver that starts. Xwayland at an
// output scale above 1 has a screen smaller than the output, which the
// compositor scales up and smooths; the Wayland driver draws the output's
// own pixels. Classic SDL has no Wayland driver and would fail on the name.
const char *preferred_video_driver(bool compat, bool user_chose_driver, bool compositor)
{
    return compat && !user_chose_driver && compositor ? "wayland,x11" : nullptr;
}

// With a seat keyboard that has no keymap SDL 2's Wayland driver crashes
// (see wayland_seat.cpp); through Xwayland the same run works, scaled
// where the output's scale is above 1, but shown.
const char *keyboard_safe_driver(const char *driver, bool keymap_missing)
{
    return driver && keymap_missing ? "x11" : driver;
}

// The drivers whose current video size, before a mode is set, is the
// desktop's in the screen's own pixels. SDL 2's Wayland driver reports the
// output's size in its scaled units there, but lists only the output's
// current mode in pixels and smaller modes it scales: the largest is right.
static const char *const desktop_size_drivers[] = {"x11", nullptr};

bool wants_desktop_size(bool compat, const char *driver, int width, int height)
{
    if (!compat || width >= 0 || height >= 0 || !driver)
        return false;
    for (const char *const *name = desktop_size_drivers; *name; name++)
        if (!strcmp(driver, *name))
            return true;
    return false;
}

#ifndef PIXGRID_NO_MAIN

struct StartSettings {
    int requested_width;
    int requested_height;
    bool fullscreen;
};

static bool size_in_range(int size)
{
    return size >= 1 && size <= MAIN_MAX_SIZE;
}

// Reads one argument (and the value of -x or -y); returns the index of the
// last argument it consumed. --help, -? and --list-modes end the process.
static int read_option(int argc, char **argv, int i, StartSettings *settings)
{
    const char *arg = argv[i];
    if (!strcmp(arg, "--help") || !strcmp(arg, "-?")) {
        print_usage(stderr);
        print_command_keys(stderr);
        exit(0);
    }
    if (!strcmp(arg, "--list-modes")) {
        fputs("SDL video modes:\n", stderr);
        choose_video_mode(&settings->requested_width, &settings->requested_height, stderr);
        exit(0);
    }
    if (!strcmp(arg, "--window") || !strcmp(arg, "-w")) {
        settings->fullscreen = false;
        if (settings->requested_width < 0)
            settings->requested_width = MAIN_WINDOW_WIDTH;
        if (settings->requested_height < 0)
            settings->requested_height = MAIN_WINDOW_HEIGHT;
        return i;
    }
    if (!strcmp(arg, "-x") || !strcmp(arg, "-y")) {
        if (i + 1 >= argc)
            report_fatal(1, "%s option must be followed by resolution\n", arg);
        int *size = arg[1] == 'x' ? &settings->requested_width : &settings->requested_height;
        *size = parse_resolution(argv[i + 1]);
        return i + 1;
    }
    report_fatal(1, "unrecognized option '%s'\n", arg);
}

// sdl12-compat never changes the monitor's mode: a full-screen size other
// than the desktop's is scaled to it. Without -x and -y it gets the
// desktop's own size, if that is in the list, so that it shows 1:1.
static void choose_full_screen_mode(StartSettings *settings)
{
    char driver[32];
    if (SDL_VideoDriverName(driver, sizeof driver) &&
        wants_desktop_size(linked_sdl_is_compat(), driver, settings->requested_width,
                           settings->requested_height)) {
        const SDL_VideoInfo *info = SDL_GetVideoInfo();
        int width = info->current_w;
        int height = info->current_h;
        if (pick_video_mode(full_screen_modes(), &width, &height, nullptr)) {
            settings->requested_width = width;
            settings->requested_height = height;
            return;
        }
    }
    choose_video_mode(&settings->requested_width, &settings->requested_height, nullptr);
}

// SDL 1.2 keeps pitch in 16 bits and rectangle coordinates in signed 16 bits:
// beyond MAIN_MAX_SIZE a 32-bit screen can neither be addressed nor drawn.
static SDL_Surface *open_screen(StartSettings *settings)
{
    Uint32 flags = 0;
    if (settings->fullscreen) {
        choose_full_screen_mode(settings);
        flags = MAIN_FULLSCREEN_FLAGS;
    }
    // A window's size is the user's doing (status 1); a mode's is SDL's.
    if (!size_in_range(settings->requested_width) || !size_in_range(settings->requested_height))
        report_fatal(settings->fullscreen ? 2 : 1, "%s %d x %d out of range (1 to %d)\n",
                     settings->fullscreen ? "video mode" : "window size",
                     settings->requested_width, settings->requested_height, MAIN_MAX_SIZE);
    SDL_Surface *screen = SDL_SetVideoMode(settings->requested_width, settings->requested_height,
                                           MAIN_DEPTH, flags);
    if (!screen)
        report_fatal(2, "can't set video mode: %s\n", SDL_GetError());
    if (!size_in_range(screen->w) || !size_in_range(screen->h) ||
        screen->pitch < screen->w * screen->format->BytesPerPixel)
        report_fatal(2, "video mode %d x %d out of range (1 to %d)\n", screen->w, screen->h,
                     MAIN_MAX_SIZE);
    if (settings->fullscreen)
        SDL_ShowCursor(SDL_DISABLE);
    return screen;
}

// Whether SDL_VIDEODRIVER came from the user rather than from pixgrid.
static bool user_chose_driver;

// Without a display, classic SDL falls back to drawing in the terminal as
// text art, which writes to standard output and can show no exact pixel,
// and SDL 2 under sdl12-compat to its off-screen driver, whose window no
// one sees and no key reaches, so pixgrid would wait for ever. Such a
// driver is used only when the user names it; otherwise the text art is
// kept silent (its null output) and either is refused once SDL has picked it.
static void prepare_sdl_environment()
{
    user_chose_driver = getenv("SDL_VIDEODRIVER") != nullptr;
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);  // keep 1-pixel lines sharp when scaled
    if (!user_chose_driver)
        setenv("CACA_DRIVER", "null", 0);
}

// SDL 2.26's Wayland window without libdecor goes wrong on two desktops:
// it gives a window that can't be resized no fixed size (no equal minimum
// and maximum), so a tiling compositor such as sway stretches the frame
// over a whole tile; and where the compositor answers its request for
// server-side decorations with client-side ones (cage does), it takes the
// window's role away to start again through libdecor and never shows it.
// Through libdecor from the start both are right: libdecor fixes the size
// of a window that can't be resized before it is first shown. It leaves
// the decorations to the compositor where the compositor draws them; the
// user's own setting is kept.
static void prefer_wayland()
{
    bool compat = linked_sdl_is_compat();
    bool compositor = compositor_present(getenv("WAYLAND_DISPLAY"), getenv("XDG_RUNTIME_DIR"));
    const char *driver = preferred_video_driver(compat, user_chose_driver, compositor);
    if (driver)
        driver = keyboard_safe_driver(driver, wayland_keyboard_lacks_keymap());
    if (driver)
        setenv("SDL_VIDEODRIVER", driver, 1);
    if (compat)
        setenv("SDL_VIDEO_WAYLAND_PREFER_LIBDECOR", "1", 0);
}

// sdl12-compat shows every frame through an SDL 2 renderer, by default its
// OpenGL one. Without a GPU that OpenGL is Mesa's software rasteriser, which
// at 4K spends tens of ms a frame (more on few cores) on what is only a
// copy. SDL 2's own software renderer drawing straight into the window's
// shared-memory image is then the cheapest exact path. Both settings are
// needed: the software renderer alone draws into a window surface that SDL
// itself backs with an OpenGL texture, unless framebuffer acceleration is
// off. Where a GPU device node exists the OpenGL renderer may be real
// hardware, which needs fewer copies, so SDL's choice stands there. A
// user's own setting of either variable is kept.
static bool gpu_device_present()
{
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidiactl", F_OK) == 0;
}

static void choose_compat_display_path()
{
    if (!linked_sdl_is_compat() || gpu_device_present())
        return;
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}

struct FallbackDriver {
    const char *name;  // as SDL_VideoDriverName gives it
    const char *kind;  // for the message
};

static const FallbackDriver fallback_drivers[] = {
    {"caca", "text-mode"},
    {"aalib", "text-mode"},
    {"offscreen", "off-screen"},
};

static void refuse_fallback_driver()
{
    char name[32];
    if (user_chose_driver || !SDL_VideoDriverName(name, sizeof name))
        return;
    for (const FallbackDriver &driver : fallback_drivers)
        if (!strcmp(name, driver.name))
            report_fatal(2, "SDL initialization error no graphical display found (SDL chose the "
                            "%s driver '%s')\n", driver.kind, driver.name);
}

// When the X server goes away, Xlib's own handler calls exit, and the exit
// handler's SDL_Quit then waits for ever on the dead connection (SDL 2 under
// sdl12-compat spins there). Nothing can be shown or restored any more, so
// end at once, without the exit handlers.
static int lost_display(Display *)
{
    fputs("fatal error: lost the connection to the X server\n", stderr);
    _exit(2);
}

// The same for an X request that failed, which Xlib's own handler reports
// with exit(1): its exit handler's SDL_Quit then waits for ever, here on the
// connection that the error handler still holds (seen when a compositor
// ends under a program on its Xwayland). Set before SDL_Init, so that SDL's
// own handlers, which let some errors pass, hand the others on to it. Only
// on sdl12-compat, which never changes the mode: classic SDL's exit
// handler must restore the mode it switched.
static int failed_request(Display *display, XErrorEvent *error)
{
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "fatal error: X server error: %s\n", text);
    _exit(2);
}

int main(int argc, char **argv)
{
    StartSettings settings = {-1, -1, true};
    program_name = argv[0];
    prepare_sdl_environment();
    prefer_wayland();
    if (linked_sdl_is_compat())
        XSetErrorHandler(failed_request);
    choose_compat_display_path();
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        report_fatal(2, "SDL initialization error %s\n", SDL_GetError());
    atexit(SDL_Quit);
    refuse_fallback_driver();
    SDL_EnableUNICODE(1);
    hint_panel = build_text_panel(hint_lines, 230, 30);
    help_panel = build_text_panel(help_lines, 600, 470);
    for (int i = 1; i < argc; i++)
        i = read_option(argc, argv, i, &settings);
    SDL_Surface *screen = open_screen(&settings);
    XSetIOErrorHandler(lost_display);  // after SDL has set up its own
    SDL_WM_SetCaption("pixgrid", "pixgrid");
    run_test_loop(screen);
}

#endif
