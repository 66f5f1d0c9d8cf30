// A short Wayland connection of pixgrid's own before SDL's, to learn one
// thing about the seat's keyboard: whether the compositor sends its keymap.
//
// wlroots compositors (sway) keep the seat's keyboard capability after a
// virtual keyboard (an on-screen or remote-desktop one) has come and gone
// while another is still there, and then give a new client's keyboard no
// keymap, only the focus and the modifiers. SDL 2.26 makes its keyboard
// state from the keymap and hands the modifiers to it without a check: a
// null state, SIGSEGV in xkb_state_update_mask inside SDL_SetVideoMode,
// with nothing on standard error.
//
// libwayland reports events through tables of callbacks: those below are
// its records, each used once. A keymap, when there is one, comes in the
// round trip after the keyboard is asked for.
#include "wayland_seat.h"

#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

namespace {

struct SeatState {
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    wl_keyboard *keyboard_proxy = nullptr;
    bool keyboard = false;  // the seat says it has one
    bool keymap = false;    // the compositor sent one for it
};

void on_global(void *data, wl_registry *registry, uint32_t name, const char *interface,
               uint32_t)
{
    auto *state = static_cast<SeatState *>(data);
    if (!state->seat && !strcmp(interface, wl_seat_interface.name))
        state->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void on_global_remove(void *, wl_registry *, uint32_t) {}

void on_capabilities(void *data, wl_seat *, uint32_t capabilities)
{
    static_cast<SeatState *>(data)->keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
}

void on_seat_name(void *, wl_seat *, const char *) {}

void on_keymap(void *data, wl_keyboard *, uint32_t, int32_t fd, uint32_t)
{
    static_cast<SeatState *>(data)->keymap = true;
    close(fd);
}

void on_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void on_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
void on_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_repeat_info(void *, wl_keyboard *, int32_t, int32_t) {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};
const wl_seat_listener seat_listener = {on_capabilities, on_seat_name};
const wl_keyboard_listener keyboard_listener = {on_keymap,    on_enter,     on_leave,
                                                on_key,       on_modifiers, on_repeat_info};

// The state once the seat's capabilities, and any keymap, have come.
SeatState read_seat(wl_display *display)
{
    SeatState state;
    state.registry = wl_display_get_registry(display);
    wl_registry_add_listener(state.registry, &registry_listener, &state);
    if (wl_display_roundtrip(display) < 0 || !state.seat)
        return state;
    wl_seat_add_listener(state.seat, &seat_listener, &state);
    if (wl_display_roundtrip(display) < 0 || !state.keyboard)
        return state;
    state.keyboard_proxy = wl_seat_get_keyboard(state.seat);
    wl_keyboard_add_listener(state.keyboard_proxy, &keyboard_listener, &state);
    wl_display_roundtrip(display);
    return state;
}

}  // namespace

bool wayland_keyboard_lacks_keymap()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    SeatState state = read_seat(display);
    if (state.keyboard_proxy)
        wl_keyboard_destroy(state.keyboard_proxy);
    if (state.seat)
        wl_seat_destroy(state.seat);
    wl_registry_destroy(state.registry);
    wl_display_disconnect(display);
    return state.keyboard && !state.keymap;
}
