// pixgrid's own short connection to the Wayland compositor, before SDL's:
// whether the compositor answers, what its outputs say of themselves, and
// whether the seat's keyboard gets a keymap (see wayland_probe.cpp). One
// connection, one registry, one deadline for all of it.
#pragma once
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
