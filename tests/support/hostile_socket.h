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
// From now on accepts and closes every connection.
void close_each_connection(HostileSocket *hostile);
void close_hostile(HostileSocket *hostile);
