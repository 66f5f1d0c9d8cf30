// pixgrid's own short connection to the Wayland compositor, before SDL's:
// whether the compositor answers, what its outputs say of themselves, and
// whether the seat's keyboard gets a keymap (see wayland_probe.cpp). One
// connection, one registry, one deadline for all of it.
#pragma once
#include "heads.h"
#include "platform.h"

struct CompositorProbe {
    // ANSWER_CLOSED where no connection could be made; else the answer of
    // the first round trip that did not come back in time (ANSWER_SILENT) or
    // broke (ANSWER_CLOSED), and ANSWER_YES where every one came back.
    int answer;
    // The outputs, only where every round trip came back.
    int output_count;
    PlatformOutput outputs[PLATFORM_MAX_OUTPUTS];
    // Only where asked for: the seat has a keyboard, and the compositor sent
    // no keymap for it, on which SDL 2.26's Wayland driver crashes.
    bool keymap_missing;
};

// The compositor where libwayland looks (WAYLAND_DISPLAY, XDG_RUNTIME_DIR);
// never through WAYLAND_SOCKET, whose one connection is SDL's. Everything
// within limit_ms.
CompositorProbe probe_compositor(bool ask_keymap, int limit_ms);

// The full screen's output on SDL 2's Wayland driver, watched on a
// connection of pixgrid's own that stays open, as the X11 driver's monitors
// are (heads.h): another mode or turn, or the output's global gone, ends the
// run. The output is the one of this index, as SDL 2 numbers them in the
// order the compositor announces them, else the first; false (and no watch)
// where the compositor does not list its outputs within limit_ms.
bool watch_output(int index, int limit_ms);
// The watch's connection, to wait on; -1 where none.
int output_watch_fd();
// What the connection brought, read without waiting: a HEADS_ code, with
// the output's turned mode at the start and now.
int output_watch_change(Head *shown, Head *now);
