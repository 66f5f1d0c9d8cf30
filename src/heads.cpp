// The heads of an X screen through Xinerama, and the choice among them.
#include "heads.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

bool reads_x11_heads(bool compat, const char *video_driver, const char *x_display)
{
    if (compat || !x_display || !*x_display)
        return false;
    return !video_driver || !*video_driver || !strcmp(video_driver, "x11");
}

const char *head_request(const char *display_variable, const char *head_variable)
{
    return display_variable ? display_variable : head_variable;
}

// SDL's own reading of the number (atoi's: leading blanks, a sign, digits,
// whatever follows ignored), so that pixgrid and sdl12-compat agree on it;
// but text without digits names no head rather than head 0.
static bool parse_head_number(const char *text, int *number)
{
    if (!text)
        return false;
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *number = static_cast<int>(value);
    return true;
}

int choose_head(const Head *heads, int count, const char *request)
{
    if (count <= 0)
        return -1;
    int number;
    if (parse_head_number(request, &number))
        for (int i = 0; i < count; i++)
            if (heads[i].number == number)
                return i;
    return 0;
}

int read_x11_heads(const char *x_display, Head *heads, int max)
{
    Display *display = XOpenDisplay(x_display);
    if (!display)
        return 0;
    int event_base, error_base, count = 0;
    XineramaScreenInfo *screens = nullptr;
    if (XineramaQueryExtension(display, &event_base, &error_base) && XineramaIsActive(display))
        screens = XineramaQueryScreens(display, &count);
    if (!screens)
        count = 0;
    if (count > max)
        count = max;
    for (int i = 0; i < count; i++)
        heads[i] = {screens[i].screen_number, screens[i].x_org, screens[i].y_org,
                    screens[i].width, screens[i].height};
    if (screens)
        XFree(screens);
    XCloseDisplay(display);
    return count;
}
