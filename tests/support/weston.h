// A private Wayland desktop for tests: weston's x11 backend inside a private
// Xvfb, with Xwayland, as the desktops of current distributions run. Each
// output is a window of the Xvfb, side by side on its root, so the root's
// pixels are the outputs' physical pixels and XTEST keys sent to the Xvfb
// reach the focused Wayland client once the pointer is over an output.
#pragma once
#include <string>
#include <vector>

#include "test_support.h"

constexpr int WESTON_OUTPUT_WIDTH = 1920;  // physical pixels of each output
constexpr int WESTON_OUTPUT_HEIGHT = 1080;

struct WestonDesktop {
    XvfbServer xvfb;
    Display *display = nullptr;  // a connection to the Xvfb: pixels and keys
    RunningProgram compositor;
    std::string runtime_dir;  // its own XDG_RUNTIME_DIR, mode 0700
    std::string xwayland;     // Xwayland's DISPLAY, ":N"
};

// Starts the Xvfb and weston on it with `outputs` outputs at output scale
// `scale` (1 or 2), and waits until clients can connect.
bool start_weston(WestonDesktop *desktop, int outputs, int scale);
// Ends weston (if it still runs) and the Xvfb, and removes the runtime folder.
void stop_weston(WestonDesktop *desktop);
// What a desktop session gives its programs: WAYLAND_DISPLAY and Xwayland's
// DISPLAY, its XDG_RUNTIME_DIR, and no SDL_VIDEODRIVER.
std::vector<std::string> weston_env(const WestonDesktop &desktop);
// The path of the compositor's socket, for a client that connects itself
// and hands the connection on (WAYLAND_SOCKET), as a launcher does.
std::string weston_socket_path(const WestonDesktop &desktop);
// The part of the Xvfb's root that output `index` shows.
WindowInfo weston_output(int index);
// Moves the pointer over the output, so that key presses reach its client.
bool point_at_output(const WestonDesktop &desktop, int index);
