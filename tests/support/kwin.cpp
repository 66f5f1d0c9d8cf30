// kwin_wayland inside a private Xvfb (see kwin.h).
#include "kwin.h"

#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs kwin_wayland as a client of a private Xvfb, so that its output is a picture on an X screen
// the tests can reach. start_kwin prepares the folder and the binary, starts Xvfb, connects to it
// and then starts the compositor, whose session child reports Xwayland's address in a file. Two X
// displays are in play: the outer Xvfb, for the compositor and for pointer input, and the inner
// Xwayland, which kwin_env gives to programs. stop_kwin takes it all down in reverse.
constexpr int KWIN_POLL_MS = 20;
const char *const KWIN_SOCKET = "wayland-kwin";

bool write_text(const std::string &path, const std::string &text)
{
    // Makes no folders: the parent must exist already, so start_kwin creates config first.
    std::ofstream file(path);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// The installed kwin_wayland carries a file capability (to raise its
// scheduling limits), which this machine's containers refuse to exec; a
// plain copy, without it, runs the same.
bool copy_kwin(const KwinDesktop &desktop, std::string *path)
{
    *path = desktop.runtime_dir + "/kwin_wayland";
    std::error_code error;
    std::filesystem::copy_file("/usr/bin/kwin_wayland", *path, error);
    return !error && chmod(path->c_str(), 0755) == 0;
}

// Xwayland's DISPLAY and XAUTHORITY, as kwin's session child wrote them.
bool read_session(KwinDesktop *desktop)
{
    std::ifstream file(desktop->runtime_dir + "/session");
    std::string display;
    std::string xauthority;
    if (!(file >> display >> xauthority) || display.rfind(':', 0) != 0)
        return false;
    desktop->xwayland = display;
    desktop->xauthority = xauthority == "-" ? "" : xauthority;
    return true;
}

// Waits for up to twice the usual timeout, but gives up at once if the compositor dies.
bool wait_until_ready(KwinDesktop *desktop)
{
    for (long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS * 2; monotonic_ms() < deadline;) {
        if (!program_running(desktop->compositor))
            return false;
        struct stat info {};
        std::string socket = desktop->runtime_dir + "/" + KWIN_SOCKET;
        // Both are needed: the session file shows that Xwayland has a display, the socket that
        // Wayland clients can find the compositor.
        if (read_session(desktop) && stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return true;
        usleep(KWIN_POLL_MS * 1000);
    }
    return false;
}

}  // namespace

bool start_kwin(KwinDesktop *desktop, const std::string &scale, const std::string &kwinrc)
{
    *desktop = KwinDesktop{};
    desktop->runtime_dir = scratch_folder("kwin");
    if (desktop->runtime_dir.empty())
        return false;
    std::string config = desktop->runtime_dir + "/config";
    std::string kwin;
    if (mkdir(config.c_str(), 0700) != 0 || !write_text(config + "/kwinrc", kwinrc) ||
        !copy_kwin(*desktop, &kwin))
        return false;
    // Must be up before the compositor, which gets this display on its command line.
    if (!start_xvfb(&desktop->xvfb, KWIN_OUTPUT_WIDTH, KWIN_OUTPUT_HEIGHT))
        return false;
    desktop->display = open_display(desktop->xvfb);
    if (!desktop->display)
        return false;
    // --width and --height are in the output's scaled units.
    double factor = std::stod(scale);
    // The size is divided by the scale and cut to a whole number: 1000 pixels at 1.5 would be
    // asked for as 666. The session child writes "-" where XAUTHORITY is unset or empty, so that
    // read_session always finds two words. Then it sleeps, because --exit-with-session ends kwin
    // when the child ends; that limits a run to an hour.
    std::vector<std::string> argv = {
        kwin, "--x11-display", desktop->xvfb.display, "--socket", KWIN_SOCKET, "--xwayland",
        "--width", std::to_string(static_cast<int>(KWIN_OUTPUT_WIDTH / factor)),
        "--height", std::to_string(static_cast<int>(KWIN_OUTPUT_HEIGHT / factor)),
        "--scale", scale, "--exit-with-session",
        "/bin/sh -c 'echo \"$DISPLAY ${XAUTHORITY:--}\" > \"$XDG_RUNTIME_DIR/session\"; "
        "exec sleep 3600'"};
    // DISPLAY is the outer Xvfb here, not the Xwayland that programs under test get.
    std::vector<std::string> env = {"DISPLAY=" + desktop->xvfb.display,
                                    "XDG_RUNTIME_DIR=" + desktop->runtime_dir,
                                    "XDG_CONFIG_HOME=" + config,
                                    "HOME=" + desktop->runtime_dir,
                                    "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS",
                                    "LD_LIBRARY_PATH", "LD_PRELOAD"};
    if (start_program(&desktop->compositor, argv, env) && wait_until_ready(desktop)) {
        // Recorded while the server runs, for stop_kwin to clean up after it.
        desktop->xwayland_server = running_x_server(atoi(desktop->xwayland.c_str() + 1));
        return true;
    }
    ProgramResult result = kill_program(&desktop->compositor);
    fprintf(stderr, "test support: kwin_wayland did not start (%s)\n", describe(result).c_str());
    return false;
}

void stop_kwin(KwinDesktop *desktop)
{
    // It ends its Xwayland and session; whatever is left goes with SIGKILL.
    stop_program(&desktop->compositor, SIGTERM, SUPPORT_STOP_MS);
    // Our connection is closed before Xvfb stops, since Xlib by default exits the process when it
    // finds its server gone.
    reap_x_server(desktop->xwayland_server);
    if (desktop->display)
        close_display(desktop->display);
    stop_xvfb(&desktop->xvfb);
    remove_folder(desktop->runtime_dir);
    *desktop = KwinDesktop{};
}

std::vector<std::string> kwin_env(const KwinDesktop &desktop)
{
    return session_env(KWIN_SOCKET, desktop.xwayland, desktop.xauthority, desktop.runtime_dir);
}

WindowInfo kwin_output()
{
    // Only the size is set; other fields stay as WindowInfo starts them.
    WindowInfo info;
    info.width = KWIN_OUTPUT_WIDTH;
    info.height = KWIN_OUTPUT_HEIGHT;
    return info;
}

bool point_at_kwin(const KwinDesktop &desktop)
{
    // Sent to the outer X server, so kwin sees it as movement of the real pointer. The sync makes
    // sure that the request has left Xlib's buffer.
    bool moved = XTestFakeMotionEvent(desktop.display, DefaultScreen(desktop.display),
                                      KWIN_OUTPUT_WIDTH / 2, KWIN_OUTPUT_HEIGHT / 2, CurrentTime);
    sync_display(desktop.display);
    return moved;
}
