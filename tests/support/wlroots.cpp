// sway and cage on wlroots' headless backend (see wlroots.h).
#include "wlroots.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WLROOTS_POLL_MS = 20;
constexpr uid_t WLROOTS_USER = 65534;  // nobody: the compositors refuse root
const char *const WLROOTS_HOLD_MS = "3600000";  // the held keyboard's sleep, longer than any run

// Writes a file for the compositor's user to read or run.
bool write_file(const std::string &path, const std::string &text, mode_t mode)
{
    std::ofstream file(path);
    file << text;
    file.close();
    return file && chmod(path.c_str(), mode) == 0 && chown(path.c_str(), WLROOTS_USER, WLROOTS_USER) == 0;
}

bool make_runtime_dir(WlrootsDesktop *desktop)
{
    desktop->runtime_dir = scratch_folder("wlroots");
    return !desktop->runtime_dir.empty() &&
           chown(desktop->runtime_dir.c_str(), WLROOTS_USER, WLROOTS_USER) == 0;
}

// The wrapper that Xwayland is started through, and the empty file that
// the real Xwayland is bound to so that the wrapper can still run it.
bool write_xwayland_wrapper(const WlrootsDesktop &desktop)
{
    std::string real = desktop.runtime_dir + "/xwayland-real";
    return write_file(real, "", 0755) &&
           write_file(desktop.runtime_dir + "/xwayland-ac",
                      "#!/bin/sh\nexec " + real + " \"$@\" -ac\n", 0755);
}

// The compositor's command, run as its user in private mount and network
// namespaces with the wrapper over Xwayland. wlroots gives Xwayland the
// first display from 0 to 32 whose lock file, socket file and abstract
// socket are all free; other X servers on the machine (this suite's at a
// high -j, another job's) can hold all of those. In its own network
// namespace no abstract socket is taken, and over a /tmp of its own no
// lock or socket file: its display is always free. The runtime folder is
// bound back at its own path (mount -c takes "." as the folder that the
// shell stands in, now below the new /tmp) so that the tests reach the
// Wayland and IPC sockets as before; X clients must run in its network
// namespace (wlroots_argv). setpriv sets the parent-death signal again, which the
// change of user clears.
std::vector<std::string> compositor_argv(const WlrootsDesktop &desktop,
                                         const std::vector<std::string> &command)
{
    std::vector<std::string> argv = {
        "/usr/bin/unshare", "-m", "-n", "--", "/bin/sh", "-c",
        "dir=$1; shift; cd \"$dir\" && mount -t tmpfs -o mode=1777 tmp /tmp && "
        "mkdir -p \"$dir\" && mount -c --bind . \"$dir\" && cd / && "
        "mkdir -m 1777 /tmp/.X11-unix && "
        "mount --bind /usr/bin/Xwayland \"$dir/xwayland-real\" && "
        "mount --bind \"$dir/xwayland-ac\" /usr/bin/Xwayland && "
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups --pdeathsig=KILL -- \"$@\"",
        "sh", desktop.runtime_dir};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

std::vector<std::string> compositor_env(const WlrootsDesktop &desktop, int outputs)
{
    return {"XDG_RUNTIME_DIR=" + desktop.runtime_dir, "HOME=" + desktop.runtime_dir,
            "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
            "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs), "WAYLAND_DISPLAY",
            "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK", "LD_LIBRARY_PATH", "LD_PRELOAD"};
}

// The runtime folder's entry whose name starts with the prefix and ends
// with the suffix (a socket the compositor made); "" while there is none.
std::string find_entry(const WlrootsDesktop &desktop, const char *prefix, const char *suffix)
{
    std::string found;
    DIR *dir = opendir(desktop.runtime_dir.c_str());
    if (!dir)
        return found;
    for (dirent *entry; (entry = readdir(dir));) {
        std::string name = entry->d_name;
        bool ends = name.size() >= strlen(suffix) &&
                    name.compare(name.size() - strlen(suffix), std::string::npos, suffix) == 0;
        if (name.rfind(prefix, 0) == 0 && ends && name.find(".lock") == std::string::npos)
            found = name;
    }
    closedir(dir);
    return found;
}

// Xwayland's display, as the compositor's child wrote it; "" before.
std::string read_display(const WlrootsDesktop &desktop)
{
    std::ifstream file(desktop.runtime_dir + "/display");
    std::string line;
    std::getline(file, line);
    return line.rfind(':', 0) == 0 ? line : "";
}

bool wait_until_ready(WlrootsDesktop *desktop, bool sway)
{
    for (long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS; monotonic_ms() < deadline;) {
        if (!program_running(desktop->compositor))
            return false;
        desktop->socket = find_entry(*desktop, "wayland-", "");
        desktop->xwayland = read_display(*desktop);
        std::string ipc = sway ? find_entry(*desktop, "sway-ipc.", ".sock") : "";
        desktop->ipc_socket = ipc.empty() ? "" : desktop->runtime_dir + "/" + ipc;
        if (!desktop->socket.empty() && !desktop->xwayland.empty() &&
            (!sway || !desktop->ipc_socket.empty()))
            return true;
        usleep(WLROOTS_POLL_MS * 1000);
    }
    return false;
}

// The held keyboard is on the seat once sway lists it among its inputs.
bool hold_keyboard(WlrootsDesktop *desktop)
{
    if (!start_program(&desktop->keyboard, {"/usr/bin/wtype", "-s", WLROOTS_HOLD_MS},
                       wlroots_env(*desktop)))
        return false;
    for (long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS; monotonic_ms() < deadline;) {
        ProgramResult inputs = run_program(
            {"/usr/bin/swaymsg", "-s", desktop->ipc_socket, "-t", "get_inputs", "-r"}, {},
            SUPPORT_TIMEOUT_MS);
        if (inputs.out.find("\"keyboard\"") != std::string::npos)
            return true;
        usleep(WLROOTS_POLL_MS * 1000);
    }
    return false;
}

// Xwayland starts with the first X client and takes the outputs' layout
// as it is then; cage turns its output only after making it. Asking for
// the screen's size starts Xwayland, and pixgrid comes once it is final.
bool wait_for_x_screen(const WlrootsDesktop &desktop, int width, int height)
{
    std::string wanted = std::to_string(width) + " " + std::to_string(height) + "\n";
    for (long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS; monotonic_ms() < deadline;) {
        ProgramResult size = run_program(wlroots_argv(desktop, {"/usr/bin/xdotool", "getdisplaygeometry"}),
                                         {"DISPLAY=" + desktop.xwayland}, SUPPORT_TIMEOUT_MS);
        if (size.out == wanted)
            return true;
        usleep(WLROOTS_POLL_MS * 1000);
    }
    fprintf(stderr, "test support: Xwayland's screen is not %dx%d\n", width, height);
    return false;
}

// Each output turned upside down (transform 180), for the reason given at
// start_cage: no direct scan-out that the screen capture would miss.
std::string sway_config(int outputs, const std::string &scale)
{
    std::string config;
    double logical_width = SWAY_OUTPUT_WIDTH / std::stod(scale);
    for (int index = 0; index < outputs; index++)
        config += "output " + sway_output_name(index) + " mode " +
                  std::to_string(SWAY_OUTPUT_WIDTH) + "x" + std::to_string(SWAY_OUTPUT_HEIGHT) +
                  " scale " + scale + " transform 180 position " +
                  std::to_string(static_cast<int>(index * logical_width)) + " 0\n";
    return config + "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/display\"'\n";
}

// command[0] names the compositor; sway also has its IPC socket to wait for.
bool start_compositor(WlrootsDesktop *desktop, const std::vector<std::string> &command,
                      int outputs)
{
    bool sway = command[0] == "sway";
    // Xwayland's socket and lock file are in the namespaces' /tmp, and go
    // with them: nothing of it is left to remove.
    if (start_program(&desktop->compositor, compositor_argv(*desktop, command),
                      compositor_env(*desktop, outputs)) &&
        wait_until_ready(desktop, sway))
        return true;
    ProgramResult result = kill_program(&desktop->compositor);
    fprintf(stderr, "test support: %s did not start (%s)\n", command[0].c_str(),
            describe(result).c_str());
    return false;
}

}  // namespace

const char *wlroots_unavailable()
{
    static const char *reason = [] {
        if (geteuid() != 0)
            return "sway and cage run as another user in namespaces of their own: needs root";
        // A chroot whose root is no mount point (a distribution's build
        // chroot) can't make the new mount namespace's mounts private, and
        // mounts that are not private would reach the machine's own.
        ProgramResult probe = run_program({"/usr/bin/unshare", "-m", "-n", "--", "/bin/true"}, {},
                                          SUPPORT_TIMEOUT_MS);
        if (!probe.exited || probe.exit_status != 0)
            return "sway and cage need private mount and network namespaces, which this machine "
                   "refuses (in a chroot whose root is no mount point, say)";
        return static_cast<const char *>(nullptr);
    }();
    return reason;
}

bool start_sway(WlrootsDesktop *desktop, int outputs, const std::string &scale, bool hold)
{
    *desktop = WlrootsDesktop{};
    if (!make_runtime_dir(desktop) || !write_xwayland_wrapper(*desktop))
        return false;
    std::string config = desktop->runtime_dir + "/config";
    if (!write_file(config, sway_config(outputs, scale), 0644) ||
        !start_compositor(desktop, {"sway", "-c", config}, outputs))
        return false;
    return !hold || hold_keyboard(desktop);
}

// wlroots' headless backend hands a full-screen client's own buffer to the
// output (direct scan-out), which the screen capture then misses: it reads
// the last frame that the compositor drew, black. An output turned upside
// down (-r twice) takes no client buffer as it is, so every frame is drawn
// and captured, and the screen keeps its landscape size. (Turned a
// quarter, Xwayland would offer a portrait and a landscape mode, and
// classic SDL then opens a square full-screen window with the frame off
// its centre, or not, as the compositor's resize comes before or after.)
// On a real monitor a shared-memory buffer is never scanned out directly.
bool start_cage(WlrootsDesktop *desktop)
{
    *desktop = WlrootsDesktop{};
    if (!make_runtime_dir(desktop) || !write_xwayland_wrapper(*desktop))
        return false;
    return start_compositor(
               desktop,
               {"cage", "-r", "-r", "--", "/bin/sh", "-c",
                "echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/display\" && exec sleep 3600"},
               1) &&
           wait_for_x_screen(*desktop, CAGE_OUTPUT_WIDTH, CAGE_OUTPUT_HEIGHT);
}

void stop_wlroots(WlrootsDesktop *desktop)
{
    if (desktop->keyboard.pid > 0)
        kill_program(&desktop->keyboard);
    // It ends its Xwayland and its child; whatever is left goes with SIGKILL.
    stop_program(&desktop->compositor, SIGTERM, SUPPORT_STOP_MS);
    remove_folder(desktop->runtime_dir);
    *desktop = WlrootsDesktop{};
}

std::vector<std::string> wlroots_env(const WlrootsDesktop &desktop)
{
    return session_env(desktop.socket, desktop.xwayland, "", desktop.runtime_dir);
}

bool sway_command(const WlrootsDesktop &desktop, const std::vector<std::string> &words)
{
    std::vector<std::string> argv = {"/usr/bin/swaymsg", "-s", desktop.ipc_socket, "--"};
    argv.insert(argv.end(), words.begin(), words.end());
    ProgramResult result = run_program(argv, {}, SUPPORT_TIMEOUT_MS);
    return result.exited && result.exit_status == 0;
}

std::string sway_output_name(int index)
{
    return "HEADLESS-" + std::to_string(index + 1);
}

bool grab_output(const WlrootsDesktop &desktop, const std::string &output, Image *image)
{
    std::vector<std::string> argv = {"/usr/bin/grim", "-t", "ppm"};
    if (!output.empty())
        argv.insert(argv.end(), {"-o", output});
    argv.push_back("-");
    ProgramResult result = run_program(argv, wlroots_env(desktop), SUPPORT_TIMEOUT_MS);
    return result.exited && result.exit_status == 0 && read_ppm(result.out, image);
}

bool wait_for_output(const WlrootsDesktop &desktop, const std::string &output,
                     const std::function<bool(const Image &)> &predicate, int timeout_ms,
                     Image *last)
{
    for (long long deadline = monotonic_ms() + timeout_ms;;) {
        if (grab_output(desktop, output, last) && predicate(*last))
            return true;
        if (monotonic_ms() >= deadline)
            return false;
        usleep(WLROOTS_POLL_MS * 1000);
    }
}

bool sway_type(const WlrootsDesktop &desktop, const std::string &text)
{
    ProgramResult result = run_program({"/usr/bin/wtype", text}, wlroots_env(desktop),
                                       SUPPORT_TIMEOUT_MS);
    return result.exited && result.exit_status == 0;
}

bool xwayland_send_key(const WlrootsDesktop &desktop, const char *title, const char *key)
{
    // --sync waits for the window; the run's time limit bounds it.
    ProgramResult result = run_program(
        wlroots_argv(desktop, {"/usr/bin/xdotool", "search", "--sync", "--name",
                               std::string("^") + title + "$", "key", "--window", "%1", key}),
        {"DISPLAY=" + desktop.xwayland}, SUPPORT_TIMEOUT_MS);
    return result.exited && result.exit_status == 0;
}

std::vector<std::string> wlroots_argv(const WlrootsDesktop &desktop,
                                      const std::vector<std::string> &argv)
{
    // Only the network namespace: there Xwayland's abstract socket is,
    // which Xlib tries first, while the files stay the machine's own (the
    // build tree and the tests' scratch files may lie in /tmp). nsenter
    // enters no PID namespace, so it execs the program in its own place:
    // the program's pid is the one that start_program gives.
    std::vector<std::string> inside = {"/usr/bin/nsenter", "-t", std::to_string(desktop.compositor.pid),
                                       "-n", "--"};
    inside.insert(inside.end(), argv.begin(), argv.end());
    return inside;
}
