// weston inside a private Xvfb (see weston.h).
#include "weston.h"

#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WESTON_POLL_MS = 20;
// One fixed name is enough, since the socket lies in each desktop's own runtime folder. The
// --socket option, the readiness check and the clients' WAYLAND_DISPLAY must all agree on it.
const char *const WESTON_SOCKET = "wayland-test";
const char *const WESTON_XWAYLAND_LINE = "xserver listening on display ";

std::string log_path(const WestonDesktop &desktop)
{
    return desktop.runtime_dir + "/weston.log";
}

// Xwayland's display, once weston has written it to its log; "" before.
std::string xwayland_display(const WestonDesktop &desktop)
{
    // The log is read afresh from its start on each call. While weston has not created it yet, the
    // first getline fails and the result is "".
    std::ifstream log(log_path(desktop));
    std::string line;
    while (std::getline(log, line)) {
        size_t at = line.find(WESTON_XWAYLAND_LINE);
        if (at != std::string::npos)
            return line.substr(at + strlen(WESTON_XWAYLAND_LINE));
    }
    return "";
}

bool socket_ready(const WestonDesktop &desktop)
{
    struct stat info {};
    std::string path = desktop.runtime_dir + "/" + WESTON_SOCKET;
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// With no window manager the x11 backend's windows all open at 0, 0.
bool place_outputs(WestonDesktop *desktop, int outputs)
{
    // Titles and positions both count from 0: screen0 goes to x = 0, screen1 to x = 1920, the
    // layout that weston_output computes.
    for (int index = 0; index < outputs; index++) {
        WindowInfo info;
        std::string title = "Weston Compositor - screen" + std::to_string(index);
        if (!find_window(desktop->display, title.c_str(), SUPPORT_TIMEOUT_MS, &info))
            return false;
        XMoveWindow(desktop->display, info.window, index * WESTON_OUTPUT_WIDTH, 0);
    }
    // XMoveWindow only queues its request, so without this a test could read the root's pixels
    // before the windows have moved.
    sync_display(desktop->display);
    return true;
}

bool wait_until_ready(WestonDesktop *desktop)
{
    // Counts only the sleeps: 20000 ms in steps of 20 gives at most 1000 rounds, and the time
    // spent in the checks comes on top.
    for (int waited = 0; waited < SUPPORT_TIMEOUT_MS * 2; waited += WESTON_POLL_MS) {
        // A weston that ended early fails the start at once instead of using up the whole wait.
        if (!program_running(desktop->compositor))
            return false;
        desktop->xwayland = xwayland_display(*desktop);
        if (!desktop->xwayland.empty() && socket_ready(*desktop))
            return true;
        usleep(WESTON_POLL_MS * 1000);
    }
    return false;
}

}  // namespace

// The physical layout does not depend on scale: at scale 2 weston is asked for 960 x 540 units,
// which again cover 1920 x 1080 pixels. On false nothing is undone here; what was started stays
// recorded in *desktop.
bool start_weston(WestonDesktop *desktop, int outputs, int scale)
{
    *desktop = WestonDesktop{};
    desktop->runtime_dir = scratch_folder("weston");
    if (desktop->runtime_dir.empty())
        return false;
    if (!start_xvfb(&desktop->xvfb, outputs * WESTON_OUTPUT_WIDTH, WESTON_OUTPUT_HEIGHT))
        return false;
    desktop->display = open_display(desktop->xvfb);
    if (!desktop->display)
        return false;
    // --width and --height are in the output's scaled units.
    std::vector<std::string> argv = {
        "/usr/bin/weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland",
        "--idle-time=0",
        "--width=" + std::to_string(WESTON_OUTPUT_WIDTH / scale),
        "--height=" + std::to_string(WESTON_OUTPUT_HEIGHT / scale),
        "--scale=" + std::to_string(scale),
        "--output-count=" + std::to_string(outputs),
        std::string("--socket=") + WESTON_SOCKET, "--log=" + log_path(*desktop)};
    // The two bare names remove variables inherited from the session that runs the tests.
    std::vector<std::string> env = {"DISPLAY=" + desktop->xvfb.display,
                                    "XDG_RUNTIME_DIR=" + desktop->runtime_dir, "WAYLAND_DISPLAY",
                                    "WAYLAND_SOCKET"};
    if (!start_program(&desktop->compositor, argv, env) || !wait_until_ready(desktop) ||
        !place_outputs(desktop, outputs)) {
        fprintf(stderr, "test support: weston did not start; its log:\n");
        // The log lies in the runtime folder, so it has to be printed before stop_weston removes
        // that.
        fprintf(stderr, "%s\n", read_text_file(log_path(*desktop)).c_str());
        return false;
    }
    return true;
}

// The order matters: weston is a client of the Xvfb and ends first, then the test's own connection
// closes, and only then does the server stop.
void stop_weston(WestonDesktop *desktop)
{
    // weston ends its Xwayland and shell clients on SIGTERM; its socket
    // lies in the runtime folder, which goes below.
    stop_program(&desktop->compositor, SIGTERM, SUPPORT_STOP_MS);
    if (desktop->display)
        close_display(desktop->display);
    stop_xvfb(&desktop->xvfb);
    remove_folder(desktop->runtime_dir);
    *desktop = WestonDesktop{};
}

std::vector<std::string> weston_env(const WestonDesktop &desktop)
{
    return session_env(WESTON_SOCKET, desktop.xwayland, "", desktop.runtime_dir);
}

std::string weston_socket_path(const WestonDesktop &desktop)
{
    return desktop.runtime_dir + "/" + WESTON_SOCKET;
}

// The window ids stay 0, so the result describes an area of the root and cannot take close
// requests.
WindowInfo weston_output(int index)
{
    WindowInfo info;
    info.x = index * WESTON_OUTPUT_WIDTH;
    info.width = WESTON_OUTPUT_WIDTH;
    info.height = WESTON_OUTPUT_HEIGHT;
    return info;
}

bool point_at_output(const WestonDesktop &desktop, int index)
{
    WindowInfo area = weston_output(index);
    // Aims at the output's centre in root coordinates: output 1 gives 1920 + 960 = 2880 and 540.
    bool moved = XTestFakeMotionEvent(desktop.display, DefaultScreen(desktop.display),
                                      area.x + area.width / 2, area.y + area.height / 2,
                                      CurrentTime);
    sync_display(desktop.display);
    return moved;
}
