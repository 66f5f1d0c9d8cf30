// Sockets that hang or refuse their clients (see hostile_socket.h).
#include "hostile_socket.h"

#include <cstddef>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Opens listening sockets on which nothing is ever read or written. The kernel completes a
// connection from the listen backlog without an accept, so a client connects and then waits for an
// answer. close_each_connection adds a thread that accepts and closes instead, and close_hostile
// ends that thread before it closes the socket.
constexpr int HOSTILE_POLL_MS = 20;  // how soon the closer sees stop

}  // namespace

bool listen_on(HostileSocket *hostile, const std::string &path, bool abstract)
{
    sockaddr_un name = {};
    name.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    // Leaves room for the closing null of a path or the leading null of an abstract name: of
    // Linux's 108 bytes, a path may take 107 and an abstract name 106.
    if (path.size() + offset >= sizeof name.sun_path)
        return false;
    memcpy(name.sun_path + offset, path.data(), path.size());
    // An abstract name is all the bytes counted here, so passing the whole structure's size would
    // bind a different name.
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    hostile->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return hostile->fd >= 0 && bind(hostile->fd, reinterpret_cast<sockaddr *>(&name), size) == 0 &&
           listen(hostile->fd, 64) == 0;
}

// Bound at 127.0.0.1 to a port of the kernel's choice; -1 where none.
static int bound_tcp_socket(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in name = {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof name;
    // Port 6000 itself is turned away too, so the display number is at least 1.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&name), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&name), &size) != 0 ||
        ntohs(name.sin_port) <= 6000) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *port = ntohs(name.sin_port);
    return fd;
}

bool listen_on_tcp(HostileSocket *hostile, int *port)
{
    hostile->fd = bound_tcp_socket(port);
    return hostile->fd >= 0 && listen(hostile->fd, 64) == 0;
}

int refused_tcp_port()
{
    int port = -1;
    int fd = bound_tcp_socket(&port);
    if (fd < 0)
        return -1;
    close(fd);  // bound but never listening: the kernel refuses connections to it
    return port;
}

void close_each_connection(HostileSocket *hostile)
{
    // The thread keeps this pointer, so *hostile must stay in place until close_hostile.
    hostile->closer = std::thread([hostile] {
        while (!hostile->stop) {
            // The timeout brings the loop back to stop even when no client comes.
            pollfd ready = {hostile->fd, POLLIN, 0};
            if (poll(&ready, 1, HOSTILE_POLL_MS) > 0) {
                int client = accept(hostile->fd, nullptr, nullptr);
                if (client >= 0)
                    close(client);
            }
        }
    });
}

void close_hostile(HostileSocket *hostile)
{
    hostile->stop = true;
    if (hostile->closer.joinable())
        hostile->closer.join();
    if (hostile->fd >= 0)
        close(hostile->fd);
    hostile->fd = -1;
}
