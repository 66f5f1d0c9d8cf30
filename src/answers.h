// Whether a server answers, asked with a deadline of pixgrid's own: the X
// server, the Wayland compositor (on a connection of its own, or on SDL's)
// and the D-Bus session bus. Xlib, libwayland and libdbus wait for ever on
// a server that accepts a connection and then says nothing; these ask the
// same question first and give up when the deadline passes.
//
// The parsers of the addresses are pure functions, tested on fixed texts.
#pragma once
#include <cstddef>

struct wl_display;
struct wl_event_queue;

constexpr int ANSWER_YES = 0;     // it answered in time, or was not asked
constexpr int ANSWER_CLOSED = 1;  // it refused the connection or closed it
constexpr int ANSWER_SILENT = 2;  // it took the connection and said nothing in time

// How long a server may take to answer: far above what a live one needs on
// a busy machine, short enough that a user sees the message at once.
constexpr int ANSWER_LIMIT_MS = 2000;

constexpr size_t ANSWER_SOCKET_SIZE = 108;  // sun_path's

// A local socket: its path, or its name in the abstract namespace.
struct SocketAddress {
    bool abstract;
    char path[ANSWER_SOCKET_SIZE];
};

// The local sockets of an X display name (":0", ":1.0", "unix:2"): the
// abstract one that Xlib tries first, then the file; false for a name that
// is not local (a host name) or not a display name at all.
bool x_display_sockets(const char *display, SocketAddress *abstract, SocketAddress *file);
// A display name that Xlib reaches over TCP ("host:N", "tcp/host:N",
// "[::1]:N", each with an optional ".screen"): the host, without brackets,
// and the port 6000 + N; false for a local name or one that is no display
// name at all.
constexpr size_t ANSWER_HOST_SIZE = 256;
bool x_display_tcp(const char *display, char *host, size_t host_size, int *port);
// The socket of a D-Bus address whose first entry is "unix:path=..." or
// "unix:abstract=..."; false for any other.
bool dbus_socket(const char *address, SocketAddress *socket);

// The X server named by display (DISPLAY), on its local socket or over TCP
// (the host name looked up within the same deadline); ANSWER_YES for a
// name that is neither, which is not asked. Where the answer is
// ANSWER_CLOSED, *error (if not null) is the errno of the failed connection
// (ECONNREFUSED, ENOENT, EMFILE, ...), or 0 where the server took it and
// closed it, or ANSWER_HOST_UNKNOWN where the host name has no address.
constexpr int ANSWER_HOST_UNKNOWN = -1;
int x_server_answer(const char *display, int limit_ms, int *error = nullptr);
// A connection of pixgrid's own to the X server named by display (null:
// DISPLAY), only where it answers within ANSWER_LIMIT_MS: XOpenDisplay
// would wait for ever on a stopped one. Null where it doesn't, or where
// the connection fails.
typedef struct _XDisplay Display;
Display *open_answering_x_display(const char *display);
// The compositor on the connection that a launcher handed over in
// WAYLAND_SOCKET (value: the variable's text), before SDL 2 takes it:
// CLOSED where the text names no open stream socket of the local kind, or
// the peer closes or answers what no compositor would; SILENT where no
// answer comes in time. SDL 2.26 crashes on a connection that fails its
// first round trip and waits for ever on one that gives no answer. The
// question is a wl_display.sync of the wire's own, whose callback the
// compositor deletes again: the connection is left as a fresh one.
int wayland_socket_answer(const char *value, int limit_ms);
// The compositor on a connection already made (SDL's): CLOSED when the
// connection has broken, else whether a round trip comes back in time.
int connection_answer(wl_display *display, int limit_ms);
// The session bus at a D-Bus address: ANSWER_YES also for an address that
// is not a local socket, which is not asked.
int bus_answer(const char *address, int limit_ms);

// The one clock of the deadlines: monotonic milliseconds.
long long answer_clock_ms();

// A queue of pixgrid's own on a Wayland connection, so that the events of
// other users of the connection (SDL's) stay in their queues. Proxies made
// from the wrapper, and the objects that they make, send their events to
// the queue.
struct WaylandQueue {
    wl_display *display;
    wl_event_queue *queue;
    wl_display *wrapper;
};
// False where there is no memory to make one (nothing is left to close).
bool open_wayland_queue(wl_display *display, WaylandQueue *queue);
void close_wayland_queue(WaylandQueue *queue);
// A round trip on the queue, its events dispatched as they come, by the
// deadline: ANSWER_YES when it came back, ANSWER_CLOSED when the connection
// broke, ANSWER_SILENT when the deadline passed first.
int wayland_roundtrip(const WaylandQueue *queue, long long deadline_ms);
