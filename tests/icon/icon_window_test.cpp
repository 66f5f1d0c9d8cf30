// The icon on pixgrid's real window, on a private Xvfb, in the form that the
// SDL in use hands the window manager: classic SDL as the window manager
// hints' pixmap and mask, sdl12-compat (SDL 2) as _NET_WM_ICON. Either way
// it must be the installed 32-pixel icon, and the window's picture the
// start picture as ever.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "icon_picture.h"
#include "pattern_model.h"
#include "platform.h"
#include "test_support.h"

namespace {

constexpr int ICON_POLL_US = 10000;
constexpr int ICON_END_MS = 5000;

// _NET_WM_ICON: width, height, then ARGB pixels, one to a 32-bit item
// (which Xlib hands over in longs). The first icon of the list.
bool read_net_wm_icon(Display *display, Window window, IconPicture *picture)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    Atom name = XInternAtom(display, "_NET_WM_ICON", False);
    if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) != Success ||
        !data)
        return false;
    const unsigned long *values = reinterpret_cast<const unsigned long *>(data);
    bool ok = format == 32 && items >= 2 && items - 2 >= values[0] * values[1];
    if (ok) {
        picture->width = static_cast<int>(values[0]);
        picture->height = static_cast<int>(values[1]);
        picture->pixels.clear();
        for (unsigned long i = 0; i < values[0] * values[1]; i++) {
            unsigned long argb = values[2 + i];
            Rgba colour = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                           static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
            picture->pixels.push_back(colour.a == 0 ? ICON_CLEAR : colour);
        }
    }
    XFree(data);
    return ok;
}

// The channel of a TrueColor pixel that this mask selects, as 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    unsigned long value = (pixel >> shift) & mask;
    return static_cast<uint8_t>(mask == 0xFF ? value : value * 255 / (mask ? mask : 1));
}

// The window manager hints' icon pixmap in the screen's visual, and its
// one-bit mask.
bool read_hints_icon(Display *display, Window window, IconPicture *picture)
{
    XWMHints *hints = XGetWMHints(display, window);
    if (!hints)
        return false;
    bool given = (hints->flags & IconPixmapHint) && (hints->flags & IconMaskHint);
    Pixmap pixmap = hints->icon_pixmap;
    Pixmap mask = hints->icon_mask;
    XFree(hints);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!given || !XGetGeometry(display, pixmap, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    XImage *colours = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    XImage *bits = XGetImage(display, mask, 0, 0, width, height, 1, ZPixmap);
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    bool ok = colours && bits;
    if (ok) {
        picture->width = static_cast<int>(width);
        picture->height = static_cast<int>(height);
        picture->pixels.clear();
        for (int row = 0; row < picture->height; row++)
            for (int column = 0; column < picture->width; column++) {
                unsigned long pixel = XGetPixel(colours, column, row);
                Rgba colour = {channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
                               channel(pixel, visual->blue_mask), 0xff};
                picture->pixels.push_back(XGetPixel(bits, column, row) ? colour : ICON_CLEAR);
            }
    }
    if (colours)
        XDestroyImage(colours);
    if (bits)
        XDestroyImage(bits);
    return ok;
}

TEST(WindowIcon, IsOnPixgridsWindowWhichShowsTheStartPicture)
{
    IconPicture installed = load_png(committed_icon_path(ICON_WINDOW_SIZE));
    ASSERT_EQ(installed.width, ICON_WINDOW_SIZE);
    WindowSession session;
    ASSERT_TRUE(begin_session(&session, 800, 600, {"--window"}, {}))
        << describe(end_session(&session, 0));
    bool compat = linked_sdl_is_compat();
    IconPicture shown;
    long long deadline = monotonic_ms() + SUPPORT_TIMEOUT_MS;
    bool read = false;
    while (!(read = compat ? read_net_wm_icon(session.display, session.info.window, &shown)
                           : read_hints_icon(session.display, session.info.window, &shown)) &&
           monotonic_ms() < deadline)
        usleep(ICON_POLL_US);
    EXPECT_TRUE(read) << (compat ? "no _NET_WM_ICON" : "no icon pixmap and mask in WM_HINTS");
    if (read) {
        EXPECT_EQ(first_icon_difference(installed, shown), "");
    }
    const ScreenState start = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HINT};
    Image last;
    EXPECT_TRUE(wait_for_image(
        session.display, session.info,
        [&start](const Image &image) { return picture_mismatch(image, start).empty(); },
        SUPPORT_TIMEOUT_MS, &last))
        << picture_mismatch(last, start) << "; " << save_image(last, "icon-window");
    EXPECT_TRUE(send_text(session.display, "q"));
    ProgramResult result = end_session(&session, ICON_END_MS);
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
}

}  // namespace
