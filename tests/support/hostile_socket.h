// A Unix socket that listens and never answers, or closes every connection
// at once: a display server or bus that hangs, or that refuses its clients.
#pragma once
#include <atomic>
#include <string>
#include <thread>

struct HostileSocket {
    int fd = -1;
    std::thread closer;  // only while it closes each connection
    std::atomic<bool> stop{false};
};

// Listens at path, in the abstract namespace if asked; silent until
// close_each_connection.
bool listen_on(HostileSocket *hostile, const std::string &path, bool abstract);
// The same on TCP at 127.0.0.1, on a port the kernel picks (above 6000,
// so that it is an X display's: 6000 + N), given in *port.
bool listen_on_tcp(HostileSocket *hostile, int *port);
// A port at 127.0.0.1 where nothing listens, so that a connection is refused.
int refused_tcp_port();
// From now on accepts and closes every connection.
void close_each_connection(HostileSocket *hostile);
void close_hostile(HostileSocket *hostile);
