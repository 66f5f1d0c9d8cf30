// The picture on the screen stays the model's when the window is disturbed:
// scribbled on and exposed, covered by another window and uncovered, made
// larger by another client. On sdl12-compat with pixgrid's own settings on
// a machine with no GPU, frames go straight into SDL 2's window surface
// (src/present.h), which nothing else puts back; on classic SDL, and on any
// other path, SDL puts its own picture back. The same table runs on both.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "case_name.h"
#include "pattern_model.h"
#include "platform.h"
#include "test_support.h"

namespace {

constexpr int DISPLAY_SCREEN_WIDTH = 800;
constexpr int DISPLAY_SCREEN_HEIGHT = 600;
constexpr int DISPLAY_WIDTH = 620;  // what --window opens
constexpr int DISPLAY_HEIGHT = 460;
constexpr int DISPLAY_COVER_MS = 200;  // the covering window stays this long

constexpr ScreenState DISPLAY_DOTS = {PATTERN_DOTS, PICTURE_RED, 32, 0, 0, OVERLAY_NONE};
constexpr ScreenState DISPLAY_LINES = {PATTERN_VERTICAL, PICTURE_RED, 32, 0, 0, OVERLAY_NONE};

// True where this run's pixgrid must take the window surface: sdl12-compat
// with SDL 2's software renderer, the caller's SDL_RENDER_DRIVER where it
// set one (that wins), else the one pixgrid's rules choose.
bool direct_path_expected()
{
    Platform platform = read_platform();
    platform.x_display = true;  // pixgrid's, on the session's Xvfb, which this process has not
    SdlSettings settings = sdl_settings(&platform);
    const char *renderer = getenv("SDL_RENDER_DRIVER");
    if (!renderer)
        renderer = setting_value(&settings, "SDL_RENDER_DRIVER");
    return platform.compat && renderer && !strcmp(renderer, "software");
}

// Draws a white block over the window's content, as a client may, and has
// the server report the window exposed, as after a change of stacking.
void scribble_and_expose(Display *display, const WindowInfo &info)
{
    GC gc = XCreateGC(display, info.content, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, info.content, gc, 0, 0, 200, 150);
    XFreeGC(display, gc);
    XClearArea(display, info.content, 0, 0, 0, 0, True);
    sync_display(display);
}

// A window of another client over the top left of pixgrid's, for a while.
void cover(Display *display, const WindowInfo &info)
{
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    Window window = XCreateWindow(display, DefaultRootWindow(display), info.x, info.y, 300, 200,
                                  0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    sync_display(display);
    usleep(DISPLAY_COVER_MS * 1000);
    XDestroyWindow(display, window);
    sync_display(display);
}

// Another client makes the window larger; the picture stays at its top left.
void grow(Display *display, const WindowInfo &info)
{
    XResizeWindow(display, info.window, DISPLAY_WIDTH + 100, DISPLAY_HEIGHT + 60);
    sync_display(display);
}

struct Disturbance {
    const char *name;
    void (*disturb)(Display *display, const WindowInfo &info);
    // sdl12-compat's own renderer scales its screen to a window's new size:
    // 1:1 only on classic SDL and on the window surface.
    bool resizes;
};

void PrintTo(const Disturbance &d, std::ostream *out)
{
    *out << d.name;
}

class Disturbed : public testing::TestWithParam<Disturbance> {
protected:
    void SetUp() override
    {
        trace = scratch_path("display-trace");
        ASSERT_TRUE(begin_session(&session, DISPLAY_SCREEN_WIDTH, DISPLAY_SCREEN_HEIGHT,
                                  {"--window"}, fault_env({fault_trace_setting(trace)})))
            << describe(end_session(&session, 0));
        ASSERT_EQ(session.info.width, DISPLAY_WIDTH);
        ASSERT_EQ(session.info.height, DISPLAY_HEIGHT);
    }
    void TearDown() override
    {
        end_session(&session, 0);
        unlink(trace.c_str());
    }

    void expect_state(const ScreenState &state, const char *when)
    {
        Image last;
        bool shown = wait_for_image(
            session.display, session.info,
            [&state](const Image &image) { return picture_mismatch(image, state).empty(); },
            SUPPORT_TIMEOUT_MS, &last);
        EXPECT_TRUE(shown) << when << ": " << picture_mismatch(last, state) << "; "
                           << save_image(last, "display-window");
    }

    WindowSession session;
    std::string trace;
};

TEST_P(Disturbed, TheModelsPictureComesBackAndKeysGoOn)
{
    if (GetParam().resizes && linked_sdl_is_compat() && !direct_path_expected())
        GTEST_SKIP() << "sdl12-compat's own renderer scales to the window's new size";
    ASSERT_TRUE(send_text(session.display, "d"));
    expect_state(DISPLAY_DOTS, "before");
    GetParam().disturb(session.display, session.info);
    expect_state(DISPLAY_DOTS, "after it");
    ASSERT_TRUE(send_text(session.display, "v"));
    expect_state(DISPLAY_LINES, "after the next key");
    std::string path_line = "SDL_GetWindowSurface " + std::to_string(DISPLAY_WIDTH) + "x" +
                            std::to_string(DISPLAY_HEIGHT);
    EXPECT_EQ(has_line(read_text_file(trace), path_line), direct_path_expected())
        << "the window surface taken where it should be, and only there";
}

const Disturbance DISTURBANCES[] = {
    {"ScribbledAndExposed", scribble_and_expose, false},
    {"CoveredAndUncovered", cover, false},
    {"MadeLarger", grow, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Disturbed, testing::ValuesIn(DISTURBANCES),
                         case_name<Disturbance>);

}  // namespace
