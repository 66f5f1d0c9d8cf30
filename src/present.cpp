// The display path: SDL 1.2's own, or SDL 2's window surface on sdl12-compat.
#include "present.h"

#include <SDL.h>
#include <cstring>

#include "main.h"
#include "platform.h"
#include "sdl2.h"

// ---- SDL 2's window events ----
//
// SDL 2 draws a frame for the window as it stands when the frame comes:
// where the compositor then gives the window another buffer scale or size
// (its first configure on Wayland, at mixed output scales; a window moved
// to an output of another scale), the frame shown is the old one, cut or
// off its place, until the next. sdl12-compat passes none of these events on
// to a program whose window cannot be resized, so pixgrid watches SDL 2's
// events itself: where the renderer's output size changed, it draws the
// frame again, as after an expose; where the window is on another display,
// the scaling is judged again (PRESENT_DISPLAY_EVENT). Only a change of
// size redraws: SDL 2.26 at mixed scales tells of a full screen on another
// display after every frame, back and forth, and a redraw for each would
// never end.

constexpr Uint32 PRESENT_SDL2_WINDOWEVENT = 0x200;
constexpr Uint8 PRESENT_SDL2_SIZE_CHANGED = 6;
constexpr Uint8 PRESENT_SDL2_DISPLAY_CHANGED = 18;

struct Sdl2WindowEvent {
    Uint32 type;
    Uint32 timestamp;
    Uint32 window_id;
    Uint8 event;
};

struct WindowWatch {
    int output_w, output_h;  // the renderer's output when last looked
    bool judge_pending;      // a PRESENT_DISPLAY_EVENT is queued
};
static WindowWatch window_watch;

static void push_event(Uint8 type)
{
    SDL_Event event = {};
    event.type = type;
    SDL_PushEvent(&event);
}

// Called by SDL 2 as it queues each event, as sdl12-compat's own watch is:
// the SDL 1.2 event joins the queue that the loop reads.
static int window_changed(void *, void *event)
{
    const Sdl2WindowEvent *window = static_cast<const Sdl2WindowEvent *>(event);
    bool display = window->event == PRESENT_SDL2_DISPLAY_CHANGED;
    if (window->type != PRESENT_SDL2_WINDOWEVENT ||
        (window->event != PRESENT_SDL2_SIZE_CHANGED && !display))
        return 1;
    WindowWatch &watch = window_watch;
    int w = 0, h = 0;
    if (sdl2_renderer_output_size(&w, &h) && (w != watch.output_w || h != watch.output_h)) {
        watch.output_w = w;
        watch.output_h = h;
        push_event(SDL_VIDEOEXPOSE);
    }
    if (display && !watch.judge_pending) {
        watch.judge_pending = true;
        push_event(PRESENT_DISPLAY_EVENT);
    }
    return 1;
}

void present_display_taken()
{
    window_watch.judge_pending = false;
}

// SDL 2 numbers its Wayland displays as the compositor announces the
// outputs, as the Wayland probe (probe_compositor) does.
int sdl2_window_output(const Platform *platform)
{
    if (!platform->compat || platform->driver != DRIVER_WAYLAND)
        return -1;
    return sdl2_window_display();
}

static void watch_window_changes()
{
    window_watch = WindowWatch{};
    sdl2_renderer_output_size(&window_watch.output_w, &window_watch.output_h);
    sdl2_watch_events(window_changed);
}

// ---- the rule ----

static bool same_masks(const Uint32 *a, const Uint32 *b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

int present_path_for(const PresentFacts *facts)
{
    if (!facts->compat || !facts->x11 || !facts->symbols || !facts->software_renderer)
        return PRESENT_SDL12;
    if (facts->surface_bytes != 4 || facts->screen_bytes != 4 ||
        !same_masks(facts->surface_masks, facts->screen_masks))
        return PRESENT_SDL12;
    bool fits = facts->surface_w >= facts->screen_w && facts->surface_h >= facts->screen_h;
    bool same_size = facts->surface_w == facts->screen_w && facts->surface_h == facts->screen_h;
    if (facts->opening ? !same_size : !fits)
        return PRESENT_SDL12;
    return PRESENT_WINDOW_SURFACE;
}

// ---- the one display path of the process ----

struct Presenter {
    SDL_Surface *screen;             // SDL 1.2's, from SDL_SetVideoMode
    bool direct;                     // the window surface was chosen at the start
    Sdl2Functions sdl2;
    void *window;
    const Sdl2Surface *surface;      // the window surface the canvas is over
    void *surface_pixels;            // its pixels then (SDL 2 may reuse the record)
    int surface_w, surface_h, surface_pitch;
    SDL_Surface *canvas;             // an SDL 1.2 surface over the window surface's top left
    int path;                        // of the latest frame
    PresentFacts facts;              // what open_present found; the surface's part is refreshed
};

static Presenter presenter;

static bool software_renderer(const Sdl2Functions *sdl2, void *window)
{
    void *renderer = sdl2->get_renderer(window);
    Sdl2RendererInfo info = {};
    return renderer && sdl2->get_renderer_info(renderer, &info) == 0 && info.name &&
           !strcmp(info.name, "software");
}

static void note_surface(PresentFacts *facts, const Sdl2Surface *surface)
{
    facts->surface_w = surface ? surface->w : 0;
    facts->surface_h = surface ? surface->h : 0;
    facts->surface_bytes = surface && surface->format ? surface->format->bytes_per_pixel : 0;
    facts->surface_masks[0] = surface && surface->format ? surface->format->rmask : 0;
    facts->surface_masks[1] = surface && surface->format ? surface->format->gmask : 0;
    facts->surface_masks[2] = surface && surface->format ? surface->format->bmask : 0;
}

static PresentFacts screen_facts(SDL_Surface *screen, const Platform *platform)
{
    PresentFacts facts = {};
    facts.compat = platform->compat;
    facts.x11 = platform->driver == DRIVER_X11;
    facts.screen_w = screen->w;
    facts.screen_h = screen->h;
    facts.screen_bytes = screen->format->BytesPerPixel;
    facts.screen_masks[0] = screen->format->Rmask;
    facts.screen_masks[1] = screen->format->Gmask;
    facts.screen_masks[2] = screen->format->Bmask;
    return facts;
}

void open_present(SDL_Surface *screen, const Platform *platform)
{
    presenter = {};
    presenter.screen = screen;
    presenter.path = PRESENT_SDL12;
    PresentFacts facts = screen_facts(screen, platform);
    if (facts.compat)
        watch_window_changes();
    // Only on sdl12-compat: classic SDL has nothing of SDL 2 to look for.
    if (facts.compat && facts.x11 && find_sdl2(&presenter.sdl2)) {
        presenter.window = presenter.sdl2.get_window();
        facts.symbols = presenter.window != nullptr;
    }
    if (facts.symbols) {
        facts.software_renderer = software_renderer(&presenter.sdl2, presenter.window);
        if (facts.software_renderer)
            note_surface(&facts, presenter.sdl2.get_window_surface(presenter.window));
    }
    facts.opening = true;
    presenter.direct = present_path_for(&facts) == PRESENT_WINDOW_SURFACE;
    facts.opening = false;
    presenter.facts = facts;
}

// The canvas over this window surface, made anew where the surface, its
// pixels or its layout changed; false where it can't be made.
static bool canvas_over(const Sdl2Surface *surface)
{
    if (presenter.canvas && surface == presenter.surface &&
        surface->pixels == presenter.surface_pixels && surface->w == presenter.surface_w &&
        surface->h == presenter.surface_h && surface->pitch == presenter.surface_pitch)
        return true;
    if (presenter.canvas)
        SDL_FreeSurface(presenter.canvas);
    const PresentFacts &facts = presenter.facts;
    presenter.canvas = SDL_CreateRGBSurfaceFrom(surface->pixels, facts.screen_w, facts.screen_h,
                                                32, surface->pitch, facts.screen_masks[0],
                                                facts.screen_masks[1], facts.screen_masks[2], 0);
    presenter.surface = surface;
    presenter.surface_pixels = surface->pixels;
    presenter.surface_w = surface->w;
    presenter.surface_h = surface->h;
    presenter.surface_pitch = surface->pitch;
    return presenter.canvas != nullptr;
}

SDL_Surface *present_canvas()
{
    presenter.path = PRESENT_SDL12;
    if (!presenter.direct)
        return presenter.screen;
    const Sdl2Surface *surface = presenter.sdl2.get_window_surface(presenter.window);
    note_surface(&presenter.facts, surface);
    if (present_path_for(&presenter.facts) != PRESENT_WINDOW_SURFACE || !canvas_over(surface))
        return presenter.screen;  // SDL 1.2 shows this frame (scaled, where it must)
    presenter.path = PRESENT_WINDOW_SURFACE;
    return presenter.canvas;
}

void present_rect(SDL_Surface *surface, int x, int y, int w, int h)
{
    if (surface != presenter.canvas || presenter.path != PRESENT_WINDOW_SURFACE) {
        SDL_UpdateRect(surface, x, y, static_cast<Uint32>(w), static_cast<Uint32>(h));
        return;
    }
    Sdl2Rect rect = {x, y, w, h};
    if (presenter.sdl2.update_window_surface_rects(presenter.window, &rect, 1) < 0)
        report_fatal(2, "can't update the window: %s\n", SDL_GetError());
}
