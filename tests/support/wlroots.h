// Private Wayland desktops on wlroots for tests: sway (a tiling desktop) and
// cage (a kiosk that shows one program full screen), each on wlroots'
// headless backend with its software renderer, with Xwayland. The screen
// is read back through the compositor's screen-capture protocol (grim),
// which gives an output's physical pixels.
//
// Both refuse to run as root, so they run under another user (nobody) with
// a runtime folder of their own; the tests, as root, may still use their
// sockets. Xwayland started by them refuses every client without an X
// authority file, even their own: inside a private mount namespace a
// wrapper that adds -ac stands over the installed Xwayland. The compositor
// has a network namespace and a /tmp of its own too, so that its Xwayland
// finds a free display however many X servers the machine runs; its X
// clients run in its network namespace (wlroots_argv), where Xwayland's
// abstract socket is.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

constexpr int SWAY_OUTPUT_WIDTH = 1920;  // physical pixels of each of sway's outputs
constexpr int SWAY_OUTPUT_HEIGHT = 1080;
// cage can't set a mode: its headless output keeps wlroots' own size.
constexpr int CAGE_OUTPUT_WIDTH = 1280;
constexpr int CAGE_OUTPUT_HEIGHT = 720;

struct WlrootsDesktop {
    RunningProgram compositor;
    RunningProgram keyboard;   // sway: the virtual keyboard held for the run
    std::string runtime_dir;   // its own XDG_RUNTIME_DIR, owned by its user
    std::string socket;        // WAYLAND_DISPLAY
    std::string ipc_socket;    // sway's SWAYSOCK; "" for cage
    std::string xwayland;      // Xwayland's DISPLAY, ":N", inside the compositor's namespaces
};

// Running a compositor as nobody, in namespaces of its own, takes root and
// a machine that allows the namespaces; elsewhere the sway and cage cases
// are skipped with the reason that this gives (nullptr: they can run).
const char *wlroots_unavailable();

// sway with `outputs` headless outputs of 1920 x 1080 physical pixels at
// output scale `scale` ("1", "2", "1.5"), side by side. With
// hold_keyboard, a virtual keyboard is on the seat before any program
// starts and stays to the end (see sway_type). Waits until clients and
// swaymsg can connect.
bool start_sway(WlrootsDesktop *desktop, int outputs, const std::string &scale,
                bool hold_keyboard = true);
// cage showing whatever program connects (it runs an idle child of its own).
bool start_cage(WlrootsDesktop *desktop);
// Ends the compositor, its Xwayland and the held keyboard (SIGTERM, a
// bounded wait, then SIGKILL), and removes the runtime folder and any X
// socket and lock file that a killed Xwayland left.
void stop_wlroots(WlrootsDesktop *desktop);

// What a desktop session gives its programs: WAYLAND_DISPLAY, Xwayland's
// DISPLAY, XDG_RUNTIME_DIR, and no SDL_VIDEODRIVER.
std::vector<std::string> wlroots_env(const WlrootsDesktop &desktop);
// The command run in the compositor's network namespace, where its
// Xwayland listens (Wayland clients may run there too): every program of
// the session starts through this.
std::vector<std::string> wlroots_argv(const WlrootsDesktop &desktop,
                                      const std::vector<std::string> &argv);
// Runs swaymsg with the words of one command; true when sway took it.
bool sway_command(const WlrootsDesktop &desktop, const std::vector<std::string> &words);
// sway's name for output `index`: HEADLESS-1, HEADLESS-2, ...
std::string sway_output_name(int index);

// The output's physical pixels ("" for cage's only output).
bool grab_output(const WlrootsDesktop &desktop, const std::string &output, Image *image);
// Grabs again and again until the predicate holds (true) or timeout_ms
// pass (false); *last holds the last picture either way.
bool wait_for_output(const WlrootsDesktop &desktop, const std::string &output,
                     const std::function<bool(const Image &)> &predicate, int timeout_ms,
                     Image *last);

// Types the text through a virtual keyboard (wtype) at the focused client.
// A keyboard that comes only for these keys would reach no client: it is
// gone before a client has asked for it. With the held keyboard the client
// has its keyboard already and gets the keys as they come.
bool sway_type(const WlrootsDesktop &desktop, const std::string &text);
// Sends one key by its X keysym name straight to the X window with this
// title on Xwayland (xdotool key --window, an event sent to the window).
// cage has no virtual keyboard and passes no XTEST keys on; this is the
// one way to type at a program there, and only through Xwayland.
bool xwayland_send_key(const WlrootsDesktop &desktop, const char *title, const char *key);
