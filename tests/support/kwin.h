// A private KDE Plasma compositor for tests: kwin_wayland with its X11
// backend, one output drawn in a window of a private Xvfb, with Xwayland.
// The window is the output's physical pixels, read from the Xvfb's root;
// XTEST keys sent to the Xvfb reach the focused client once the pointer
// is over the output. KDE's own settings come from a kwinrc of the run.
#pragma once
#include <string>
#include <vector>

#include "test_support.h"

constexpr int KWIN_OUTPUT_WIDTH = 1920;  // physical pixels of the output
constexpr int KWIN_OUTPUT_HEIGHT = 1080;

struct KwinDesktop {
    XvfbServer xvfb;
    Display *display = nullptr;  // a connection to the Xvfb: pixels and keys
    RunningProgram compositor;
    std::string runtime_dir;  // its own XDG_RUNTIME_DIR and settings, mode 0700
    std::string xwayland;     // Xwayland's DISPLAY, ":N"
    std::string xauthority;   // and the authority file that it asks for
    XvfbServer xwayland_server;  // its process and files, for the stop
};

// Starts the Xvfb and kwin on it at output scale `scale` ("1", "2",
// "1.5"). kwinrc is the text of KDE's settings file ("" for none).
bool start_kwin(KwinDesktop *desktop, const std::string &scale, const std::string &kwinrc);
// Ends kwin (SIGTERM, a bounded wait, SIGKILL) and the Xvfb, and removes
// the runtime folder.
void stop_kwin(KwinDesktop *desktop);
// WAYLAND_DISPLAY, Xwayland's DISPLAY and XAUTHORITY, XDG_RUNTIME_DIR,
// and no SDL_VIDEODRIVER.
std::vector<std::string> kwin_env(const KwinDesktop &desktop);
// The part of the Xvfb's root that the output shows: all of it.
WindowInfo kwin_output();
// Moves the pointer over the output, so that key presses reach its client.
bool point_at_kwin(const KwinDesktop &desktop);
