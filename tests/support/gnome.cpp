// gnome-shell --headless under a private D-Bus session (see gnome.h).
#include "gnome.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs gnome-shell with a system bus and a session bus of its own and drives it from outside
// through gdbus. start_gnome writes the settings, the extension and the bus configuration into one
// scratch folder, brings up the system bus and then the session, and polls until the session has
// reported its addresses in two small files there. Typing, screenshots and the client environment
// all work from the strings read out of those files, so they need a successful start first. A
// failed start leaves the system bus and the folder as they are; stop_gnome is what ends and
// removes them.
constexpr int GNOME_POLL_MS = 50;
constexpr int GNOME_START_MS = 30000;  // the shell takes seconds to start on a busy machine
// A name relative to XDG_RUNTIME_DIR. The shell's command line, the readiness check and the
// environment of client programs must all use the same one.
const char *const GNOME_SOCKET = "wayland-gnome";
// The extension's uuid. GNOME Shell loads an extension only if its folder name, the uuid in
// metadata.json and the enabled-extensions entry agree, so all three are built from this constant.
const char *const GNOME_EXTENSION = "pixgrid-tests@pixgrid.invalid";

// The shell starts in its overview, which would lay itself over the first
// window; banners (one warns of a session as root) would cover the top.
const char *const GNOME_EXTENSION_JS = R"(const { Clutter, GLib } = imports.gi;
const Main = imports.ui.main;
function init() {}
function enable() {
    global.context.unsafe_mode = true;
    Main.messageTray.bannerBlocked = true;
    if (Main.layoutManager._startingUp) {
        Main.sessionMode.hasOverview = false;
        Main.layoutManager.connect('startup-complete', () => {
            Main.sessionMode.hasOverview = true;
        });
    }
    globalThis.pixgridKeyboard = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
    const runtime = GLib.getenv('XDG_RUNTIME_DIR');
    GLib.file_set_contents(runtime + '/session',
        (GLib.getenv('DISPLAY') || '-') + ' ' + (GLib.getenv('XAUTHORITY') || '-') + '\n');
}
function disable() {}
)";

bool write_text(const std::string &path, const std::string &text)
{
    // The error is dropped because a folder that could not be made shows up below, as a file that
    // does not open.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream file(path);
    file << text;
    // Closed before the state is tested: buffered text may reach the disk only here, and a full
    // disk would otherwise go unnoticed.
    file.close();
    return static_cast<bool>(file);
}

std::string system_bus_path(const GnomeDesktop &desktop)
{
    return desktop.runtime_dir + "/system_bus";
}

// The virtual monitor (Meta-0) at the scale, as the display settings
// store it. Read at start, before Xwayland comes up: a change over D-Bus
// later leaves X programs started after it without a window.
std::string monitors_xml(const std::string &scale)
{
    // The size comes from the same constants as the --virtual-monitor argument, so that the stored
    // mode is one the monitor really has.
    return "<monitors version=\"2\"><configuration><logicalmonitor><x>0</x><y>0</y><scale>" +
           scale +
           "</scale><primary>yes</primary><monitor><monitorspec><connector>Meta-0</connector>"
           "<vendor>MetaVendor</vendor><product>MetaVirtualMonitor</product><serial>0x00</serial>"
           "</monitorspec><mode><width>" +
           std::to_string(GNOME_OUTPUT_WIDTH) + "</width><height>" +
           std::to_string(GNOME_OUTPUT_HEIGHT) +
           "</height><rate>60.000</rate></mode></monitor></logicalmonitor></configuration>"
           "</monitors>\n";
}

// Must finish before either program starts, since the bus and the shell read these files as they
// come up. The chain stops at the first file that cannot be written.
bool write_files(const GnomeDesktop &desktop, const std::string &scale)
{
    std::string dir = desktop.runtime_dir;
    std::string extension = dir + "/home/.local/share/gnome-shell/extensions/" + GNOME_EXTENSION;
    // Decided by the text, not the value: "1.5" turns the feature on, "2" does not, and "2.0"
    // would.
    std::string features = scale.find('.') != std::string::npos
                               ? "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n"
                               : "";
    // By default the shell skips an extension whose shell-version list lacks its own version, so
    // another major version of the shell needs an entry here.
    return write_text(extension + "/metadata.json",
                      std::string("{\"uuid\": \"") + GNOME_EXTENSION +
                          "\", \"name\": \"pixgrid tests\", \"description\": \"screenshots and "
                          "keys for the tests\", \"shell-version\": [\"43\"]}\n") &&
           write_text(extension + "/extension.js", GNOME_EXTENSION_JS) &&
           write_text(dir + "/home/.config/glib-2.0/settings/keyfile",
                      std::string("[org/gnome/shell]\nenabled-extensions=['") + GNOME_EXTENSION +
                          "']\ndisable-user-extensions=false\n" + features) &&
           write_text(dir + "/home/.config/monitors.xml", monitors_xml(scale)) &&
           write_text(dir + "/system-bus.conf",
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                      "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig><type>system</type><listen>unix:path=" +
                          system_bus_path(desktop) +
                          "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                          "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                          "</policy></busconfig>\n");
}

bool socket_exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Polls until ready() holds. A program that has died ends the wait at once instead of using up the
// timeout; the caller gets false for both. ready() may have effects of its own, as read_session
// does, and runs once a round.
bool wait_for(const std::function<bool()> &ready, const RunningProgram &program, int timeout_ms)
{
    for (long long deadline = monotonic_ms() + timeout_ms; monotonic_ms() < deadline;) {
        if (!program_running(program))
            return false;
        if (ready())
            return true;
        usleep(GNOME_POLL_MS * 1000);
    }
    return false;
}

// The session bus's address and Xwayland's display, once the session's
// shell and the extension in it have written them.
bool read_session(GnomeDesktop *desktop)
{
    // Called again and again while the files are still being written: a missing or incomplete one
    // just gives false until the next round.
    std::ifstream bus(desktop->runtime_dir + "/bus");
    std::ifstream session(desktop->runtime_dir + "/session");
    std::string display;
    std::string xauthority;
    // The display must begin with a colon, which also turns away the "-" that the extension writes
    // when DISPLAY is unset.
    if (!std::getline(bus, desktop->bus) || desktop->bus.empty() ||
        !(session >> display >> xauthority) || display.rfind(':', 0) != 0)
        return false;
    desktop->xwayland = display;
    // The "-" keeps the field from being empty, which >> would skip over; here it becomes an empty
    // string again.
    desktop->xauthority = xauthority == "-" ? "" : xauthority;
    return socket_exists(desktop->runtime_dir + "/" + GNOME_SOCKET);
}

std::vector<std::string> shell_env(const GnomeDesktop &desktop)
{
    std::string dir = desktop.runtime_dir;
    // HOME and the XDG folders lead to where write_files put the extension, monitors.xml and the
    // keyfile, and the keyfile backend makes GSettings read that file instead of dconf.
    return {"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir + "/home",
            "XDG_CONFIG_HOME=" + dir + "/home/.config",
            "XDG_DATA_HOME=" + dir + "/home/.local/share",
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + system_bus_path(desktop),
            "GSETTINGS_BACKEND=keyfile", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
            "WAYLAND_SOCKET", "DISPLAY", "XAUTHORITY", "LD_LIBRARY_PATH", "LD_PRELOAD"};
}

// gdbus on the session bus; true when the call was answered.
bool gdbus_call(const GnomeDesktop &desktop, const std::vector<std::string> &words,
                ProgramResult *result)
{
    std::vector<std::string> argv = {"/usr/bin/gdbus", "call", "--session"};
    argv.insert(argv.end(), words.begin(), words.end());
    *result = run_program(argv, {"DBUS_SESSION_BUS_ADDRESS=" + desktop.bus}, SUPPORT_TIMEOUT_MS);
    // Only says that the method returned. What it returned is in result->out, which a caller such
    // as gnome_type still has to look at.
    return result->exited && result->exit_status == 0;
}

}  // namespace

bool start_gnome(GnomeDesktop *desktop, const std::string &scale)
{
    *desktop = GnomeDesktop{};
    desktop->runtime_dir = scratch_folder("gnome");
    if (desktop->runtime_dir.empty())
        return false;
    if (!write_files(*desktop, scale))
        return false;
    std::string bus_path = system_bus_path(*desktop);
    // The system bus comes first, because the shell's environment already names its socket.
    // --nofork keeps the daemon in the process started here, so that wait_for can tell if it dies.
    if (!start_program(&desktop->system_bus,
                       {"/usr/bin/dbus-daemon", "--config-file=" + desktop->runtime_dir +
                                                    "/system-bus.conf", "--nofork"},
                       {}) ||
        !wait_for([&] { return socket_exists(bus_path); }, desktop->system_bus, SUPPORT_TIMEOUT_MS))
        return false;
    // dbus-run-session gives its child the new bus's address, and the child saves it to a file,
    // the way it gets back to the tests. exec then puts gnome-shell in the place of sh, and &&
    // keeps it from starting if the file could not be written.
    std::vector<std::string> argv = {
        "/usr/bin/dbus-run-session", "--", "/bin/sh", "-c",
        "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus\" && exec gnome-shell "
        "--headless --wayland --virtual-monitor " + std::to_string(GNOME_OUTPUT_WIDTH) + "x" +
            std::to_string(GNOME_OUTPUT_HEIGHT) + " --wayland-display=" + GNOME_SOCKET};
    // read_session is both the test for readiness and what fills in bus, xwayland and xauthority.
    if (start_program(&desktop->session, argv, shell_env(*desktop)) &&
        wait_for([&] { return read_session(desktop); }, desktop->session, GNOME_START_MS)) {
        // Skips the colon that read_session has checked for: ":1" gives 1, and the servers of
        // displays 1 and 2 are recorded now, while they run, for stop_gnome to clean up after.
        int number = atoi(desktop->xwayland.c_str() + 1);
        desktop->xwayland_servers[0] = running_x_server(number);
        desktop->xwayland_servers[1] = running_x_server(number + 1);
        return true;
    }
    fprintf(stderr, "test support: gnome-shell did not start (%s)\n",
            describe(kill_program(&desktop->session)).c_str());
    return false;
}

void stop_gnome(GnomeDesktop *desktop)
{
    // The whole group: the shell, its Xwayland and its bus; SIGKILL for the
    // rest. The group outlives its leader while the shell and the services
    // it started still end (they write into the runtime folder meanwhile).
    pid_t group = desktop->session.pid;
    stop_program(&desktop->session, SIGTERM, SUPPORT_STOP_MS);
    // Signal 0 delivers nothing and only asks whether the group still has a process. The wait ends
    // when the group is empty or the time is up.
    for (long long deadline = monotonic_ms() + SUPPORT_STOP_MS;
         group > 0 && kill(-group, 0) == 0 && monotonic_ms() < deadline;)
        usleep(GNOME_POLL_MS * 1000);
    // The check matters: with a group of 0, kill would signal the tests' own process group.
    if (group > 0)
        kill(-group, SIGKILL);
    // Stopped after the shell, which is a client of this bus.
    stop_program(&desktop->system_bus, SIGTERM, SUPPORT_STOP_MS);
    // The shell is no child of ours: it may outlive dbus-run-session a while.
    for (const XvfbServer &server : desktop->xwayland_servers)
        if (server.pid > 0)
            kill(server.pid, SIGTERM);
    // A second loop, so that both servers have had their SIGTERM before the first one is waited
    // for.
    for (const XvfbServer &server : desktop->xwayland_servers)
        reap_x_server(server);
    // Comes last, because the processes ended above keep files and sockets in this folder.
    remove_folder(desktop->runtime_dir);
    *desktop = GnomeDesktop{};
}

std::vector<std::string> gnome_env(const GnomeDesktop &desktop)
{
    return session_env(GNOME_SOCKET, desktop.xwayland, desktop.xauthority, desktop.runtime_dir);
}

bool grab_gnome(const GnomeDesktop &desktop, Image *image)
{
    // The shell writes the PNG itself, and each grab uses the same path, so two grabs of one
    // desktop must not overlap.
    std::string path = desktop.runtime_dir + "/screen.png";
    ProgramResult result;
    // The two false arguments leave out the pointer and the flash, either of which would change
    // the pixels.
    if (!gdbus_call(desktop,
                    {"--dest", "org.gnome.Shell.Screenshot", "--object-path",
                     "/org/gnome/Shell/Screenshot", "--method",
                     "org.gnome.Shell.Screenshot.Screenshot", "false", "false", path},
                    &result))
        return false;
    result = run_program({"/usr/bin/pngtopnm", path}, {}, SUPPORT_TIMEOUT_MS);
    return result.exited && result.exit_status == 0 && read_ppm(result.out, image);
}

bool wait_for_gnome(const GnomeDesktop &desktop,
                    const std::function<bool(const Image &)> &predicate, int timeout_ms,
                    Image *last)
{
    // The deadline is checked after the grab, so even a timeout of 0 looks once. A failed grab is
    // retried like a picture that does not match yet, and a slow one can run past the deadline.
    for (long long deadline = monotonic_ms() + timeout_ms;;) {
        if (grab_gnome(desktop, last) && predicate(*last))
            return true;
        if (monotonic_ms() >= deadline)
            return false;
        usleep(GNOME_POLL_MS * 1000);
    }
}

bool gnome_type(const GnomeDesktop &desktop, const std::string &text)
{
    // The release comes a key delay after the press, in the device's own
    // time stamps, so that no client takes the two for one event.
    std::string script = "const GLib = imports.gi.GLib; const k = globalThis.pixgridKeyboard; "
                         "let t = GLib.get_monotonic_time();";
    // Characters go in as numbers, so quotes and backslashes in the text need no escaping: 'a'
    // becomes notify_keyval(t, 97, 1) for the press and (t, 97, 0) for the release. Times are in
    // microseconds, hence the factor of 1000.
    for (unsigned char c : text)
        script += " k.notify_keyval(t, " + std::to_string(c) + ", 1); t += " +
                  std::to_string(SUPPORT_KEY_DELAY_MS * 1000) + "; k.notify_keyval(t, " +
                  std::to_string(c) + ", 0); t += " + std::to_string(SUPPORT_KEY_DELAY_MS * 1000) +
                  ";";
    ProgramResult result;
    // Eval answers with a success flag and the result, and gdbus exits with 0 even when the script
    // threw or unsafe mode is off. Only the flag in the output tells these apart.
    return gdbus_call(desktop,
                      {"--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                       "--method", "org.gnome.Shell.Eval", script + " 'typed'"},
                      &result) &&
           result.out.find("true") != std::string::npos;
}
