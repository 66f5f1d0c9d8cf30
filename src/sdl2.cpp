// SDL 2's functions, found by name at run time.
#include "sdl2.h"

#include <dlfcn.h>

constexpr const char *SDL2_LIBRARY = "libSDL2-2.0.so.0";

// The start of SDL 2's SDL_SysWMinfo: its version, the kind of window
// system, and a union of 64 bytes whose Wayland member begins with the
// wl_display. Asked as version 2.0.6, the first to fill the Wayland member.
struct Sdl2WindowInfo {
    Uint8 major, minor, patch;
    int subsystem;
    union {
        wl_display *display;
        Uint8 padding[64];
    } info;
};
constexpr int SDL2_SYSWM_WAYLAND = 6;

// The library is only looked at, never loaded: closing it drops the count
// that RTLD_NOLOAD added, and sdl12-compat keeps it loaded while SDL is up.
template <typename Function> static void find_function(const char *name, Function *function)
{
    void *symbol = dlsym(RTLD_DEFAULT, name);
    if (!symbol) {
        void *library = dlopen(SDL2_LIBRARY, RTLD_LAZY | RTLD_NOLOAD);
        if (library) {
            symbol = dlsym(library, name);
            dlclose(library);
        }
    }
    *function = reinterpret_cast<Function>(symbol);
}

bool find_sdl2(Sdl2Functions *functions)
{
    find_function("SDL12COMPAT_GetWindow", &functions->get_window);
    find_function("SDL_GetWindowSurface", &functions->get_window_surface);
    find_function("SDL_UpdateWindowSurfaceRects", &functions->update_window_surface_rects);
    find_function("SDL_GetRenderer", &functions->get_renderer);
    find_function("SDL_GetRendererInfo", &functions->get_renderer_info);
    return functions->get_window && functions->get_window_surface &&
           functions->update_window_surface_rects && functions->get_renderer &&
           functions->get_renderer_info;
}

wl_display *sdl2_wayland_display()
{
    void *(*get_window)() = nullptr;
    int (*get_info)(void *, Sdl2WindowInfo *) = nullptr;
    find_function("SDL12COMPAT_GetWindow", &get_window);
    find_function("SDL_GetWindowWMInfo", &get_info);
    void *window = get_window && get_info ? get_window() : nullptr;
    Sdl2WindowInfo info = {2, 0, 6, 0, {}};
    bool known = window && get_info(window, &info) && info.subsystem == SDL2_SYSWM_WAYLAND;
    return known ? info.info.display : nullptr;
}
