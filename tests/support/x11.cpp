// The program's window on the X server: finding it, reading its picture back
// and typing at it through the XTEST extension.
#include "test_support.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int X11_POLL_MS = 10;
constexpr int X11_MAX_DEPTH = 8;  // window tree levels searched; SDL uses two or three
// A server that stops answering (stopped, or wedged on a busy machine) would
// leave a round trip waiting for ever: each call of this file's below runs
// under this limit, and at it the test process ends with a message. The
// children it started end with it (PR_SET_PDEATHSIG).
constexpr int X11_ANSWER_LIMIT_MS = 2 * SUPPORT_TIMEOUT_MS;

// Grows over the whole process and is not reset, so a test compares the count before and after a
// step.
int x11_errors;
// How many guard_begin calls are still open; the alarm is set on the way from 0 to 1 and cleared
// on the way back to 0.
int x11_guard_depth;

// This runs in a signal handler, possibly in the middle of an Xlib call, so it uses only write and
// _exit. Functions such as fprintf or exit could wait on a lock that the interrupted code holds.
void answer_limit_reached(int)
{
    const char message[] = "test support: the X server did not answer in time\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

void set_answer_alarm(int ms)
{
    // The interval stays zero, so the timer fires once. 2500 ms becomes 2 s and 500000
    // microseconds, and 0 ms turns a running timer off.
    itimerval timer{};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// Every round trip of the tests lies between these two; nested calls keep
// the outermost limit.
void guard_begin()
{
    if (x11_guard_depth++ > 0)
        return;
    // The handler is in place before the timer runs, because SIGALRM's default action would end
    // the process without the message.
    signal(SIGALRM, answer_limit_reached);
    set_answer_alarm(X11_ANSWER_LIMIT_MS);
}

void guard_end()
{
    // Each guard_begin needs its guard_end on every path, or the alarm fires later in unrelated
    // code. Functions with early returns are therefore split into an unguarded body and a guarded
    // wrapper.
    if (--x11_guard_depth == 0)
        set_answer_alarm(0);
}

// Xlib's default handler ends the process on an error. Windows may vanish between being listed and
// being asked about, so here the error is counted and the failing call reports it by its result.
// Xlib ignores the value returned.
int count_error(Display *, XErrorEvent *)
{
    x11_errors++;
    return 0;
}

void pause_ms(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

std::vector<Window> children_of(Display *display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    // A window that is gone makes the query fail, and one without children gives a null list; both
    // end as an empty vector. The list belongs to Xlib's allocator, so it is copied and then
    // released with XFree.
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);  // bottom of the stack first
        XFree(children);
    }
    return result;
}

bool viewable(Display *display, Window window, XWindowAttributes *attributes)
{
    // IsViewable means that the window and all its ancestors are mapped, which is why
    // collect_viewable can drop a whole subtree at the first window that is not.
    return XGetWindowAttributes(display, window, attributes) &&
           attributes->map_state == IsViewable;
}

// The match is exact and tries two properties: the older WM_NAME first, then the UTF-8
// _NET_WM_NAME if that is absent or differs.
bool has_title(Display *display, Window window, const char *title)
{
    char *name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name) {
        match = strcmp(name, title) == 0;
        XFree(name);
    }
    if (match)
        return true;
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The length 256 counts units of four bytes, so at most the first 1024 bytes of the title are
    // read.
    if (XGetWindowProperty(display, window, net_wm_name, 0, 256, False, utf8, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        // With format 8 the item count is a count of bytes. Comparing the lengths first keeps
        // memcmp inside both strings.
        match = format == 8 && strlen(title) == items && memcmp(data, title, items) == 0;
        XFree(data);
    }
    return match;
}

// Every viewable window below `window`, bottom of the stack first and each
// window before its children (which lie above it).
void collect_viewable(Display *display, Window window, int depth, std::vector<Window> *found)
{
    // Depth 0 stands for the children of the window first passed in, and the limit keeps the
    // recursion bounded however deep the tree is.
    if (depth > X11_MAX_DEPTH)
        return;
    for (Window child : children_of(display, window)) {
        XWindowAttributes attributes;
        if (!viewable(display, child, &attributes))
            continue;
        found->push_back(child);
        collect_viewable(display, child, depth + 1, found);
    }
}

bool window_size(Display *display, Window window, int *width, int *height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

// Classic SDL shows a full-screen picture in a window of its own, not in the
// titled one: the content is the topmost viewable window of the title's size.
bool locate_window(Display *display, const char *title, WindowInfo *info)
{
    Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    collect_viewable(display, root, 0, &windows);
    *info = WindowInfo{};
    // The first match is kept, the lowest in the stack. Once it is found, the test on info->window
    // spares the remaining windows their title round trips.
    for (Window window : windows)
        if (!info->window && has_title(display, window, title))
            info->window = window;
    if (!info->window || !window_size(display, info->window, &info->width, &info->height))
        return false;
    // Each match replaces the one before, so the topmost wins. The titled window has its own size
    // too, and so is itself the content when no window above it matches.
    for (Window window : windows) {
        int width = 0;
        int height = 0;
        if (window_size(display, window, &width, &height) && width == info->width &&
            height == info->height)
            info->content = window;
    }
    Window child = 0;
    // A window's own x and y are relative to its parent. Translating the content's corner to the
    // root gives the coordinates that read_window and focus_window need, however deeply the window
    // is nested.
    return XTranslateCoordinates(display, info->content, root, 0, 0, &info->x, &info->y, &child);
}

int mask_shift(unsigned long mask)
{
    int shift = 0;
    // The mask 0xff00 gives 8. The test for zero is needed because an empty mask has no low bit to
    // stop at.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // The value is stretched from the mask's own range to 0..255. With the five-bit mask 0xf800
    // the top is 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131. An empty mask gives 0
    // instead of a division by zero.
    unsigned long value = (pixel & mask) >> mask_shift(mask);
    unsigned long top = mask >> mask_shift(mask);
    return static_cast<uint8_t>(top ? value * 255 / top : 0);
}

// One XTEST event, waited for until the server has taken it, so that the
// pause after it separates it in server time from the next one (a flush
// alone leaves the events to arrive together when the sender is slow).
bool press(Display *display, KeyCode code, bool down, int delay_ms)
{
    if (!XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime))
        return false;
    XSync(display, False);
    if (delay_ms > 0)
        pause_ms(delay_ms);
    return true;
}

bool tap(Display *display, KeyCode code, bool shifted, int delay_ms)
{
    KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    bool ok = true;
    if (shifted)
        ok = press(display, shift, true, delay_ms);
    // The release is sent only if the press was, and nothing is sent for the key if Shift could
    // not be pressed.
    ok = ok && press(display, code, true, delay_ms) && press(display, code, false, delay_ms);
    // Shift is released even when the key failed, or it would stay down for later input. The press
    // call stands before "&& ok" so that it is made in either case.
    if (shifted)
        ok = press(display, shift, false, delay_ms) && ok;
    return ok;
}

}  // namespace

Rgb pixel_at(const Image &image, int x, int y)
{
    // Pixels lie row by row from the top. The bounds are not checked, so x and y must be inside
    // the image; in a picture 100 wide, x = 5, y = 2 is element 205.
    return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                        static_cast<size_t>(x)];
}

Image crop_image(const Image &image, int x0, int y0, int width, int height)
{
    Image part;
    part.width = width;
    part.height = height;
    // The rectangle must lie wholly inside the source. Appending row by row gives the order that
    // pixel_at expects with the new width.
    for (int y = y0; y < y0 + height; y++)
        for (int x = x0; x < x0 + width; x++)
            part.pixels.push_back(pixel_at(image, x, y));
    return part;
}

bool find_colour(const Image &image, Rgb colour, int *x, int *y)
{
    // The outputs are the loop counters themselves: on true they stand at the first match in
    // reading order, on false they have run past the edge and are no position.
    for (*y = 0; *y < image.height; (*y)++)
        for (*x = 0; *x < image.width; (*x)++)
            if (pixel_at(image, *x, *y) == colour)
                return true;
    return false;
}

Display *open_display(const XvfbServer &server)
{
    // The handler applies to the whole process and not to one connection, and is set first so that
    // it already covers the opening.
    XSetErrorHandler(count_error);
    guard_begin();
    Display *display = XOpenDisplay(server.display.c_str());
    guard_end();
    return display;
}

void sync_display(Display *display)
{
    guard_begin();
    XSync(display, False);
    guard_end();
}

void close_display(Display *display)
{
    guard_begin();
    XCloseDisplay(display);
    guard_end();
}

int x_error_count()
{
    // Errors arrive asynchronously. After a request without a reply, sync_display must come first
    // or its error may not be counted yet.
    return x11_errors;
}

bool find_window(Display *display, const char *title, int timeout_ms, WindowInfo *info)
{
    long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        // The guard covers a single look, so the answer limit starts afresh with each attempt and
        // does not cut short a longer timeout_ms.
        guard_begin();
        bool found = locate_window(display, title, info);
        guard_end();
        if (found)
            return true;
        // The deadline is checked after a look, so a timeout of 0 still gives exactly one look;
        // begin_session relies on that.
        if (monotonic_ms() >= deadline)
            return false;
        pause_ms(X11_POLL_MS);
    }
}

static bool read_window_unguarded(Display *display, const WindowInfo &info, Image *image)
{
    *image = Image{};
    Window root = DefaultRootWindow(display);
    int screen_width = DisplayWidth(display, DefaultScreen(display));
    int screen_height = DisplayHeight(display, DefaultScreen(display));
    // XGetImage fails with an X error if the area reaches beyond the screen, so this is refused
    // beforehand: a 1920 wide window at x = 1 ends at 1921 on a 1920 wide screen. The image has
    // been emptied by then, so a failed read leaves no old picture.
    if (info.x < 0 || info.y < 0 || info.width <= 0 || info.height <= 0 ||
        info.x + info.width > screen_width || info.y + info.height > screen_height)
        return false;
    // From the root: with no window manager nothing covers the window, and
    // the root's contents are what the person at the monitor would see.
    XImage *shot = XGetImage(display, root, info.x, info.y, static_cast<unsigned>(info.width),
                             static_cast<unsigned>(info.height), AllPlanes, ZPixmap);
    if (!shot)
        return false;
    image->width = info.width;
    image->height = info.height;
    image->pixels.resize(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    for (int y = 0; y < info.height; y++)
        for (int x = 0; x < info.width; x++) {
            // XGetPixel deals with the image's byte order and pixel size, and the masks say where
            // each colour lies, so the loop is not tied to one screen format.
            unsigned long pixel = XGetPixel(shot, x, y);
            image->pixels[static_cast<size_t>(y) * static_cast<size_t>(info.width) +
                          static_cast<size_t>(x)] = {channel(pixel, shot->red_mask),
                                                     channel(pixel, shot->green_mask),
                                                     channel(pixel, shot->blue_mask)};
        }
    XDestroyImage(shot);
    return true;
}

bool wait_for_image(Display *display, const WindowInfo &info,
                    const std::function<bool(const Image &)> &predicate, int timeout_ms,
                    Image *last)
{
    long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        // The predicate sees only pictures that were read successfully. It runs outside the guard,
        // since read_window guards itself, so a slow predicate does not use up the server's time
        // limit.
        if (read_window(display, info, last) && predicate(*last))
            return true;
        if (monotonic_ms() >= deadline)
            return false;
        pause_ms(X11_POLL_MS);
    }
}

std::string save_image(const Image &image, const std::string &name)
{
    std::string path = scratch_path(name) + ".ppm";
    FILE *file = fopen(path.c_str(), "wb");
    // The failure comes back as text in place of the path, so a caller that puts the result in a
    // message needs no separate case.
    if (!file)
        return "(could not write " + path + ")";
    fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
    for (const Rgb &pixel : image.pixels) {
        unsigned char bytes[3] = {pixel.r, pixel.g, pixel.b};
        fwrite(bytes, 1, 3, file);
    }
    fclose(file);
    return path;
}

bool read_ppm(const std::string &data, Image *image)
{
    int width = 0;
    int height = 0;
    int maximum = 0;
    int header = 0;
    // %n stores the length read so far and does not add to the count, hence 3 for four arguments.
    // A header with a comment line is refused.
    if (sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3 ||
        maximum != 255 || width <= 0 || height <= 0)
        return false;
    // For "P6\n2 1\n255\n" the header length is 10, so the pixels start at 11, and two pixels need
    // 17 bytes in all.
    size_t start = static_cast<size_t>(header) + 1;  // one white-space byte after the maximum
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The length is checked before *image is touched, so a picture cut short leaves it as it was.
    // Extra bytes at the end are ignored.
    if (data.size() < start + count * 3)
        return false;
    image->width = width;
    image->height = height;
    image->pixels.resize(count);
    for (size_t i = 0; i < count; i++) {
        // Read as unsigned, since a plain char may be signed and would turn 200 into -56.
        const unsigned char *rgb = reinterpret_cast<const unsigned char *>(&data[start + i * 3]);
        image->pixels[i] = {rgb[0], rgb[1], rgb[2]};
    }
    return true;
}

static bool focus_window_unguarded(Display *display, const WindowInfo &info)
{
    int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, screen, info.x + info.width / 2, info.y + info.height / 2,
                         CurrentTime);
    // With no window manager, nobody else gives the window the focus. If it is not viewable the
    // server answers with an error, which the sync below brings in for x_error_count; the result
    // here is true all the same.
    XSetInputFocus(display, info.window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return true;
}

static bool send_text_unguarded(Display *display, const char *text, int delay_ms)
{
    for (const char *cursor = text; *cursor; cursor++) {
        unsigned char character = static_cast<unsigned char>(*cursor);
        // Control characters such as a newline are refused here and go through send_key by name.
        // Characters before the refused one have already been typed.
        if (character < 0x20 || character > 0x7e)
            return false;
        // Printable ASCII characters are their own keysyms.
        KeySym symbol = character;
        KeyCode code = XKeysymToKeycode(display, symbol);
        if (!code)
            return false;
        // Level 0 is the key without Shift and level 1 with it. For 'A' level 0 is 'a', so Shift
        // is needed and level 1 confirms it. A character on neither level is refused, because the
        // key would type something else.
        bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
        if (shifted && XkbKeycodeToKeysym(display, code, 0, 1) != symbol)
            return false;
        if (!tap(display, code, shifted, delay_ms))
            return false;
    }
    return true;
}

static bool send_key_unguarded(Display *display, const char *name, int delay_ms)
{
    // X has no keysym called plain "Shift", so that name stands for the left one.
    KeySym symbol = XStringToKeysym(strcmp(name, "Shift") == 0 ? "Shift_L" : name);
    if (symbol == NoSymbol)
        return false;
    KeyCode code = XKeysymToKeycode(display, symbol);
    // No Shift is added, so the name "A" presses the same key as "a". A keycode of 0 means that no
    // key carries the symbol.
    return code && tap(display, code, false, delay_ms);
}

static bool send_close_request_unguarded(Display *display, const WindowInfo &info)
{
    XEvent event{};
    // This is the message a window manager sends when its close button is used: the program is
    // asked to close and its connection is not cut.
    event.xclient.type = ClientMessage;
    event.xclient.window = info.window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. A nonzero status says only that the request was sent, not that the program will
    // close.
    Status sent = XSendEvent(display, info.window, False, NoEventMask, &event);
    XSync(display, False);
    return sent != 0;
}

// Classic SDL maps its window before it sets up the window's image, and
// that ends with XSync(display, True), which throws away every event
// queued by then: a key sent as soon as the window shows is lost. Once the
// first frame is there SDL_SetVideoMode has returned; every first frame of
// pixgrid's crosses the window's middle row with a line of the crosshatch,
// also where a scaled picture has black bars at the edges. Not a condition
// of the session: where no frame comes in time the case's own checks say so.
static void wait_for_first_frame(WindowSession *session, long long deadline)
{
    WindowInfo row = session->info;
    row.y += row.height / 2;
    row.height = 1;
    Image image;
    wait_for_image(
        session->display, row,
        [session](const Image &shown) {
            bool drawn = false;
            for (const Rgb &pixel : shown.pixels)
                drawn = drawn || !(pixel == Rgb{0, 0, 0});
            return drawn || !program_running(session->program);
        },
        static_cast<int>(std::max(0LL, deadline - monotonic_ms())), &image);
}

bool begin_session(WindowSession *session, int screen_width, int screen_height,
                   const std::vector<std::string> &options, const std::vector<std::string> &env)
{
    XvfbServer server;
    if (!start_xvfb(&server, screen_width, screen_height)) {
        *session = WindowSession{};
        return false;
    }
    return begin_session_on(session, server, options, env, SUPPORT_TIMEOUT_MS);
}

bool begin_session_on(WindowSession *session, const XvfbServer &server,
                      const std::vector<std::string> &options, const std::vector<std::string> &env,
                      int window_timeout_ms)
{
    *session = WindowSession{};
    session->server = server;
    session->display = open_display(session->server);
    if (!session->display)
        return false;
    std::vector<std::string> full_env = xvfb_env(session->server);
    full_env.insert(full_env.end(), env.begin(), env.end());
    if (!start_program(&session->program, pixgrid_argv(options), full_env))
        return false;
    long long deadline = monotonic_ms() + window_timeout_ms;
    while (!find_window(session->display, "pixgrid", 0, &session->info)) {
        if (!program_running(session->program) || monotonic_ms() >= deadline)
            return false;
        pause_ms(X11_POLL_MS);
    }
    wait_for_first_frame(session, deadline);
    return focus_window(session->display, session->info);
}

ProgramResult end_session(WindowSession *session, int timeout_ms)
{
    // The program is waited for first, because it still needs the server while it finishes. Our
    // connection then closes before the server stops, since Xlib treats a lost connection as
    // fatal.
    ProgramResult result = wait_program(&session->program, timeout_ms);
    if (session->display)
        close_display(session->display);
    stop_xvfb(&session->server);
    *session = WindowSession{};
    return result;
}

bool read_window(Display *display, const WindowInfo &info, Image *image)
{
    guard_begin();
    // The result is held in a variable so that guard_end runs whichever return the body took; the
    // wrappers below do the same.
    bool read = read_window_unguarded(display, info, image);
    guard_end();
    return read;
}

bool focus_window(Display *display, const WindowInfo &info)
{
    guard_begin();
    bool focused = focus_window_unguarded(display, info);
    guard_end();
    return focused;
}

bool send_text(Display *display, const char *text, int delay_ms)
{
    guard_begin();
    // One limit covers the whole text, pauses included: a shifted character takes four events, so
    // at 50 ms each it uses 200 ms. Long texts with long delays have to stay under
    // X11_ANSWER_LIMIT_MS.
    bool sent = send_text_unguarded(display, text, delay_ms);
    guard_end();
    return sent;
}

bool send_key(Display *display, const char *name, int delay_ms)
{
    guard_begin();
    bool sent = send_key_unguarded(display, name, delay_ms);
    guard_end();
    return sent;
}

bool send_close_request(Display *display, const WindowInfo &info)
{
    guard_begin();
    bool sent = send_close_request_unguarded(display, info);
    guard_end();
    return sent;
}
