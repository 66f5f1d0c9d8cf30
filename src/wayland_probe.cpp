// The compositor asked on a connection of pixgrid's own, before SDL's. The
// round trips, each of which brings what the one before asked for:
// 1. the globals: the compositor answers at all;
// 2. each output's current mode and scale, and its size in the compositor's
//    units (xdg-output), from which a fractional scale shows; the seat's
//    capabilities, where the keymap is asked about;
// 3. where the seat has a keyboard, its keymap, if the compositor sends one.
//
// The keymap: wlroots compositors (sway) keep the seat's keyboard capability
// after a virtual keyboard (an on-screen or remote-desktop one) has come and
// gone while another is still there, and then give a new client's keyboard
// no keymap, only the focus and the modifiers. SDL 2.26 makes its keyboard
// state from the keymap and hands the modifiers to it without a check: a
// null state, SIGSEGV in xkb_state_update_mask inside SDL_SetVideoMode, with
// nothing on standard error.
//
// libwayland reports events through tables of callbacks: those below are
// its records, each used once.
#include "wayland_probe.h"

#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

#include "answers.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

// What the listeners fill while the probe runs.
struct ProbeState {
    CompositorProbe *probe;
    bool ask_keymap;
    zxdg_output_manager_v1 *manager;
    wl_output *outputs[PLATFORM_MAX_OUTPUTS];
    zxdg_output_v1 *xdg_outputs[PLATFORM_MAX_OUTPUTS];
    wl_seat *seat;
    wl_keyboard *keyboard_proxy;
    bool keyboard;  // the seat says it has one
    bool keymap;    // the compositor sent one for it
};

// ---- the outputs ----

void output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t,
                     const char *, const char *, int32_t)
{
}

void output_mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    PlatformOutput *output = static_cast<PlatformOutput *>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output->width = width;
        output->height = height;
    }
}

void output_done(void *, wl_output *) {}

void output_scale(void *data, wl_output *, int32_t factor)
{
    static_cast<PlatformOutput *>(data)->scale = factor;
}

void output_text(void *, wl_output *, const char *) {}

const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_text, output_text};

void xdg_position(void *, zxdg_output_v1 *, int32_t, int32_t) {}

void xdg_logical_size(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    PlatformOutput *output = static_cast<PlatformOutput *>(data);
    output->logical_width = width;
    output->logical_height = height;
}

void xdg_done(void *, zxdg_output_v1 *) {}
void xdg_name(void *, zxdg_output_v1 *, const char *) {}
void xdg_description(void *, zxdg_output_v1 *, const char *) {}

const zxdg_output_v1_listener xdg_output_listener = {xdg_position, xdg_logical_size, xdg_done,
                                                     xdg_name, xdg_description};

// ---- the seat ----

void on_capabilities(void *data, wl_seat *, uint32_t capabilities)
{
    static_cast<ProbeState *>(data)->keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
}

void on_seat_name(void *, wl_seat *, const char *) {}

void on_keymap(void *data, wl_keyboard *, uint32_t, int32_t fd, uint32_t)
{
    static_cast<ProbeState *>(data)->keymap = true;
    close(fd);
}

void on_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void on_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
void on_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_repeat_info(void *, wl_keyboard *, int32_t, int32_t) {}

const wl_seat_listener seat_listener = {on_capabilities, on_seat_name};
const wl_keyboard_listener keyboard_listener = {on_keymap,    on_enter,     on_leave,
                                                on_key,       on_modifiers, on_repeat_info};

// ---- the globals ----

// wl_output 2 is the first with the scale; xdg-output 2 the first whose
// logical size does not wait for a done event of its own.
void global_added(void *data, wl_registry *registry, uint32_t name, const char *interface,
                  uint32_t version)
{
    ProbeState *state = static_cast<ProbeState *>(data);
    CompositorProbe *probe = state->probe;
    if (!strcmp(interface, wl_output_interface.name) && version >= 2 &&
        probe->output_count < PLATFORM_MAX_OUTPUTS) {
        int index = probe->output_count++;
        PlatformOutput *output = &probe->outputs[index];
        output->scale = 1;
        state->outputs[index] =
            static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(state->outputs[index], &output_listener, output);
    } else if (!strcmp(interface, zxdg_output_manager_v1_interface.name) && version >= 2) {
        state->manager = static_cast<zxdg_output_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
    } else if (state->ask_keymap && !state->seat && !strcmp(interface, wl_seat_interface.name)) {
        state->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(state->seat, &seat_listener, state);
    }
}

void global_removed(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registry_listener = {global_added, global_removed};

// What round trip 2 brings: the xdg-outputs asked for now.
void ask_output_sizes(ProbeState *state)
{
    for (int i = 0; state->manager && i < state->probe->output_count; i++) {
        state->xdg_outputs[i] =
            zxdg_output_manager_v1_get_xdg_output(state->manager, state->outputs[i]);
        zxdg_output_v1_add_listener(state->xdg_outputs[i], &xdg_output_listener,
                                    &state->probe->outputs[i]);
    }
}

// Disconnecting frees none of the proxies, and the queue must outlive them.
void destroy_proxies(ProbeState *state)
{
    for (int i = 0; i < state->probe->output_count; i++) {
        if (state->xdg_outputs[i])
            zxdg_output_v1_destroy(state->xdg_outputs[i]);
        wl_output_destroy(state->outputs[i]);
    }
    if (state->manager)
        zxdg_output_manager_v1_destroy(state->manager);
    if (state->keyboard_proxy)
        wl_keyboard_destroy(state->keyboard_proxy);
    if (state->seat)
        wl_seat_destroy(state->seat);
}

}  // namespace

CompositorProbe probe_compositor(bool ask_keymap, int limit_ms)
{
    CompositorProbe probe = {};
    probe.answer = ANSWER_CLOSED;
    long long deadline = answer_clock_ms() + limit_ms;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return probe;
    WaylandQueue queue;
    if (!open_wayland_queue(display, &queue)) {
        wl_display_disconnect(display);
        probe.answer = ANSWER_YES;  // no memory to ask with: nothing known against it
        return probe;
    }
    ProbeState state = {};
    state.probe = &probe;
    state.ask_keymap = ask_keymap;
    wl_registry *registry = wl_display_get_registry(queue.wrapper);
    wl_registry_add_listener(registry, &registry_listener, &state);
    probe.answer = wayland_roundtrip(&queue, deadline);
    if (probe.answer == ANSWER_YES) {
        ask_output_sizes(&state);
        probe.answer = wayland_roundtrip(&queue, deadline);
    }
    if (probe.answer == ANSWER_YES && state.keyboard) {
        state.keyboard_proxy = wl_seat_get_keyboard(state.seat);
        wl_keyboard_add_listener(state.keyboard_proxy, &keyboard_listener, &state);
        probe.answer = wayland_roundtrip(&queue, deadline);
    }
    destroy_proxies(&state);
    wl_registry_destroy(registry);
    close_wayland_queue(&queue);
    wl_display_disconnect(display);
    if (probe.answer != ANSWER_YES)
        probe.output_count = 0;
    probe.keymap_missing = probe.answer == ANSWER_YES && state.keyboard && !state.keymap;
    return probe;
}
