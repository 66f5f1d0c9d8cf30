// Running the program under test as a child process with a time limit; the
// files of a run and the fault library's trace.
#include "test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int PROCESS_POLL_MS = 1;

std::string variable_name(const std::string &entry)
{
    // Without "=" find gives npos and substr the whole entry, so "HOME=/tmp" and a bare "HOME"
    // both give "HOME".
    return entry.substr(0, entry.find('='));
}

// Sanitizer settings for a whole run of the program, unless the caller
// chose them: pixgrid frees nothing before its exit by design, and SDL, Xlib
// and D-Bus keep memory until the end, so leak reports of a run say nothing
// (address errors still end it); and a preloaded fault library comes before
// the sanitizer runtime in the library list, which is fine here.
std::vector<std::string> with_sanitizer_options(const std::vector<std::string> &changes)
{
    const char *inherited = getenv("ASAN_OPTIONS");
    std::string options = inherited ? inherited : "";
    // A value among the changes replaces the inherited one entirely; if there are several, the
    // last counts.
    for (const std::string &change : changes)
        if (variable_name(change) == "ASAN_OPTIONS")
            options = change.substr(change.find('=') + 1);
    // A setting is added only if its key is absent, so a caller's "detect_leaks=1" stays. For
    // example "abort_on_error=1" becomes
    // "abort_on_error=1:detect_leaks=0:verify_asan_link_order=0".
    for (const char *setting : {"detect_leaks=0", "verify_asan_link_order=0"}) {
        std::string key = std::string(setting).substr(0, std::string(setting).find('='));
        if (options.find(key + "=") == std::string::npos)
            options += (options.empty() ? "" : ":") + std::string(setting);
    }
    std::vector<std::string> result;
    for (const std::string &change : changes)
        if (variable_name(change) != "ASAN_OPTIONS")
            result.push_back(change);
    result.push_back("ASAN_OPTIONS=" + options);
    return result;
}

// The inherited environment with the given changes applied.
std::vector<std::string> child_environment(const std::vector<std::string> &requested)
{
    // A change "NAME=value" sets or replaces a variable and a bare "NAME" removes it: both
    // suppress the inherited entry, but only the first is appended afterwards.
    std::vector<std::string> changes = with_sanitizer_options(requested);
    std::vector<std::string> result;
    for (char **entry = environ; *entry; entry++) {
        std::string name = variable_name(*entry);
        bool changed = false;
        for (const std::string &change : changes)
            changed = changed || variable_name(change) == name;
        if (!changed)
            result.push_back(*entry);
    }
    for (const std::string &change : changes)
        if (change.find('=') != std::string::npos)
            result.push_back(change);
    return result;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged while the
// result is in use. The closing null is the end mark that execve needs.
std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (std::string &text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

std::string read_all(int fd)
{
    std::string text;
    // The child's stdout or stderr shares this descriptor's file offset, which stands after the
    // last byte written, so reading has to begin with a rewind.
    if (fd < 0 || lseek(fd, 0, SEEK_SET) < 0)
        return text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(count));
    return text;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(const RunningProgram &program, char *const *argv, char *const *envp)
{
    setpgid(0, 0);                          // so that a kill reaches its children too
    prctl(PR_SET_PDEATHSIG, SIGKILL);       // never outlive a test that crashed
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The copies made by dup2 do not inherit close-on-exec, so the three standard streams survive
    // execve while the original descriptors close.
    dup2(null_fd, STDIN_FILENO);
    dup2(program.out_fd, STDOUT_FILENO);
    dup2(program.err_fd, STDERR_FILENO);
    // execve does not search PATH, so argv[0] has to be a path to the file. It returns only on
    // failure, which makes the lines below the error path.
    execve(argv[0], argv, envp);
    const char message[] = "test support: exec failed\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed a second time.
    _exit(127);
}

// Builds the result of a child that has already been reaped. Output is read only now, when the
// child can write no more, and resetting *program makes a second wait or stop return an empty
// result instead of touching a pid that may have been reused.
ProgramResult collect(RunningProgram *program, int status, bool timed_out)
{
    ProgramResult result;
    result.started = true;
    result.timed_out = timed_out;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = read_all(program->out_fd);
    result.err = read_all(program->err_fd);
    close(program->out_fd);
    close(program->err_fd);
    *program = RunningProgram{};
    return result;
}

}  // namespace

long long monotonic_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const char *pixgrid_path()
{
    return PIXGRID_TEST_PROGRAM;
}

const char *fault_library_path()
{
    return PIXGRID_TEST_FAULT_LIBRARY;
}

namespace {

// The folder of the links that preload_list makes, made on first use.
std::string preload_links;

void remove_preload_links()
{
    std::error_code ignored;
    std::filesystem::remove_all(preload_links, ignored);
}

// The library's path, or a link to it that the loader reads as one entry.
std::string preload_entry(const std::string &library)
{
    if (library.find_first_of(" \t\n:") == std::string::npos)
        return library;
    if (preload_links.empty()) {
        preload_links = scratch_folder("preload");
        if (preload_links.empty())
            return "";
        atexit(remove_preload_links);
    }
    // The build's libraries have plain file names of their own; only
    // their folders hold what the loader can't take.
    std::string link = preload_links + "/" + std::filesystem::path(library).filename().string();
    if (symlink(library.c_str(), link.c_str()) != 0 && errno != EEXIST)
        return "";
    return link;
}

}  // namespace

std::string preload_list(const std::vector<std::string> &libraries)
{
    std::string list;
    for (const std::string &library : libraries) {
        std::string entry = preload_entry(library);
        if (entry.empty())
            return "";
        list += (list.empty() ? "" : ":") + entry;
    }
    return list;
}

std::vector<std::string> fault_env(const std::vector<std::string> &settings)
{
    std::vector<std::string> env = {"LD_PRELOAD=" + preload_list({fault_library_path()})};
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

std::string scratch_path(const std::string &what)
{
    static int serial;
    std::string path = "/tmp/pixgrid-" + what + "-" + std::to_string(getpid()) + "-" +
                       std::to_string(++serial);
    // Only a name is handed out, not a file; the pid and the serial number keep names apart
    // between processes and between calls.
    unlink(path.c_str());  // a leftover of an earlier process of the same pid
    return path;
}

std::string scratch_folder(const std::string &what)
{
    std::string pattern = "/tmp/pixgrid-" + what + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so the string keeps its length and then holds the
    // real folder's name.
    return mkdtemp(pattern.data()) ? pattern : "";
}

std::string shell_quote(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void remove_folder(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_text_file(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string fault_trace_setting(const std::string &path)
{
    return "PIXGRID_FAULT_TRACE=" + path;
}

std::vector<std::string> trace_lines(const std::string &trace, const std::string &prefix)
{
    std::vector<std::string> lines;
    std::istringstream text(trace);
    for (std::string line; std::getline(text, line);)
        if (line.starts_with(prefix))
            lines.push_back(line);
    return lines;
}

size_t count_lines(const std::string &trace, const std::string &line)
{
    size_t count = 0;
    // The prefix search also finds longer lines, so the comparison keeps only exact ones: "open"
    // does not count "open 3".
    for (const std::string &each : trace_lines(trace, line))
        count += each == line;
    return count;
}

bool has_line(const std::string &trace, const std::string &line)
{
    return count_lines(trace, line) > 0;
}

bool start_program(RunningProgram *program, const std::vector<std::string> &argv,
                   const std::vector<std::string> &env)
{
    *program = RunningProgram{};
    // All strings and pointer arrays are built before the fork, because allocating memory is not
    // async-signal-safe and the child may not do it.
    std::vector<std::string> argv_copy = argv;
    std::vector<std::string> env_copy = child_environment(env);
    std::vector<char *> child_argv = c_strings(argv_copy);
    std::vector<char *> child_envp = c_strings(env_copy);
    program->out_fd = memfd_create("stdout", MFD_CLOEXEC);
    program->err_fd = memfd_create("stderr", MFD_CLOEXEC);
    // On failure the descriptors already opened stay in *program for the caller to close, as
    // run_program does.
    if (program->out_fd < 0 || program->err_fd < 0 || argv.empty())
        return false;
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        exec_child(*program, child_argv.data(), child_envp.data());
    program->pid = pid;
    return true;
}

namespace {

// Waits for the child until the deadline, sending `signal` (0: none) to its
// group and to it now and then. 1: it ended, *status holds how; 0: the
// deadline passed; -1: there is no such child.
int await_child(pid_t pid, int signal, long long deadline, int *status)
{
    // The first signal is due at once, and later ones repeat in case the child was not ready for
    // an earlier one. The group is signalled as well as the pid, since the group does not exist
    // until the child has called setpgid.
    long long next_signal = monotonic_ms();
    for (;;) {
        if (signal && monotonic_ms() >= next_signal) {
            kill(-pid, signal);
            kill(pid, signal);
            next_signal = monotonic_ms() + SUPPORT_STOP_RESEND_MS;
        }
        // The child is checked before the deadline, so even a timeout of 0 notices one that has
        // already ended.
        pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid)
            return 1;
        if (done < 0 && errno != EINTR)
            return -1;
        if (monotonic_ms() >= deadline)
            return 0;
        usleep(PROCESS_POLL_MS * 1000);
    }
}

// SIGKILL cannot be caught, blocked or ignored, and ends a stopped process
// too; only a process stuck in the kernel (a hung mount) outlives it, and
// the wait for that has its limit too: the child is then left, named, and
// counted as killed.
void kill_and_reap(pid_t pid, int *status)
{
    if (await_child(pid, SIGKILL, monotonic_ms() + SUPPORT_STOP_MS, status) != 0)
        return;  // reaped, or no child of this process any more
    fprintf(stderr, "test support: process %d outlived SIGKILL for %d ms; left unreaped\n",
            static_cast<int>(pid), SUPPORT_STOP_MS);
    *status = SIGKILL;  // the wait status of a process ended by SIGKILL
}

ProgramResult end_program(RunningProgram *program, int signal, int timeout_ms)
{
    // Covers a program that never started or was already collected; kill with -pid would reach
    // other processes if pid were 0.
    if (program->pid <= 0)
        return ProgramResult{};
    int status = 0;
    int ended = await_child(program->pid, signal, monotonic_ms() + timeout_ms, &status);
    if (ended < 0)
        return ProgramResult{};
    if (ended == 0)
        kill_and_reap(program->pid, &status);
    // timed_out means that the deadline passed and SIGKILL was sent, whatever status the child
    // then left.
    return collect(program, status, ended == 0);
}

}  // namespace

// Never escalates to SIGKILL: false means that the child outlived the timeout and still has to be
// dealt with. A pid that is no longer a child counts as ended.
bool signal_child(pid_t pid, int signal, int timeout_ms)
{
    int status = 0;
    return pid > 0 && await_child(pid, signal, monotonic_ms() + timeout_ms, &status) != 0;
}

// pid must be positive, as waitpid and kill give 0 and negative values a group meaning. The result
// is false if the child had to be killed; it is true for a pid that is no child, and *status is
// then left unwritten.
bool wait_child(pid_t pid, int timeout_ms, int *status)
{
    int ended = await_child(pid, 0, monotonic_ms() + timeout_ms, status);
    if (ended == 0)
        kill_and_reap(pid, status);
    return ended != 0;
}

bool stop_child(pid_t pid, int timeout_ms)
{
    if (pid <= 0)
        return true;
    int status = 0;
    int ended = await_child(pid, SIGTERM, monotonic_ms() + timeout_ms, &status);
    if (ended == 0)
        kill_and_reap(pid, &status);
    // True if nothing had to be killed, false if SIGTERM was not enough within the timeout.
    return ended != 0;
}

ProgramResult wait_program(RunningProgram *program, int timeout_ms)
{
    return end_program(program, 0, timeout_ms);
}

ProgramResult stop_program(RunningProgram *program, int signal, int timeout_ms)
{
    return end_program(program, signal, timeout_ms);
}

bool program_running(const RunningProgram &program)
{
    if (program.pid <= 0)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so that a later wait or stop can still collect its
    // status and output.
    if (waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
        return false;
    return info.si_pid == 0;  // nothing to report yet
}

ProgramResult kill_program(RunningProgram *program)
{
    // With no time allowed, a program that has already ended is reported with its own status, and
    // one still running is killed and marked as timed out.
    return wait_program(program, 0);
}

void repeat_until_ended(const RunningProgram &program, const std::function<void()> &action,
                        int timeout_ms)
{
    for (long long deadline = monotonic_ms() + timeout_ms;
         program_running(program) && monotonic_ms() < deadline;) {
        action();
        for (long long next = monotonic_ms() + 1000; program_running(program) && monotonic_ms() < next;)
            usleep(10 * 1000);
    }
}

ProgramResult run_program(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                          int timeout_ms)
{
    RunningProgram program;
    if (!start_program(&program, argv, env)) {
        if (program.out_fd >= 0)
            close(program.out_fd);
        if (program.err_fd >= 0)
            close(program.err_fd);
        return ProgramResult{};
    }
    return wait_program(&program, timeout_ms);
}

std::string padded_argument(char pad, const std::string &tail)
{
    // The result is exactly SUPPORT_LONGEST_ARGUMENT bytes with tail at its end. tail must not be
    // longer than that, or the unsigned subtraction wraps round.
    return std::string(SUPPORT_LONGEST_ARGUMENT - tail.size(), pad) + tail;
}

std::vector<std::string> pixgrid_argv(const std::vector<std::string> &options)
{
    std::vector<std::string> argv = {pixgrid_path()};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

std::string note_mismatch(const std::string &err, const std::vector<std::string> &sizes)
{
    if (sizes.empty())
        return err.empty() ? "" : "a note where none is due: " + err;
    // The first newline must also be the last character: "a\n" passes, while "a\nb\n" and an
    // unfinished "a" do not.
    if (err.empty() || err.find('\n') != err.size() - 1)
        return "not one line: \"" + err + "\"";
    if (err.find("fatal error: ") != std::string::npos || err.find("usage:") != std::string::npos)
        return "an error, not a note: " + err;
    for (const std::string &size : sizes)
        if (err.find(size) == std::string::npos)
            return "no " + size + " in " + err;
    return "";
}

std::string describe(const ProgramResult &result)
{
    std::string text;
    if (!result.started)
        text = "did not start";
    else if (result.timed_out)
        text = "timed out and was killed";
    else if (result.exited)
        text = "exited with status " + std::to_string(result.exit_status);
    else
        text = "died by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) + ")";
    return text + "; stderr:\n" + result.err + "stdout:\n" + result.out;
}

long long process_cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may itself hold spaces or ")", so fields are
    // counted from the last ")"; the +2 below skips it and the space after it.
    size_t name_end = text.rfind(')');
    if (name_end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // Fields 14 and 15 are the user and system time in clock ticks, summed over the process's
    // threads.
    for (int i = 3; i <= 15 && fields >> field; i++) {  // field 3 is the state
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return utime + stime;
}
