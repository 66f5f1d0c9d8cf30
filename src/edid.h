// The monitor's own account of itself (its EDID: a base block of 128 bytes
// and extension blocks of 128 each), and where the platform hands it on:
// RandR's EDID output property on X11, the connector's edid file in sysfs on
// the console. pixgrid reads one thing from it: the preferred mode, which on
// an LCD is the panel's own size. Any other mode is scaled by the monitor.
//
// The parser and the choice of the monitor are pure functions, tested on
// fixed blobs and records; the readers at the bottom touch the X server and
// the file system.
#pragma once
#include <cstddef>

#include "heads.h"

struct Platform;

constexpr size_t EDID_BLOCK_SIZE = 128;
constexpr size_t EDID_MAX_SIZE = 256 * EDID_BLOCK_SIZE;  // the base block and 255 extensions

// What edid_preferred_mode found.
constexpr int EDID_PREFERRED = 0;     // the preferred mode is *width x *height
constexpr int EDID_NO_PREFERRED = 1;  // an intact base block, but no preferred timing
constexpr int EDID_BROKEN = 2;        // no intact base block: short, no header or a wrong checksum

// The preferred mode of the blob's intact blocks. The candidates are the
// first detailed timing of the base block and then of the CTA-861
// extensions (where the base block says it is preferred: always from EDID
// 1.4 on), and each DisplayID timing (type I, or type VII of DisplayID 2)
// marked preferred, which is where a monitor puts a timing that a detailed
// timing cannot hold (a pixel clock above 655.35 MHz, a side above 4095).
// Of several, the largest: the kernel marks them all preferred and lists
// the largest first, so that is the one the console and X start at.
//
// An extension block with a wrong checksum, or cut short where the base
// block announces more blocks than the blob holds, is left out, as the
// kernel leaves it out of what it hands on: the base block's own preferred
// timing still stands, and what a broken block says cannot be trusted.
// *width and *height are untouched unless EDID_PREFERRED.
int edid_preferred_mode(const unsigned char *data, size_t size, int *width, int *height);

// The monitor as the run sees it: the mode it is sent and its native mode,
// each 0 x 0 where unknown.
struct MonitorModes {
    int mode_width;
    int mode_height;
    int native_width;
    int native_height;
};

// Where the monitor's EDID comes from on this platform.
constexpr int EDID_FROM_NOWHERE = 0;  // Wayland (its compositor has it), Xwayland, others
constexpr int EDID_FROM_RANDR = 1;    // SDL's X11 driver on an X server of its own
constexpr int EDID_FROM_SYSFS = 2;    // the console: classic SDL's fbcon, SDL 2's KMS
int edid_source(const Platform *platform);

// One lit RandR output: its CRTC's corner on the X screen, the size of its
// current mode (unrotated, as the monitor is sent it), and its native mode.
struct X11Output {
    int x;
    int y;
    int mode_width;
    int mode_height;
    int native_width;   // 0 x 0 where it has no EDID with a preferred mode
    int native_height;
};

// The output that shows the picture, of outputs listed primary first (as
// SDL 2 numbers its displays): the one at the chosen head's corner where
// classic SDL puts a full screen on a head; else the one that number names
// (SDL_VIDEO_FULLSCREEN_DISPLAY under sdl12-compat; -1 for none), or the
// first where it names none; a window only where there is one output, since
// which monitor holds it is the window manager's. -1 for none.
int choose_x11_output(const X11Output *outputs, int count, const Head *head, int number,
                      bool fullscreen);

// The preferred mode of the monitors connected to the card's connectors in
// a sysfs class folder (/sys/class/drm: card0-HDMI-A-1/status, .../edid),
// where every one connected has an EDID with a preferred mode and all agree:
// the console shows the same mode on each, and which one a user looks at is
// not known. False otherwise.
bool read_sysfs_native_mode(const char *class_folder, const char *card, int *width, int *height);

// ---- the edges ----

// Before the mode is set: the mode the monitor is sent and its native mode
// where the platform tells them, from the X server or the kernel.
MonitorModes read_monitor_modes(const Platform *platform, bool fullscreen);
// Once the screen is open: the mode the monitor is sent now, which a mode
// switch on X11 changes; the native mode stays as read before.
void read_monitor_mode_again(const Platform *platform, bool fullscreen, MonitorModes *modes);
