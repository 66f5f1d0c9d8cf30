// One record for every private desktop that the tests start, and the same
// verbs for each kind: start it, the environment and command its programs
// get, an output's physical pixels, keys typed at the program, stop it. The kind
// is looked at here and nowhere in the tests; what only one kind has (sway's
// IPC, weston's socket path, Xorg's outputs) stays in its own header and
// record, reached through the member of that kind.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "gnome.h"
#include "kwin.h"
#include "test_support.h"
#include "weston.h"
#include "wlroots.h"
#include "xorg.h"

constexpr int DESKTOP_NONE = 0;
constexpr int DESKTOP_XVFB = 1;    // a bare Xvfb: one screen, no window manager
constexpr int DESKTOP_XORG = 2;    // Xorg with the dummy driver: outputs lit with xrandr
constexpr int DESKTOP_WESTON = 3;  // weston's x11 backend inside an Xvfb (weston.h)
constexpr int DESKTOP_SWAY = 4;    // on wlroots' headless backend (wlroots.h)
constexpr int DESKTOP_CAGE = 5;
constexpr int DESKTOP_KWIN = 6;    // kwin_wayland inside an Xvfb (kwin.h)
constexpr int DESKTOP_GNOME = 7;   // gnome-shell --headless (gnome.h)

struct DesktopPlan {
    int kind = DESKTOP_NONE;
    int outputs = 1;          // side by side: weston and sway; one for the others
    std::string scale = "1";  // the outputs' scale: "1", "2" or "1.5" (weston: whole only)
    std::string settings = "";  // kwin: the text of its kwinrc
    // sway: every output turned this way ("90", "270") once it runs, rather
    // than the rig's 180; a quarter turn stands it 1080 x 1920.
    std::string transform = "";
    int width = 0;            // a bare Xvfb's screen; the other kinds have sizes of their own
    int height = 0;
};

struct Desktop {
    DesktopPlan plan;            // as started
    XvfbServer xvfb;             // DESKTOP_XVFB
    XorgServer xorg;             // DESKTOP_XORG
    Display *display = nullptr;  // the tests' connection to a bare Xvfb or Xorg
    WestonDesktop weston;
    WlrootsDesktop wlroots;      // sway and cage
    KwinDesktop kwin;
    GnomeDesktop gnome;
};

// "" when this machine can start a desktop of the kind, else why not (for
// GTEST_SKIP): sway and cage run as another user, Xorg as root.
std::string desktop_unavailable(int kind);
// Starts the desktop and waits until programs can connect; false when it
// did not start (stop_desktop still ends what did).
bool start_desktop(Desktop *desktop, const DesktopPlan &plan);
// Ends all that start_desktop started, within bounded waits, and removes
// its files; safe on a record that never started.
void stop_desktop(Desktop *desktop);

// What a session of the desktop gives its programs: its DISPLAY, and for
// the compositors WAYLAND_DISPLAY, Xwayland's DISPLAY and XDG_RUNTIME_DIR;
// never SDL_VIDEODRIVER.
std::vector<std::string> desktop_env(const Desktop &desktop);
// The command that starts a program of the session: inside the
// compositor's namespaces on sway and cage (wlroots_argv), as it is on the
// others.
std::vector<std::string> desktop_argv(const Desktop &desktop, const std::vector<std::string> &argv);

// Where output `index` is on the X screen that shows it, or just its size
// where the compositor's own capture reads it; its physical pixels.
WindowInfo desktop_output(const Desktop &desktop, int index);
// Output `index`'s physical pixels, read back as the kind allows; false
// when the grab failed or came in another size.
bool grab_screen(const Desktop &desktop, int index, Image *image);
// Grabs again and again until a grab of the output's physical size meets
// the predicate (true) or timeout_ms pass (false); *last holds the last
// grab either way. A grab of another size (in the compositor's units, say)
// would make a 1:1 check mean nothing: it never counts.
bool wait_for_screen(const Desktop &desktop, int index,
                     const std::function<bool(const Image &)> &predicate, int timeout_ms,
                     Image *last);

// Types the text at pixgrid: at the focused client, through whatever this
// kind passes keys on (XTEST with the pointer over the first output, a
// virtual keyboard, or, on cage, events sent to pixgrid's X window).
bool desktop_keys(const Desktop &desktop, const std::string &text);
