// Start-up: SDL, the panels, the command line, the video mode; then the test.
#include "main.h"

#include <SDL.h>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "edid.h"
#include "ending.h"
#include "heads.h"
#include "panels.h"
#include "platform.h"
#include "present.h"
#include "scaling.h"
#include "test_loop.h"
#include "window_icon.h"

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

static void print_fatal(const char *format, va_list args)
{
    fputs("fatal error: ", stderr);
    vfprintf(stderr, format, args);
}

void report_fatal(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_fatal(format, args);
    va_end(args);
    if (status == 1)
        print_usage(stderr);
    exit(status);
}

void report_fatal_now(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_fatal(format, args);
    va_end(args);
    _exit(2);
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

bool fixed_mode_size(int current_width, int current_height, int *width, int *height)
{
    if ((*width >= 0 && *width != current_width) || (*height >= 0 && *height != current_height))
        return false;
    *width = current_width;
    *height = current_height;
    return true;
}

static bool size_in_range(int size)
{
    return size >= 1 && size <= MAIN_MAX_SIZE;
}

static bool usable_list(SDL_Rect **modes)
{
    return modes && modes != reinterpret_cast<SDL_Rect **>(-1);
}

// The desktop's size in pixels before the mode is set (on sdl12-compat SDL's
// current size becomes the mode's), for the scaling note; 0 x 0 where
// pixgrid can't know it.
static void desktop_size(const Platform *platform, SDL_Rect **modes, ScreenChoice *choice)
{
    int source = desktop_size_source(platform);
    int width = -1;
    int height = -1;
    if (source == DESKTOP_SIZE_CURRENT) {
        choice->desktop_width = platform->desktop_width;
        choice->desktop_height = platform->desktop_height;
    } else if (source == DESKTOP_SIZE_LARGEST_MODE && usable_list(modes) &&
               pick_video_mode(modes, &width, &height, nullptr)) {
        choice->desktop_width = width;
        choice->desktop_height = height;
    }
}

// The size to look for first when -x and -y are not given, if any.
// sdl12-compat never changes the monitor's mode: a full-screen size other
// than the desktop's is scaled to it, so it gets the desktop's own size.
// Classic SDL with several monitors gets the chosen one's.
static bool own_full_screen_size(const ScreenRequest *request, const Platform *platform,
                                 int *width, int *height)
{
    const Head *head = full_screen_head(platform);
    if (head && request->width < 0 && request->height < 0) {
        *width = head->width;
        *height = head->height;
        return true;
    }
    if (!wants_desktop_size(platform, request->width, request->height))
        return false;
    *width = platform->desktop_width;
    *height = platform->desktop_height;
    return true;
}

// Classic SDL on the framebuffer console sets the size it is asked for but
// leaves the signal at the console's mode, with the picture in a corner:
// at the bench that looks like a monitor fault, so another size is refused.
// Elsewhere the own size where SDL lists it, so that it shows 1:1; else the
// mode rule.
static int choose_full_screen_size(const ScreenRequest *request, const Platform *platform,
                                   SDL_Rect **modes, ScreenChoice *choice)
{
    if (mode_is_fixed(platform))
        return fixed_mode_size(platform->desktop_width, platform->desktop_height, &choice->width,
                               &choice->height)
                   ? SCREEN_OK
                   : SCREEN_FIXED_MODE;
    if (!modes)
        return SCREEN_NO_MODES;
    if (!usable_list(modes))
        return SCREEN_ANY_MODE;
    int width, height;
    if (own_full_screen_size(request, platform, &width, &height) &&
        pick_video_mode(modes, &width, &height, nullptr)) {
        choice->width = width;
        choice->height = height;
        return SCREEN_OK;
    }
    return pick_video_mode(modes, &choice->width, &choice->height, nullptr) ? SCREEN_OK
                                                                            : SCREEN_NO_MATCH;
}

ScreenChoice choose_screen(const ScreenRequest *request, const Platform *platform,
                           SDL_Rect **modes)
{
    ScreenChoice choice = {SCREEN_OK, request->fullscreen, request->width, request->height, 0, 0, 0};
    if (request->fullscreen) {
        desktop_size(platform, modes, &choice);
        choice.refusal = choose_full_screen_size(request, platform, modes, &choice);
    } else {
        choice.window_scale = window_scale_divisor(platform, request->width, request->height);
    }
    if (choice.refusal == SCREEN_OK && (!size_in_range(choice.width) || !size_in_range(choice.height)))
        choice.refusal = SCREEN_OUT_OF_RANGE;
    return choice;
}

// Reads one argument (and the value of -x or -y); returns the index of the
// last argument it consumed. --help, -? and --list-modes end the process.
static int read_option(int argc, char **argv, int i, ScreenRequest *request)
{
    const char *arg = argv[i];
    if (!strcmp(arg, "--help") || !strcmp(arg, "-?")) {
        print_usage(stderr);
        print_command_keys(stderr);
        exit(0);
    }
    if (!strcmp(arg, "--list-modes")) {
        fputs("SDL video modes:\n", stderr);
        choose_video_mode(&request->width, &request->height, stderr);
        exit(0);
    }
    if (!strcmp(arg, "--window") || !strcmp(arg, "-w")) {
        request->fullscreen = false;
        if (request->width < 0)
            request->width = MAIN_WINDOW_WIDTH;
        if (request->height < 0)
            request->height = MAIN_WINDOW_HEIGHT;
        return i;
    }
    if (!strcmp(arg, "-x") || !strcmp(arg, "-y")) {
        if (i + 1 >= argc)
            report_fatal(1, "%s option must be followed by resolution\n", arg);
        int *size = arg[1] == 'x' ? &request->width : &request->height;
        *size = parse_resolution(argv[i + 1]);
        return i + 1;
    }
    report_fatal(1, "unrecognized option '%s'\n", arg);
}

// With a head named, classic SDL lists only the head's size and the whole
// screen, and switches no mode. So for -x and -y pixgrid picks by the same
// rule among the chosen monitor's own modes that fit in it, switches the
// monitor itself and starts SDL's video again, which then reads the head at
// its new size. The exit handler puts the mode back.
static void switch_chosen_head(const ScreenRequest *request, const Head *head)
{
    if (!head || (request->width < 0 && request->height < 0))
        return;
    SDL_Rect sizes[HEADS_MODES_MAX];
    SDL_Rect *list[HEADS_MODES_MAX + 1];
    int count = head_mode_sizes(getenv("DISPLAY"), *head, sizes, HEADS_MODES_MAX);
    for (int i = 0; i < count; i++)
        list[i] = &sizes[i];
    list[count] = nullptr;
    int width = request->width;
    int height = request->height;
    if (!pick_video_mode(list, &width, &height, nullptr) ||
        (width == head->width && height == head->height) ||
        !switch_head_mode(getenv("DISPLAY"), *head, width, height))
        return;  // SDL's own list decides, and may refuse the size
    atexit(restore_head_mode);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0)
        report_fatal(2, "SDL initialization error %s\n", SDL_GetError());
    SDL_EnableUNICODE(1);
    set_window_icon();  // the new video's window has none yet
}

// SDL 1.2 keeps pitch in 16 bits and rectangle coordinates in signed 16 bits:
// beyond MAIN_MAX_SIZE a 32-bit screen can neither be addressed nor drawn.
// A window's size is the user's doing (status 1); a mode's is SDL's.
[[noreturn]] static void refuse_screen(const ScreenChoice *choice)
{
    switch (choice->refusal) {
    case SCREEN_FIXED_MODE:
        report_fatal(2, "the framebuffer console stays at its mode of %d x %d; run without "
                        "-x and -y (the kernel's video= option sets the console's mode)\n",
                     choice->desktop_width, choice->desktop_height);
    case SCREEN_NO_MODES:
        report_fatal(2, "no SDL display modes available\n");
    case SCREEN_ANY_MODE:
        report_fatal(2, "all SDL resolutions available (on hardware?)\n");
    case SCREEN_NO_MATCH:
        report_fatal(2, "no matching SDL video modes found\n");
    default:
        report_fatal(choice->fullscreen ? 2 : 1, "%s %d x %d out of range (1 to %d)\n",
                     choice->fullscreen ? "video mode" : "window size", choice->width,
                     choice->height, MAIN_MAX_SIZE);
    }
}

// Where classic SDL switches the one monitor's mode (X11, full screen, a
// size other than the desktop's): the user's screen size is put back at the
// end, also if another program resized the screen meanwhile. Registered
// after SDL's shut-down, so it runs before it, on its own connection.
static void keep_screen_size(const ScreenChoice *choice, const Platform *platform)
{
    if (!choice->fullscreen || platform->compat || platform->driver != DRIVER_X11 ||
        full_screen_head(platform) ||
        (choice->width == platform->desktop_width && choice->height == platform->desktop_height))
        return;
    if (save_screen_size(getenv("DISPLAY")))
        atexit(restore_screen_size);
}

// Acts on choose_screen's choice. The head's mode is switched first, since
// SDL lists the modes of the head at its new size only once its video has
// started again.
static SDL_Surface *open_screen(const ScreenRequest *request, const Platform *platform,
                                ShownScreen *shown)
{
    wait_for_free_pointer(platform, request->fullscreen);
    MonitorModes monitor = read_monitor_modes(platform, request->fullscreen);
    if (request->fullscreen)
        switch_chosen_head(request, full_screen_head(platform));
    SDL_Rect **modes = request->fullscreen ? SDL_ListModes(nullptr, MAIN_FULLSCREEN_FLAGS) : nullptr;
    ScreenChoice choice = choose_screen(request, platform, modes);
    if (choice.refusal != SCREEN_OK)
        refuse_screen(&choice);
    set_window_scaling(choice.window_scale);
    keep_screen_size(&choice, platform);
    SDL_Surface *screen = SDL_SetVideoMode(choice.width, choice.height, MAIN_DEPTH,
                                           choice.fullscreen ? MAIN_FULLSCREEN_FLAGS : 0);
    if (!screen)
        report_fatal(2, "can't set video mode: %s\n", SDL_GetError());
    if (!size_in_range(screen->w) || !size_in_range(screen->h) ||
        screen->pitch < screen->w * screen->format->BytesPerPixel)
        report_fatal(2, "video mode %d x %d out of range (1 to %d)\n", screen->w, screen->h,
                     MAIN_MAX_SIZE);
    if (choice.fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        watch_full_screen(platform);
    } else {
        watch_window_place(platform);
    }
    *shown = ShownScreen{choice.fullscreen, screen->w, screen->h, choice.desktop_width,
                         choice.desktop_height};
    read_monitor_mode_again(platform, choice.fullscreen, &monitor);
    shown->monitor = monitor;
    shown->placed = read_x_window_middle(platform, &shown->middle_x, &shown->middle_y);
    shown->output = sdl2_window_output(platform);
    return screen;
}

// A descriptor from 0 to 2 that the caller left closed would go to the
// first file that pixgrid or a library opens: standard error would then be
// the X connection, and every message a write into the X protocol stream.
// Each closed one is opened on /dev/null first, in order, since open takes
// the lowest free number; without /dev/null it stays closed.
static void open_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

// A run holds about ten descriptors (X11: two connections and SDL's own;
// SDL 2 more for Wayland, D-Bus and its GPU probes). A soft limit below what
// pixgrid wants is raised as far as the hard limit lets it; below what it
// needs, SDL would fail at random places, its message naming no cause.
constexpr rlim_t MAIN_DESCRIPTORS_WANTED = 64;
constexpr rlim_t MAIN_DESCRIPTORS_NEEDED = 16;

static void ensure_descriptors()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= MAIN_DESCRIPTORS_WANTED)
        return;
    rlim_t most = limit.rlim_max == RLIM_INFINITY ? MAIN_DESCRIPTORS_WANTED : limit.rlim_max;
    rlimit raised = {most < MAIN_DESCRIPTORS_WANTED ? most : MAIN_DESCRIPTORS_WANTED,
                     limit.rlim_max};
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0)
        limit = raised;
    if (limit.rlim_cur >= MAIN_DESCRIPTORS_NEEDED)
        return;
    const char *display = getenv("DISPLAY");
    bool named = display && *display;
    report_fatal(2, "only %lu file descriptors may be open (ulimit -n); pixgrid needs %lu to "
                    "reach the display%s%s\n",
                 static_cast<unsigned long>(limit.rlim_cur),
                 static_cast<unsigned long>(MAIN_DESCRIPTORS_NEEDED), named ? " at DISPLAY=" : "",
                 named ? display : "");
}

void run_pixgrid(int argc, char **argv)
{
    ScreenRequest request = {-1, -1, true};
    open_standard_descriptors();
    program_name = argv[0];
    ensure_descriptors();
    ignore_broken_pipes();
    end_start_on_signals();
    Platform platform = read_platform();
    prepare_sdl(&platform);
    hand_signals_to_sdl();
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        report_no_display(&platform, SDL_GetError());
    end_sdl_at_exit(&platform);
    check_video_driver(&platform);
    watch_signals();
    SDL_EnableUNICODE(1);
    hint_panel = build_text_panel(hint_lines, 230, 30);
    help_panel = build_text_panel(help_lines, 600, 470);
    for (int i = 1; i < argc; i++)
        i = read_option(argc, argv, i, &request);
    set_window_icon();  // before the mode: classic SDL takes it only then
    ShownScreen shown;
    SDL_Surface *screen = open_screen(&request, &platform, &shown);
    watch_display(&platform);  // after SDL has set up its own handlers
    SDL_WM_SetCaption("pixgrid", "pixgrid");
    report_scaling(stderr, &platform, &shown);
    run_test_loop(screen, &platform);
}
