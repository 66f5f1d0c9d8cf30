// Xorg with the dummy driver, started like the Xvfb of xvfb.cpp: it reports
// the display it picked on a pipe (-displayfd), so tests can run in parallel.
#include "xorg.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char *const XORG_BINARY = "/usr/lib/xorg/Xorg";
const char *const XORG_DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// No input devices of its own (XTEST's virtual ones remain), the dummy
// card with room for several large outputs, and a monitor that accepts
// every mode of the driver's list.
const char *const XORG_CONFIG = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 4096 4096
    EndSubSection
EndSection
)";

// -sharevts and -novtswitch: the server leaves the machine's consoles
// alone; -keeptty keeps it in the test's session.
[[noreturn]] void exec_xorg(int display_fd, const std::string &folder)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that crashed (see xvfb.cpp)
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);  // its log file has it all
    char fd_text[16];
    snprintf(fd_text, sizeof fd_text, "%d", display_fd);
    std::string config = folder + "/xorg.conf";
    std::string log = folder + "/xorg.log";
    execl(XORG_BINARY, "Xorg", "-config", config.c_str(), "-logfile", log.c_str(), "-noreset",
          "-nolisten", "tcp", "-sharevts", "-novtswitch", "-keeptty", "-displayfd", fd_text,
          static_cast<char *>(nullptr));
    _exit(127);
}

bool write_file(const std::string &path, const char *text)
{
    std::ofstream file(path);
    file << text;
    return static_cast<bool>(file.flush());
}

std::string mode_name(const OutputPlace &output)
{
    return std::to_string(output.width) + "x" + std::to_string(output.height);
}

// "DUMMY0 connected primary 1600x1200+0+0 0mm x 0mm" and the like.
bool parse_output_line(const std::string &line, OutputPlace *output)
{
    std::istringstream words(line);
    std::string name, state, word;
    if (!(words >> name >> state) || state != "connected")
        return false;
    while (words >> word)
        if (sscanf(word.c_str(), "%dx%d+%d+%d", &output->width, &output->height, &output->x,
                   &output->y) == 4) {
            output->name = name;
            return true;
        }
    return false;  // connected but not lit
}

}  // namespace

std::string xorg_unavailable()
{
    if (geteuid() != 0)
        return "the dummy Xorg runs as root only (CI runs as root)";
    if (access(XORG_BINARY, X_OK) != 0 || access(XORG_DRIVER, R_OK) != 0)
        return "no Xorg with the dummy driver (scripts/install-deps test installs it)";
    // Even with -sharevts Xorg opens a virtual console, which a container
    // may not have.
    int console = open("/dev/tty0", O_RDWR | O_CLOEXEC);
    if (console < 0)
        return "no virtual console (/dev/tty0) for Xorg to open";
    close(console);
    return "";
}

bool start_xorg(XorgServer *xorg)
{
    *xorg = XorgServer{};
    xorg->folder = scratch_folder("xorg");
    if (xorg->folder.empty())
        return false;
    int fds[2];
    if (!write_file(xorg->folder + "/xorg.conf", XORG_CONFIG) || pipe2(fds, O_CLOEXEC) < 0) {
        stop_xorg(xorg);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0)
        exec_xorg(dup(fds[1]), xorg->folder);  // the copy has no close-on-exec flag
    close(fds[1]);
    xorg->server.pid = pid;
    bool started = pid > 0 && await_x_server(&xorg->server, fds[0]);
    close(fds[0]);
    if (!started) {
        std::ifstream log(xorg->folder + "/xorg.log");
        std::stringstream text;
        text << log.rdbuf();
        fprintf(stderr, "test support: Xorg did not start; its log:\n%s\n", text.str().c_str());
        stop_xorg(xorg);
    }
    return started;
}

void stop_xorg(XorgServer *xorg)
{
    if (xorg->server.pid > 0 && !stop_child(xorg->server.pid))
        remove_x_server_files(xorg->server);
    remove_folder(xorg->folder);
    *xorg = XorgServer{};
}

std::string describe(const std::vector<OutputPlace> &outputs)
{
    std::string text;
    for (const OutputPlace &output : outputs)
        text += output.name + " " + mode_name(output) + "+" + std::to_string(output.x) + "+" +
                std::to_string(output.y) + "; ";
    return text.empty() ? "no lit outputs" : text;
}

// The driver lists its modes on DUMMY0 only; another output gets the one
// it needs added by name.
bool set_outputs(const XvfbServer &server, const std::vector<OutputPlace> &outputs)
{
    std::vector<std::string> arguments;
    for (const OutputPlace &output : outputs) {
        if (output.name != "DUMMY0")
            run_xrandr(server, {"--addmode", output.name, mode_name(output)});  // may be there
        arguments.insert(arguments.end(),
                         {"--output", output.name, "--mode", mode_name(output), "--pos",
                          std::to_string(output.x) + "x" + std::to_string(output.y)});
        if (&output == &outputs.front())
            arguments.push_back("--primary");
    }
    for (const OutputPlace &lit : lit_outputs(server)) {
        bool wanted = false;
        for (const OutputPlace &output : outputs)
            wanted = wanted || output.name == lit.name;
        if (!wanted)
            arguments.insert(arguments.end(), {"--output", lit.name, "--off"});
    }
    return run_xrandr(server, arguments) && lit_outputs(server).size() == outputs.size();
}

std::vector<OutputPlace> lit_outputs(const XvfbServer &server)
{
    std::vector<OutputPlace> outputs;
    ProgramResult result =
        run_program({"/usr/bin/xrandr", "--query"}, xvfb_env(server), SUPPORT_TIMEOUT_MS);
    if (!result.exited || result.exit_status != 0)
        return outputs;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        OutputPlace output;
        if (!parse_output_line(line, &output))
            continue;
        bool primary = line.find(" connected primary ") != std::string::npos;
        outputs.insert(primary ? outputs.begin() : outputs.end(), output);
    }
    return outputs;
}

WindowInfo output_area(const OutputPlace &output)
{
    WindowInfo area;
    area.x = output.x;
    area.y = output.y;
    area.width = output.width;
    area.height = output.height;
    return area;
}

bool set_output_edid(const XvfbServer &server, const std::string &output, const Bytes &edid)
{
    Display *display = open_display(server);
    if (!display)
        return false;
    bool set = false;
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    for (int i = 0; resources && i < resources->noutput; i++) {
        XRROutputInfo *info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (info && output == info->name) {
            Atom name = XInternAtom(display, RR_PROPERTY_RANDR_EDID, False);
            XRRChangeOutputProperty(display, resources->outputs[i], name, XA_INTEGER, 8,
                                    PropModeReplace, edid.data(), static_cast<int>(edid.size()));
            XSync(display, False);
            set = true;
        }
        if (info)
            XRRFreeOutputInfo(info);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    close_display(display);
    return set;
}
