// Preloaded into a server by the tests of the support's stops: the server's
// SIGTERM handler misses the first PIXGRID_DROP_SIGTERM deliveries ("all":
// every one), as Xvfb misses a signal that lands just before it sleeps.
// Each missed one is noted by a line in the file PIXGRID_DROP_SIGTERM_NOTE.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using SigactionCall = int (*)(int, const struct sigaction *, struct sigaction *);

volatile sig_atomic_t drops_left;
const char *note_path;
struct sigaction server_action;

void note_drop()
{
    if (!note_path)
        return;
    int fd = open(note_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char line[] = "dropped SIGTERM\n";
    ssize_t ignored = write(fd, line, sizeof line - 1);
    (void)ignored;
    close(fd);
}

void filter(int signal, siginfo_t *info, void *context)
{
    if (drops_left != 0) {
        if (drops_left > 0)
            drops_left = drops_left - 1;
        note_drop();
        return;
    }
    if (server_action.sa_flags & SA_SIGINFO)
        server_action.sa_sigaction(signal, info, context);
    else if (server_action.sa_handler != SIG_IGN && server_action.sa_handler != SIG_DFL)
        server_action.sa_handler(signal);
    else
        _exit(128 + signal);
}

__attribute__((constructor)) void read_settings()
{
    const char *count = getenv("PIXGRID_DROP_SIGTERM");
    drops_left = !count ? 0 : strcmp(count, "all") == 0 ? -1 : atoi(count);
    note_path = getenv("PIXGRID_DROP_SIGTERM_NOTE");
}

}  // namespace

extern "C" int sigaction(int signal, const struct sigaction *action, struct sigaction *old)
{
    static SigactionCall real = reinterpret_cast<SigactionCall>(dlsym(RTLD_NEXT, "sigaction"));
    if (signal != SIGTERM || !action)
        return real(signal, action, old);
    server_action = *action;
    struct sigaction wrapped = *action;
    wrapped.sa_flags |= SA_SIGINFO;
    wrapped.sa_sigaction = filter;
    return real(signal, &wrapped, old);
}
