// A private GNOME desktop for tests: gnome-shell --headless with one
// virtual monitor, under a D-Bus session of its own, with a private bus
// standing in for the system bus and its settings in a keyfile of the run.
// A small shell extension of the tests (written into the run's home) turns
// on the shell's unsafe mode, which screenshots over D-Bus need, keeps the
// overview and notification banners out of the picture, and makes one
// virtual keyboard before any program starts; keys are typed on it through
// the shell's Eval method.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

constexpr int GNOME_OUTPUT_WIDTH = 1920;  // physical pixels of the monitor
constexpr int GNOME_OUTPUT_HEIGHT = 1080;

struct GnomeDesktop {
    RunningProgram system_bus;
    RunningProgram session;   // dbus-run-session with gnome-shell in it
    std::string runtime_dir;  // XDG_RUNTIME_DIR, HOME and all files of the run, mode 0700
    std::string bus;          // DBUS_SESSION_BUS_ADDRESS
    std::string xwayland;     // Xwayland's DISPLAY, ":N"
    std::string xauthority;
    // mutter's Xwayland listens on two displays, :N for programs and :N+1
    // for its own services; when killed it leaves both displays' files.
    XvfbServer xwayland_servers[2];
};

// Starts the desktop at monitor scale `scale` ("1", "2", "1.5"; a
// fractional scale turns on mutter's scale-monitor-framebuffer feature).
bool start_gnome(GnomeDesktop *desktop, const std::string &scale);
// Ends the shell and both buses (SIGTERM, a bounded wait, SIGKILL),
// removes the files of a killed Xwayland and the runtime folder.
void stop_gnome(GnomeDesktop *desktop);
std::vector<std::string> gnome_env(const GnomeDesktop &desktop);
// The monitor's physical pixels, through org.gnome.Shell.Screenshot.
bool grab_gnome(const GnomeDesktop &desktop, Image *image);
bool wait_for_gnome(const GnomeDesktop &desktop,
                    const std::function<bool(const Image &)> &predicate, int timeout_ms,
                    Image *last);
// Presses and releases the key of each character (printable ASCII, whose
// X keysyms are their codes) on the extension's virtual keyboard.
bool gnome_type(const GnomeDesktop &desktop, const std::string &text);
