// A private Xvfb for each test: the server picks a free display itself and
// reports it on a pipe, so tests can run in parallel.
#include "test_support.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int XVFB_START_TIMEOUT_MS = 20000;

[[noreturn]] void exec_xvfb(int display_fd, int width, int height)
{
    // Never outlive a test that crashed. SIGKILL, since a SIGTERM can be
    // missed (see SUPPORT_STOP_RESEND_MS); the next server on the display
    // number replaces the lock file of a dead one.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);  // it warns about fonts and keymaps we do not use
    char screen[64];
    snprintf(screen, sizeof screen, "%dx%dx24", width, height);
    char fd_text[16];
    snprintf(fd_text, sizeof fd_text, "%d", display_fd);
    // -noreset: the server otherwise resets when its last client leaves, and
    // a program that connects during the reset fails.
    execlp("Xvfb", "Xvfb", "-screen", "0", screen, "-noreset", "-nolisten", "tcp", "-displayfd",
           fd_text, static_cast<char *>(nullptr));
    _exit(127);
}

// Reads from fd until the text holds `end` or the writer closes it (true),
// or the deadline passes or reading fails (false).
bool read_until(int fd, const char *end, long long deadline, std::string *text)
{
    while (!*end || text->find(end) == std::string::npos) {
        long long left = deadline - monotonic_ms();
        if (left <= 0)
            return false;
        pollfd ready = {fd, POLLIN, 0};
        int count = poll(&ready, 1, static_cast<int>(left));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        text->append(buffer, static_cast<size_t>(got));
    }
    return true;
}

}  // namespace

bool await_x_server(XvfbServer *server, int fd)
{
    std::string text;
    if (!read_until(fd, "\n", monotonic_ms() + XVFB_START_TIMEOUT_MS, &text) ||
        text.find('\n') == std::string::npos)
        return false;  // the server ended without a display, or never gave one
    server->display_number = atoi(text.c_str());
    server->display = ":" + std::to_string(server->display_number);
    struct stat info {};
    std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(server->display_number);
    if (stat(socket_path.c_str(), &info) == 0)
        server->socket_inode = info.st_ino;
    return true;
}

bool start_xvfb(XvfbServer *server, int width, int height)
{
    *server = XvfbServer{};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        int display_fd = dup(fds[1]);  // the copy has no close-on-exec flag
        exec_xvfb(display_fd, width, height);
    }
    close(fds[1]);
    server->pid = pid;
    bool started = await_x_server(server, fds[0]);
    close(fds[0]);
    if (!started) {
        fprintf(stderr, "test support: Xvfb %dx%d did not start\n", width, height);
        stop_xvfb(server);
    }
    return started;
}

void stop_xvfb(XvfbServer *server)
{
    // Not only after a SIGKILL: a SIGTERM sent again can land once Xvfb has
    // put its handler back for its exit, and end it before it removes its
    // socket. remove_x_server_files leaves another server's files alone.
    if (server->pid > 0) {
        stop_child(server->pid);
        remove_x_server_files(*server);
    }
    *server = XvfbServer{};
}

// Only files that are still the dead server's: once another server has
// taken the display number over, the files are that server's. The socket
// is known by the inode it had while the server ran; a lock file (a server
// started with -displayfd may make none) by the process it names.
void remove_x_server_files(const XvfbServer &server)
{
    std::string number = std::to_string(server.display_number);
    std::string socket_path = "/tmp/.X11-unix/X" + number;
    struct stat info {};
    if (server.socket_inode && stat(socket_path.c_str(), &info) == 0 &&
        info.st_ino == server.socket_inode)
        unlink(socket_path.c_str());
    std::string lock = "/tmp/.X" + number + "-lock";
    FILE *file = fopen(lock.c_str(), "r");
    long owner = -1;
    bool named = file && fscanf(file, "%ld", &owner) == 1 && owner == server.pid;
    if (file)
        fclose(file);
    if (named)
        unlink(lock.c_str());
}

XvfbServer running_x_server(int display_number)
{
    XvfbServer server;
    std::string number = std::to_string(display_number);
    FILE *file = fopen(("/tmp/.X" + number + "-lock").c_str(), "r");
    long owner = -1;
    bool named = file && fscanf(file, "%ld", &owner) == 1 && owner > 0;
    if (file)
        fclose(file);
    struct stat info {};
    if (!named || stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0)
        return server;
    server.pid = static_cast<pid_t>(owner);
    server.display_number = display_number;
    server.display = ":" + number;
    server.socket_inode = info.st_ino;
    return server;
}

void reap_x_server(const XvfbServer &server, int timeout_ms)
{
    if (server.pid <= 0)
        return;
    long long deadline = monotonic_ms() + timeout_ms;
    while (kill(server.pid, 0) == 0 && monotonic_ms() < deadline)
        usleep(10 * 1000);
    if (kill(server.pid, SIGKILL) == 0)
        while (kill(server.pid, 0) == 0 && monotonic_ms() < deadline + timeout_ms)
            usleep(10 * 1000);
    remove_x_server_files(server);
}

std::vector<std::string> xvfb_env(const XvfbServer &server)
{
    return {"DISPLAY=" + server.display, "SDL_VIDEODRIVER"};
}

std::vector<std::string> session_env(const std::string &socket, const std::string &x_display,
                                     const std::string &xauthority, const std::string &runtime_dir)
{
    return {"WAYLAND_DISPLAY=" + socket, "DISPLAY=" + x_display,
            xauthority.empty() ? "XAUTHORITY" : "XAUTHORITY=" + xauthority,
            "XDG_RUNTIME_DIR=" + runtime_dir, "SDL_VIDEODRIVER", "WAYLAND_SOCKET"};
}

bool run_xrandr(const XvfbServer &server, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = {"/usr/bin/xrandr"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProgramResult result = run_program(argv, xvfb_env(server), SUPPORT_TIMEOUT_MS);
    if (!result.exited || result.exit_status != 0)
        fprintf(stderr, "test support: xrandr failed: %s\n", describe(result).c_str());
    return result.exited && result.exit_status == 0;
}

// In a child of its own, which ends with _exit: SDL's state (and under
// the sanitizers, the libraries that SDL 2 loads and never frees) stays out
// of the test process.
std::vector<ModeSize> sdl_fullscreen_modes(const XvfbServer &server)
{
    std::vector<ModeSize> modes;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0)
        return modes;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        setenv("DISPLAY", server.display.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        // The flags of pixgrid's own list (MAIN_FULLSCREEN_FLAGS in main.cpp).
        SDL_Rect **list = SDL_Init(SDL_INIT_VIDEO) == 0
                              ? SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE)
                              : nullptr;
        std::string text;
        if (list && list != reinterpret_cast<SDL_Rect **>(-1))
            for (int i = 0; list[i]; i++)
                text += std::to_string(list[i]->w) + " " + std::to_string(list[i]->h) + "\n";
        ssize_t written = write(fds[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string text;
    // The child writes its list and ends; one that hangs in SDL_Init is
    // stopped, and its list counts as empty.
    if (pid > 0 && !read_until(fds[0], "", monotonic_ms() + SUPPORT_TIMEOUT_MS, &text))
        text.clear();
    close(fds[0]);
    stop_child(pid);
    ModeSize mode;
    for (const char *line = text.c_str(); sscanf(line, "%d %d", &mode.width, &mode.height) == 2;
         line = strchr(line, '\n') + 1)
        modes.push_back(mode);
    return modes;
}

std::string mode_listing(const std::vector<ModeSize> &modes, int width, int height)
{
    std::string lines;
    for (size_t i = 0; i < modes.size(); i++)
        if ((width < 0 || modes[i].width == width) && (height < 0 || modes[i].height == height))
            lines += "  mode " + std::to_string(i) + ": " + std::to_string(modes[i].width) +
                     " x " + std::to_string(modes[i].height) + "\n";
    return lines;
}
