// Whether a server answers, with a deadline: a request of the server's own
// protocol on a socket of pixgrid's own (or a round trip on SDL's Wayland
// connection), then poll for the first byte of the answer.
#include "answers.h"
#include <X11/Xlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

// ---- addresses ----

static bool set_socket(SocketAddress *socket, bool abstract, const char *path, size_t length)
{
    if (length == 0 || length >= sizeof socket->path)
        return false;
    socket->abstract = abstract;
    memcpy(socket->path, path, length);
    socket->path[length] = '\0';
    return true;
}

bool x_display_sockets(const char *display, SocketAddress *abstract, SocketAddress *file)
{
    if (!display)
        return false;
    const char *colon = strrchr(display, ':');
    if (!colon)
        return false;
    size_t host_length = static_cast<size_t>(colon - display);
    bool local = host_length == 0 || (host_length == 4 && !strncmp(display, "unix", 4));
    const char *number = colon + 1;
    size_t digits = strspn(number, "0123456789");
    if (!local || digits == 0 || digits > 9 || (number[digits] && number[digits] != '.'))
        return false;
    char path[ANSWER_SOCKET_SIZE];
    int length = snprintf(path, sizeof path, "/tmp/.X11-unix/X%.*s", static_cast<int>(digits), number);
    return length > 0 && set_socket(abstract, true, path, static_cast<size_t>(length)) &&
           set_socket(file, false, path, static_cast<size_t>(length));
}

// Xlib's form [protocol/]host:display[.screen], where the host is neither
// empty nor "unix" and the protocol, if any, is one of TCP's.
bool x_display_tcp(const char *display, char *host, size_t host_size, int *port)
{
    if (!display)
        return false;
    const char *slash = strchr(display, '/');
    const char *start = display;
    if (slash) {
        size_t length = static_cast<size_t>(slash - display);
        bool tcp = (length == 3 && !strncmp(display, "tcp", 3)) ||
                   (length == 4 && !strncmp(display, "inet", 4)) ||
                   (length == 5 && !strncmp(display, "inet6", 5));
        if (!tcp)
            return false;
        start = slash + 1;
    }
    const char *colon = strrchr(start, ':');
    if (!colon || colon == start || colon[-1] == ':')  // "::" is DECnet's
        return false;
    const char *number = colon + 1;
    size_t digits = strspn(number, "0123456789");
    if (digits == 0 || digits > 5 || (number[digits] && number[digits] != '.'))
        return false;
    long display_number = strtol(number, nullptr, 10);
    if (display_number > 65535 - 6000)
        return false;
    size_t length = static_cast<size_t>(colon - start);
    if (start[0] == '[' && length >= 2 && start[length - 1] == ']') {
        start++;
        length -= 2;
    }
    if (length == 0 || length >= host_size || (length == 4 && !strncmp(start, "unix", 4)))
        return false;
    memcpy(host, start, length);
    host[length] = '\0';
    *port = 6000 + static_cast<int>(display_number);
    return true;
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A D-Bus address value up to the next ',' or ';', with its %XX escapes undone.
static bool address_value(const char *value, SocketAddress *socket, bool abstract)
{
    char path[ANSWER_SOCKET_SIZE];
    size_t length = 0;
    for (const char *c = value; *c && *c != ',' && *c != ';'; c++) {
        if (length + 1 >= sizeof path)
            return false;
        if (*c == '%') {
            int high = hex_value(c[1]);
            int low = high < 0 ? -1 : hex_value(c[2]);
            if (low < 0)
                return false;
            path[length++] = static_cast<char>(high * 16 + low);
            c += 2;
        } else {
            path[length++] = *c;
        }
    }
    return set_socket(socket, abstract, path, length);
}

bool dbus_socket(const char *address, SocketAddress *socket)
{
    if (!address || strncmp(address, "unix:", 5))
        return false;
    for (const char *key = address + 5; *key && *key != ';';) {
        if (!strncmp(key, "path=", 5))
            return address_value(key + 5, socket, false);
        if (!strncmp(key, "abstract=", 9))
            return address_value(key + 9, socket, true);
        const char *next = strpbrk(key, ",;");
        if (!next || *next == ';')
            break;
        key = next + 1;
    }
    return false;
}

// ---- asking ----

long long answer_clock_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

static int remaining_ms(long long deadline)
{
    long long left = deadline - answer_clock_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for fd to become readable; false at the deadline.
static bool readable_by(int fd, long long deadline)
{
    pollfd entry = {fd, POLLIN, 0};
    for (;;) {
        int ready = poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Connects without blocking: a server that no longer accepts (its backlog
// full) makes connect fail with EAGAIN rather than wait. -1 when there is
// no such socket or it refuses; errno tells which.
static int connect_socket(const SocketAddress *address)
{
    sockaddr_un name = {};
    name.sun_family = AF_UNIX;
    size_t length = strlen(address->path);
    memcpy(name.sun_path + (address->abstract ? 1 : 0), address->path, length);
    socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length +
                                            (address->abstract ? 1 : 0));
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&name), size) == 0)
        return fd;
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

// Sends the request and waits for the first byte of any answer.
static int ask_socket(int fd, const void *request, size_t length, int limit_ms)
{
    long long deadline = answer_clock_ms() + limit_ms;
    int answer = ANSWER_SILENT;
    if (send(fd, request, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length))
        answer = errno == EAGAIN ? ANSWER_SILENT : ANSWER_CLOSED;
    else if (readable_by(fd, deadline)) {
        char byte;
        answer = recv(fd, &byte, 1, 0) == 1 ? ANSWER_YES : ANSWER_CLOSED;
    }
    close(fd);
    return answer;
}

// A connection that the server's backlog cannot take counts as silence.
static int answer_of_failed_connect()
{
    return errno == EAGAIN ? ANSWER_SILENT : ANSWER_CLOSED;
}

// The lookup of a host name, which may wait on a name server that never
// answers, within the deadline. The request lives on where the deadline
// passes first (glibc's helper thread still holds it), so it is static.
static addrinfo *look_up(const char *host, int port, long long deadline, int *answer)
{
    static char name[ANSWER_HOST_SIZE];
    static char service[8];
    static addrinfo hints;
    static gaicb request;
    static bool pending;  // an earlier lookup that never ended
    if (pending && gai_error(&request) == EAI_INPROGRESS) {
        *answer = ANSWER_SILENT;
        return nullptr;
    }
    snprintf(name, sizeof name, "%s", host);
    snprintf(service, sizeof service, "%d", port);
    hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    request = {};
    request.ar_name = name;
    request.ar_service = service;
    request.ar_request = &hints;
    gaicb *list[1] = {&request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
        *answer = ANSWER_CLOSED;
        return nullptr;
    }
    pending = true;
    while (gai_error(&request) == EAI_INPROGRESS) {
        int left = remaining_ms(deadline);
        if (left <= 0) {
            *answer = ANSWER_SILENT;
            return nullptr;
        }
        timespec wait = {left / 1000, (left % 1000) * 1000000L};
        gai_suspend(list, 1, &wait);
    }
    pending = false;
    if (gai_error(&request) != 0) {
        errno = ANSWER_HOST_UNKNOWN;
        *answer = ANSWER_CLOSED;
        return nullptr;
    }
    return request.ar_result;
}

// Connects to one of the host's addresses without blocking past the
// deadline: -1 with *answer set where none takes the connection.
static int connect_tcp(const char *host, int port, long long deadline, int *answer)
{
    addrinfo *addresses = look_up(host, port, deadline, answer);
    if (!addresses)
        return -1;
    int fd = -1;
    int error = ECONNREFUSED;
    *answer = ANSWER_CLOSED;
    for (addrinfo *address = addresses; address && fd < 0; address = address->ai_next) {
        fd = socket(address->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = errno;
            continue;
        }
        if (connect(fd, address->ai_addr, address->ai_addrlen) == 0)
            break;
        error = errno;
        if (error == EINPROGRESS) {
            pollfd entry = {fd, POLLOUT, 0};
            int ready = poll(&entry, 1, remaining_ms(deadline));
            socklen_t size = sizeof error;
            if (ready == 0)
                *answer = ANSWER_SILENT;
            else if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                     error == 0)
                break;
        }
        close(fd);
        fd = -1;
        if (*answer == ANSWER_SILENT)
            break;
    }
    freeaddrinfo(addresses);
    errno = error;
    return fd;
}

int x_server_answer(const char *display, int limit_ms, int *error)
{
    long long deadline = answer_clock_ms() + limit_ms;
    SocketAddress abstract;
    SocketAddress file;
    char host[ANSWER_HOST_SIZE];
    int port = 0;
    int fd = -1;
    int answer = ANSWER_CLOSED;
    if (x_display_sockets(display, &abstract, &file)) {
        fd = connect_socket(&abstract);  // Xlib's order: the abstract name, then the file
        if (fd < 0 && errno != EAGAIN)
            fd = connect_socket(&file);
        if (fd < 0)
            answer = answer_of_failed_connect();
    } else if (x_display_tcp(display, host, sizeof host, &port)) {
        fd = connect_tcp(host, port, deadline, &answer);
    } else {
        return ANSWER_YES;
    }
    if (fd < 0) {
        if (error)
            *error = errno;
        return answer;
    }
    if (error)
        *error = 0;
    // The connection set-up of X11 11.0, little-endian, without authorisation:
    // every server answers it at once, with success, failure or a demand.
    static const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return ask_socket(fd, setup, sizeof setup, remaining_ms(deadline));
}

int bus_answer(const char *address, int limit_ms)
{
    SocketAddress bus;
    if (!dbus_socket(address, &bus))
        return ANSWER_YES;
    int fd = connect_socket(&bus);
    if (fd < 0)
        return answer_of_failed_connect();
    // The first bytes of every D-Bus client: a NUL, then an AUTH line, which
    // the bus answers with OK or REJECTED. The uid goes as hex of its digits.
    char digits[16];
    snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(getuid()));
    char request[64] = "";
    size_t length = 1;
    length += static_cast<size_t>(snprintf(request + 1, sizeof request - 1, "AUTH EXTERNAL "));
    for (const char *d = digits; *d; d++)
        length += static_cast<size_t>(snprintf(request + length, sizeof request - length, "%02x",
                                               static_cast<unsigned char>(*d)));
    length += static_cast<size_t>(snprintf(request + length, sizeof request - length, "\r\n"));
    return ask_socket(fd, request, length, limit_ms);
}

static void round_trip_done(void *data, wl_callback *, uint32_t)
{
    *static_cast<bool *>(data) = true;
}

static const wl_callback_listener round_trip_listener = {round_trip_done};

// One step of reading: true to go on, with *answer set when it is decided.
// The sync's callback has a queue of its own, so that SDL's events stay in
// SDL's queue for SDL to dispatch.
static bool read_step(wl_display *display, wl_event_queue *queue, const bool *done,
                      long long deadline, int *answer)
{
    while (wl_display_prepare_read_queue(display, queue) != 0)
        if (wl_display_dispatch_queue_pending(display, queue) < 0) {
            *answer = ANSWER_CLOSED;
            return false;
        }
    if (*done) {
        wl_display_cancel_read(display);
        return false;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        *answer = ANSWER_CLOSED;
        return false;
    }
    if (!readable_by(wl_display_get_fd(display), deadline)) {
        wl_display_cancel_read(display);
        *answer = ANSWER_SILENT;
        return false;
    }
    if (wl_display_read_events(display) < 0 ||
        wl_display_dispatch_queue_pending(display, queue) < 0) {
        *answer = ANSWER_CLOSED;
        return false;
    }
    return true;
}

bool open_wayland_queue(wl_display *display, WaylandQueue *queue)
{
    queue->display = display;
    queue->queue = wl_display_create_queue(display);
    queue->wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (!queue->queue || !queue->wrapper) {
        close_wayland_queue(queue);
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(queue->wrapper), queue->queue);
    return true;
}

void close_wayland_queue(WaylandQueue *queue)
{
    if (queue->wrapper)
        wl_proxy_wrapper_destroy(queue->wrapper);
    if (queue->queue)
        wl_event_queue_destroy(queue->queue);
    queue->wrapper = nullptr;
    queue->queue = nullptr;
}

int wayland_roundtrip(const WaylandQueue *queue, long long deadline_ms)
{
    bool done = false;
    wl_callback *callback = wl_display_sync(queue->wrapper);
    if (!callback)
        return ANSWER_CLOSED;
    wl_callback_add_listener(callback, &round_trip_listener, &done);
    int answer = ANSWER_SILENT;
    while (!done && read_step(queue->display, queue->queue, &done, deadline_ms, &answer)) {
    }
    if (done)
        answer = ANSWER_YES;
    wl_callback_destroy(callback);
    return answer;
}

// Read as libwayland reads it: a whole decimal number, nothing after it.
static int socket_number(const char *value)
{
    if (!value || !*value)
        return -1;
    char *end = nullptr;
    errno = 0;
    long fd = strtol(value, &end, 10);
    if (errno || *end || fd < 0 || fd > INT_MAX)
        return -1;
    return static_cast<int>(fd);
}

static bool is_local_stream_client(int fd)
{
    struct stat status = {};
    int domain = 0;
    int type = 0;
    int listening = 0;
    socklen_t size = sizeof domain;
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
        getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX)
        return false;
    size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
        return false;
    size = sizeof listening;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening;
}

// The wire's words: an object, then the size in bytes (upper half) and the
// opcode (lower half), then the arguments; in the host's byte order.
constexpr uint32_t ANSWER_WL_DISPLAY = 1;
constexpr uint32_t ANSWER_WL_CALLBACK = 2;  // the first id a fresh client gives
constexpr uint32_t ANSWER_WL_SYNC = 0;
constexpr uint32_t ANSWER_WL_DONE = 0;
constexpr uint32_t ANSWER_WL_DELETE_ID = 1;
constexpr uint32_t ANSWER_WL_MESSAGE = 12;  // one header and one argument, in bytes

// The two events that answer the sync: the callback's done, and the
// display's delete_id of the callback, in either order.
static bool is_sync_answer(const uint32_t words[6])
{
    bool done_first = words[0] == ANSWER_WL_CALLBACK &&
                      words[1] == (ANSWER_WL_MESSAGE << 16 | ANSWER_WL_DONE);
    const uint32_t *deleted = done_first ? words + 3 : words;
    const uint32_t *done = done_first ? words : words + 3;
    return done[0] == ANSWER_WL_CALLBACK && done[1] == (ANSWER_WL_MESSAGE << 16 | ANSWER_WL_DONE) &&
           deleted[0] == ANSWER_WL_DISPLAY &&
           deleted[1] == (ANSWER_WL_MESSAGE << 16 | ANSWER_WL_DELETE_ID) &&
           deleted[2] == ANSWER_WL_CALLBACK;
}

int wayland_socket_answer(const char *value, int limit_ms)
{
    int fd = socket_number(value);
    if (fd < 0 || fcntl(fd, F_GETFD) < 0 || !is_local_stream_client(fd))
        return ANSWER_CLOSED;
    long long deadline = answer_clock_ms() + limit_ms;
    const uint32_t sync[3] = {ANSWER_WL_DISPLAY, ANSWER_WL_MESSAGE << 16 | ANSWER_WL_SYNC,
                              ANSWER_WL_CALLBACK};
    if (send(fd, sync, sizeof sync, MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof sync)
        return errno == EAGAIN ? ANSWER_SILENT : ANSWER_CLOSED;
    uint32_t words[6] = {};
    size_t got = 0;
    while (got < sizeof words) {
        if (!readable_by(fd, deadline))
            return ANSWER_SILENT;
        ssize_t count = recv(fd, reinterpret_cast<char *>(words) + got, sizeof words - got,
                             MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
            return ANSWER_CLOSED;
        if (count > 0)
            got += static_cast<size_t>(count);
    }
    return is_sync_answer(words) ? ANSWER_YES : ANSWER_CLOSED;
}

int connection_answer(wl_display *display, int limit_ms)
{
    if (wl_display_get_error(display))
        return ANSWER_CLOSED;
    long long deadline = answer_clock_ms() + limit_ms;
    WaylandQueue queue;
    if (!open_wayland_queue(display, &queue))
        return ANSWER_YES;  // no memory to ask with: nothing known against it
    int answer = wayland_roundtrip(&queue, deadline);
    close_wayland_queue(&queue);
    return answer;
}

Display *open_answering_x_display(const char *display)
{
    const char *name = display ? display : getenv("DISPLAY");
    if (!name || x_server_answer(name, ANSWER_LIMIT_MS) != ANSWER_YES)
        return nullptr;
    return XOpenDisplay(name);
}
