// Fault injection for the tests, loaded into pixgrid with LD_PRELOAD.
//
// Each wrapper forwards to the SDL function that the preload hides (found
// with dlsym(RTLD_NEXT)) unless an environment variable asks it to fail.
// SDL_SetError is looked up the same way, so this library links no SDL of
// its own and works with whichever SDL the program loaded.
//
//   PIXGRID_FAULT_SET_VIDEO_MODE=SEL       SDL_SetVideoMode returns NULL
//   PIXGRID_FAULT_MUST_LOCK=1              the screen must be locked
//   PIXGRID_FAULT_LOCK_SURFACE=SEL         SDL_LockSurface of the screen returns -1
//                                          (implies PIXGRID_FAULT_MUST_LOCK)
//   PIXGRID_FAULT_FILL_RECT=AREAS          SDL_FillRect on the screen returns -1 for a
//                                          fill of the given rectangle: "all" or a
//                                          comma-separated list of X geometries,
//                                          "WxH" at any place or "WxH+X+Y" at that
//                                          place (a whole 620 x 460 screen is
//                                          "620x460+0+0", its row 32 "620x1+0+32")
//   PIXGRID_FAULT_CREATE_RGB_SURFACE=SEL   SDL_CreateRGBSurface returns NULL; SEL may
//                                          also name sizes, e.g. "230x30,600x470"
//   PIXGRID_FAULT_IMG_LOAD_RW=SEL          IMG_Load_RW returns NULL
//   PIXGRID_FAULT_LIST_MODES=LIST          SDL_ListModes answers "null", "any"
//                                          ((SDL_Rect **)-1), "empty" or e.g.
//                                          "1600x900,1280x1024"
//   PIXGRID_FAULT_SLOW_FRAMES=MS           every whole-screen update of the program
//                                          takes MS milliseconds longer
//   PIXGRID_FAULT_TRACE=PATH               appends one line per SDL_ListModes,
//                                          SDL_SetVideoMode, SDL_ShowCursor and
//                                          SDL_UpdateRect call of the program, one
//                                          per injected SDL_FillRect failure,
//                                          "SDL_Quit done" once SDL_Quit has
//                                          returned (SDL put back what it changed,
//                                          the monitor's mode among it), and
//                                          with each SDL_SetVideoMode, the
//                                          SDL_RENDER_DRIVER it meets ("renderer
//                                          asked for: NAME", "(none)" where unset)
//
// On sdl12-compat pixgrid may draw into SDL 2's window surface instead of
// the screen (src/present.h): the SDL 1.2 surface it makes over that
// surface's pixels counts as the screen too, and each rectangle of its
// SDL 2 window-surface updates is traced, counted and slowed as an
// SDL_UpdateRect of the screen would be ("SDL_UpdateRect X Y W H"): the
// same update of the same rectangle by another way. Where pixgrid takes a
// new window surface, "SDL_GetWindowSurface WxH" is traced once.
//
// SEL is "all" or a comma-separated list of 1-based call numbers; the calls
// are counted per function, and for the screen functions only calls on the
// screen surface count, so that "LOCK_SURFACE=1" hits the first frame's lock
// whatever the font code did before. Fills are chosen by what they cover,
// not by their number: how many fills a frame makes is the renderer's own
// business, the rectangle of a row or of the whole screen is not.
#include <SDL.h>
#include <SDL_image.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "caller.h"

namespace {

constexpr int FAULT_MAX_MODES = 64;

SDL_Surface *fault_screen;  // the last surface SDL_SetVideoMode returned
SDL_Surface *fault_canvas;  // the program's SDL 1.2 surface over SDL 2's window surface

// The surfaces that the program draws its frames into.
bool is_screen(const SDL_Surface *surface)
{
    return surface && (surface == fault_screen || surface == fault_canvas);
}

template <typename Function> Function next_function(const char *name)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "pixgrid_fault: no %s to wrap\n", name);
        abort();
    }
    return reinterpret_cast<Function>(symbol);
}

void set_error(const char *text)
{
    using SetError = void (*)(const char *, ...);
    static SetError real = next_function<SetError>("SDL_SetError");
    real("%s", text);
}

void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *format, ...)
{
    const char *path = getenv("PIXGRID_FAULT_TRACE");
    if (!path || !*path)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, strlen(line));
    (void)written;  // a lost trace line shows up as a test failure anyway
    close(fd);
}

// True when the variable `name` selects the call: "all", or an entry of its
// comma-separated list that is the call's number (from 1; 0 for calls that
// are not counted), the size of its area "WxH", or its size and place
// "WxH+X+Y". `area` may be null for a call that has none.
bool selected(const char *name, long call, const SDL_Rect *area = nullptr)
{
    const char *value = getenv(name);
    if (!value || !*value)
        return false;
    if (strcmp(value, "all") == 0)
        return true;
    const char *cursor = value;
    while (*cursor) {
        char *end = nullptr;
        long number = strtol(cursor, &end, 10);
        long height = *end == 'x' ? strtol(end + 1, &end, 10) : -1;
        long x = -1;
        long y = -1;
        if (height >= 0 && *end == '+') {
            x = strtol(end + 1, &end, 10);
            y = *end == '+' ? strtol(end + 1, &end, 10) : -1;
        }
        if (end == cursor || (*end != ',' && *end != '\0')) {
            fprintf(stderr, "pixgrid_fault: bad %s '%s'\n", name, value);
            abort();
        }
        bool by_number = height < 0 && number == call && call > 0;
        bool by_area = height >= 0 && area && number == area->w && height == area->h &&
                       (x < 0 || (x == area->x && y == area->y));
        if (by_number || by_area)
            return true;
        cursor = *end == ',' ? end + 1 : end;
    }
    return false;
}

bool flag_set(const char *name)
{
    const char *value = getenv(name);
    return value && *value && strcmp(value, "0") != 0;
}

// Parses "WxH,WxH" into rects; returns the count, or -1 for a malformed list.
int parse_modes(const char *text, SDL_Rect *rects)
{
    int count = 0;
    const char *cursor = text;
    while (*cursor && count < FAULT_MAX_MODES) {
        char *end = nullptr;
        long width = strtol(cursor, &end, 10);
        if (*end != 'x')
            return -1;
        long height = strtol(end + 1, &end, 10);
        rects[count].x = 0;
        rects[count].y = 0;
        rects[count].w = static_cast<Uint16>(width);
        rects[count].h = static_cast<Uint16>(height);
        count++;
        if (*end != ',' && *end != '\0')
            return -1;
        cursor = *end == ',' ? end + 1 : end;
    }
    return count;
}

SDL_Rect **fake_mode_list(const char *text)
{
    static SDL_Rect rects[FAULT_MAX_MODES];
    static SDL_Rect *list[FAULT_MAX_MODES + 1];
    if (strcmp(text, "null") == 0)
        return nullptr;
    if (strcmp(text, "any") == 0)
        return reinterpret_cast<SDL_Rect **>(-1);
    int count = strcmp(text, "empty") == 0 ? 0 : parse_modes(text, rects);
    if (count < 0) {
        fprintf(stderr, "pixgrid_fault: bad PIXGRID_FAULT_LIST_MODES '%s'\n", text);
        abort();
    }
    for (int i = 0; i < count; i++)
        list[i] = &rects[i];
    list[count] = nullptr;
    return list;
}

// A whole-screen update of the program's: slowed where the test asks,
// before it reaches the display.
void slow_frame(bool whole_screen)
{
    const char *value = getenv("PIXGRID_FAULT_SLOW_FRAMES");
    long ms = value ? strtol(value, nullptr, 10) : 0;
    if (whole_screen && ms > 0)
        usleep(static_cast<useconds_t>(ms) * 1000);
}

// After an update has reached the display: the trace line, and the frame
// counter (tests/support/counter_preload.cpp, when it is preloaded too)
// told of a complete frame.
void frame_updated(const SDL_Surface *screen, long x, long y, long w, long h)
{
    using FrameShown = void (*)();
    static FrameShown frame_shown =
        reinterpret_cast<FrameShown>(dlsym(RTLD_DEFAULT, "pixgrid_counter_frame_shown"));
    trace("SDL_UpdateRect %ld %ld %ld %ld\n", x, y, w, h);
    if (x == 0 && y == 0 && w == screen->w && h == screen->h && frame_shown)
        frame_shown();
}

bool whole(const SDL_Surface *screen, long x, long y, long w, long h)
{
    return screen && x == 0 && y == 0 && w == screen->w && h == screen->h;
}

// sdl12-compat loads SDL 2 into a scope of its own; pixgrid finds these
// wrappers first (src/sdl2.cpp), and they call the SDL 2 that is loaded.
template <typename Function> Function sdl2_function(const char *name)
{
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void *symbol = library ? dlsym(library, name) : nullptr;
    if (!symbol) {
        fprintf(stderr, "pixgrid_fault: no SDL 2 %s to wrap\n", name);
        abort();
    }
    return reinterpret_cast<Function>(symbol);
}

struct Sdl2Rect {
    int x, y, w, h;
};

struct Sdl2SurfaceHead {  // the start of SDL 2's public SDL_Surface
    Uint32 flags;
    void *format;
    int w, h;
};

}  // namespace

extern "C" {

SDL_Rect **SDL_ListModes(SDL_PixelFormat *format, Uint32 flags)
{
    using ListModes = SDL_Rect **(*)(SDL_PixelFormat *, Uint32);
    static ListModes real = next_function<ListModes>("SDL_ListModes");
    if (called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real)))
        return real(format, flags);
    trace("SDL_ListModes format=%s flags=0x%08x\n", format ? "set" : "null", flags);
    const char *fake = getenv("PIXGRID_FAULT_LIST_MODES");
    if (fake)
        return fake_mode_list(fake);
    return real(format, flags);
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    using SetVideoMode = SDL_Surface *(*)(int, int, int, Uint32);
    static SetVideoMode real = next_function<SetVideoMode>("SDL_SetVideoMode");
    static long calls;
    trace("SDL_SetVideoMode %d %d %d 0x%08x\n", width, height, bpp, flags);
    // What SDL 2 under sdl12-compat reads when it makes the window's renderer.
    const char *renderer = getenv("SDL_RENDER_DRIVER");
    trace("renderer asked for: %s\n", renderer ? renderer : "(none)");
    if (selected("PIXGRID_FAULT_SET_VIDEO_MODE", ++calls)) {
        set_error("injected SDL_SetVideoMode failure");
        trace("SDL_SetVideoMode -> null\n");
        return nullptr;
    }
    SDL_Surface *screen = real(width, height, bpp, flags);
    // Asking for SDL_ASYNCBLIT only sticks on classic SDL's X11 driver;
    // setting the flag afterwards makes SDL_MUSTLOCK hold on every build and
    // driver, and SDL's lock treats the screen as an ordinary lockable one.
    bool must_lock = flag_set("PIXGRID_FAULT_MUST_LOCK") || getenv("PIXGRID_FAULT_LOCK_SURFACE");
    if (screen && must_lock)
        screen->flags |= SDL_ASYNCBLIT;
    fault_screen = screen;
    if (screen)
        trace("SDL_SetVideoMode -> %dx%d pitch=%d mustlock=%d\n", screen->w, screen->h,
              screen->pitch, SDL_MUSTLOCK(screen) ? 1 : 0);
    else
        trace("SDL_SetVideoMode -> null\n");
    return screen;
}

int SDL_ShowCursor(int toggle)
{
    using ShowCursor = int (*)(int);
    static ShowCursor real = next_function<ShowCursor>("SDL_ShowCursor");
    if (!called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real)))
        trace("SDL_ShowCursor %d\n", toggle);
    return real(toggle);
}

void SDL_Quit()
{
    using Quit = void (*)();
    static Quit real = next_function<Quit>("SDL_Quit");
    real();
    trace("SDL_Quit done\n");
}

// The one wrapper of SDL_UpdateRect.
void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    using UpdateRect = void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32);
    static UpdateRect real = next_function<UpdateRect>("SDL_UpdateRect");
    if (called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real))) {
        real(screen, x, y, w, h);
        return;
    }
    slow_frame(whole(screen, x, y, w, h));
    real(screen, x, y, w, h);
    frame_updated(screen, x, y, w, h);
}

void *SDL_GetWindowSurface(void *window)
{
    using GetWindowSurface = void *(*)(void *);
    static GetWindowSurface real = sdl2_function<GetWindowSurface>("SDL_GetWindowSurface");
    static void *last;
    static int last_w, last_h;
    void *surface = real(window);
    const Sdl2SurfaceHead *head = static_cast<const Sdl2SurfaceHead *>(surface);
    if (head && (surface != last || head->w != last_w || head->h != last_h)) {
        trace("SDL_GetWindowSurface %dx%d\n", head->w, head->h);
        last = surface;
        last_w = head->w;
        last_h = head->h;
    }
    return surface;
}

int SDL_UpdateWindowSurfaceRects(void *window, const Sdl2Rect *rects, int count)
{
    using UpdateRects = int (*)(void *, const Sdl2Rect *, int);
    static UpdateRects real = sdl2_function<UpdateRects>("SDL_UpdateWindowSurfaceRects");
    bool frame = count == 1 && whole(fault_screen, rects[0].x, rects[0].y, rects[0].w, rects[0].h);
    slow_frame(frame);
    int result = real(window, rects, count);
    for (int i = 0; i < count && fault_screen; i++)
        frame_updated(fault_screen, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    return result;
}

SDL_Surface *SDL_CreateRGBSurfaceFrom(void *pixels, int width, int height, int depth, int pitch,
                                      Uint32 rmask, Uint32 gmask, Uint32 bmask, Uint32 amask)
{
    using CreateFrom = SDL_Surface *(*)(void *, int, int, int, int, Uint32, Uint32, Uint32, Uint32);
    static CreateFrom real = next_function<CreateFrom>("SDL_CreateRGBSurfaceFrom");
    SDL_Surface *surface = real(pixels, width, height, depth, pitch, rmask, gmask, bmask, amask);
    bool program = !called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real));
    if (surface && program && fault_screen && width == fault_screen->w &&
        height == fault_screen->h) {
        fault_canvas = surface;
        bool must_lock = flag_set("PIXGRID_FAULT_MUST_LOCK") || getenv("PIXGRID_FAULT_LOCK_SURFACE");
        if (must_lock)
            surface->flags |= SDL_ASYNCBLIT;  // as for the screen (SDL_SetVideoMode)
    }
    return surface;
}

int SDL_LockSurface(SDL_Surface *surface)
{
    using LockSurface = int (*)(SDL_Surface *);
    static LockSurface real = next_function<LockSurface>("SDL_LockSurface");
    static long calls;
    if (is_screen(surface) &&
        !called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real)) &&
        selected("PIXGRID_FAULT_LOCK_SURFACE", ++calls)) {
        set_error("injected SDL_LockSurface failure");
        return -1;
    }
    return real(surface);
}

int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color)
{
    using FillRect = int (*)(SDL_Surface *, SDL_Rect *, Uint32);
    static FillRect real = next_function<FillRect>("SDL_FillRect");
    if (!is_screen(dst) ||
        called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real)))
        return real(dst, dstrect, color);
    // A null rectangle is the whole surface.
    SDL_Rect whole = {0, 0, static_cast<Uint16>(dst->w), static_cast<Uint16>(dst->h)};
    SDL_Rect area = dstrect ? *dstrect : whole;
    if (selected("PIXGRID_FAULT_FILL_RECT", 0, &area)) {
        trace("SDL_FillRect %d %d %u %u -> injected failure\n", area.x, area.y, area.w, area.h);
        set_error("injected SDL_FillRect failure");
        return -1;
    }
    return real(dst, dstrect, color);
}

SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 rmask,
                                  Uint32 gmask, Uint32 bmask, Uint32 amask)
{
    using CreateRGBSurface =
        SDL_Surface *(*)(Uint32, int, int, int, Uint32, Uint32, Uint32, Uint32);
    static CreateRGBSurface real = next_function<CreateRGBSurface>("SDL_CreateRGBSurface");
    static long calls;
    if (!called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real))) {
        SDL_Rect size = {0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
        if (selected("PIXGRID_FAULT_CREATE_RGB_SURFACE", ++calls, &size)) {
            set_error("injected SDL_CreateRGBSurface failure");
            return nullptr;
        }
    }
    return real(flags, width, height, depth, rmask, gmask, bmask, amask);
}

SDL_Surface *IMG_Load_RW(SDL_RWops *src, int freesrc)
{
    using LoadRW = SDL_Surface *(*)(SDL_RWops *, int);
    static LoadRW real = next_function<LoadRW>("IMG_Load_RW");
    static long calls;
    if (!called_from_within(__builtin_return_address(0), reinterpret_cast<void *>(real)) &&
        selected("PIXGRID_FAULT_IMG_LOAD_RW", ++calls)) {
        if (freesrc && src)
            SDL_RWclose(src);  // a macro over the stream's own close function
        set_error("injected IMG_Load_RW failure");
        return nullptr;
    }
    return real(src, freesrc);
}

}  // extern "C"
