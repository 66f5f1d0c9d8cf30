// A QEMU guest booted to a text console, for running pixgrid where there is
// no desktop at all: Debian's kernel (its package unpacked into the build
// tree, never installed), an initramfs of busybox and the kernel's modules
// written here, the host's /usr read-only and the build tree over 9p. The
// test drives it by shell lines on the serial port, keys by QMP send-key,
// and reads the screen by QMP screendump.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "test_support.h"

// Under TCG on a loaded machine of two cores a boot takes tens of seconds
// and sdl12-compat's first frame (software OpenGL) several more.
constexpr int QEMU_BOOT_TIMEOUT_MS = 120000;
constexpr int QEMU_COMMAND_TIMEOUT_MS = 60000;
constexpr int QEMU_FRAME_TIMEOUT_MS = 180000;

// A kernel module loaded at boot with its parameters ("fbdev_emulation=0").
struct GuestModule {
    std::string name;
    std::string parameters;
};

struct GuestConfig {
    std::string name;                        // the case: names its folder in the build tree
    std::vector<std::string> display_args;   // QEMU's display device, e.g. {"-vga", "std"}
    std::vector<GuestModule> modules;        // the display's (with what every guest needs:
                                             // virtio, 9p, evdev), each after its dependencies
    std::string kernel_options = "";         // added to the kernel's command line ("video=...")
};

struct Guest {
    pid_t pid = -1;
    int serial_fd = -1;       // the guest's ttyS0: shell lines in, their output back
    int qmp_fd = -1;
    std::string folder;       // the case's folder, shared with the guest at the same path
    std::string qmp_folder;   // a short folder of its own in /tmp for the QMP socket, whose
                              // path must fit sockaddr_un however deep the build tree lies
    std::string serial_log;   // everything the serial port carried, for failure messages
    std::string pending;      // serial bytes read but not yet consumed
    std::string qmp_pending;  // the same for QMP
};

// Boots the guest and waits until its shell reads commands. On false,
// *error says why (the serial log included) and the guest is stopped.
bool boot_guest(Guest *guest, const GuestConfig &config, std::string *error);
// Runs one shell line in the guest's command shell and waits for it:
// its status, and what it wrote to the serial port in *output. -1 when no
// answer came in time.
int guest_run(Guest *guest, const std::string &line, std::string *output,
              int timeout_ms = QEMU_COMMAND_TIMEOUT_MS);
// Presses and releases one key by QEMU's key name ("c", "esc", "ret").
bool guest_send_key(Guest *guest, const std::string &qcode);
// The display's scanout as QEMU shows it.
bool guest_screendump(Guest *guest, Image *image);
// Reads the screen again and again until the predicate holds (true) or
// timeout_ms pass (false); *last holds the last picture read either way.
bool guest_wait_for_screen(Guest *guest, const std::function<bool(const Image &)> &predicate,
                           int timeout_ms, Image *last);
// Starts Xorg in the guest on display :0 with the modesetting driver on the
// guest's KMS device (/dev/dri/card0), as a desktop machine runs it, and
// waits until it takes clients. The guest's PS/2 keyboard is read by the
// evdev input driver; there is no mouse, so the pointer moves only as a
// client asks (xdotool in the guest), and with no window manager the keys
// go to the window under it. Its log is the case folder's xorg.log. False,
// with *error, where it did not start in time.
bool guest_start_xorg(Guest *guest, std::string *error);
// Ends QEMU, bounded: QMP quit, then SIGTERM, then SIGKILL, each with a limit.
void stop_guest(Guest *guest);
// The last part of the serial log, for assertion messages.
std::string guest_log_tail(const Guest &guest);

// A value for one of QEMU's "key=value,..." options: its commas doubled.
std::string qemu_option_value(const std::string &value);
// A string for a JSON text (QMP's), in its quotes.
std::string json_string(const std::string &text);
