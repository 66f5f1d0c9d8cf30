// The full-screen mode choice and --list-modes: on lists that the fault
// library makes up (dummy driver), and on the real list of an Xvfb at
// 1920 x 1080; and the size of the window that really opens.
#include "cli_helpers.h"
#include "pattern_model.h"
#include "main.h"
#include "platform.h"

namespace {

constexpr int CLI_SCREEN_WIDTH = 1920;
constexpr int CLI_SCREEN_HEIGHT = 1080;
const char *const CLI_HEADING = "SDL video modes:\n";
const char *const CLI_NO_MATCH = "no matching SDL video modes found\n";

// ---- made-up lists ----

struct ListCase {
    const char *name;
    const char *modes;  // PIXGRID_FAULT_LIST_MODES
    std::vector<std::string> options;
    int status;
    std::string err;
};

void PrintTo(const ListCase &c, std::ostream *out)
{
    *out << c.name;
}

class CliListModes : public testing::TestWithParam<ListCase> {};

TEST_P(CliListModes, ListsTheMatchingModes)
{
    const ListCase &c = GetParam();
    std::string trace;
    ProgramResult result =
        run_traced(c.options, CLI_DUMMY, {std::string("PIXGRID_FAULT_LIST_MODES=") + c.modes},
                   &trace);
    expect_ended(result, c.status, c.err);
    // The list is asked for with the full-screen flags, also after --window.
    EXPECT_TRUE(has_line(trace, "SDL_ListModes format=null flags=0x80000001")) << trace;
    EXPECT_EQ(trace.find("SDL_SetVideoMode"), std::string::npos) << trace;
}

const char *const CLI_THREE = "1600x900,1280x1024,1024x768";
const std::string CLI_THREE_LISTED = std::string(CLI_HEADING) + "  mode 0: 1600 x 900\n" +
                                     "  mode 1: 1280 x 1024\n" + "  mode 2: 1024 x 768\n";

std::string heading_then_fatal(const char *message)
{
    return CLI_HEADING + fatal(message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliListModes,
    testing::Values(
        ListCase{"Null", "null", {"--list-modes"}, 2,
                 heading_then_fatal("no SDL display modes available\n")},
        ListCase{"AnySize", "any", {"--list-modes"}, 2,
                 heading_then_fatal("all SDL resolutions available (on hardware?)\n")},
        // An empty list is a list: no match, not "no modes".
        ListCase{"Empty", "empty", {"--list-modes"}, 2, heading_then_fatal(CLI_NO_MATCH)},
        ListCase{"All", CLI_THREE, {"--list-modes"}, 0, CLI_THREE_LISTED},
        ListCase{"NegativeWidthIsAny", CLI_THREE, {"-x", "-5", "--list-modes"}, 0,
                 CLI_THREE_LISTED},
        ListCase{"WidthKeepsListPositions", CLI_THREE, {"-x", "1280", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 1: 1280 x 1024\n"},
        ListCase{"LaterWidthWins", CLI_THREE, {"-x", "1600", "-x", "1024", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 2: 1024 x 768\n"},
        ListCase{"HeightFilters", "1024x768,1280x1024,1366x768", {"-y", "768", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 0: 1024 x 768\n" + "  mode 2: 1366 x 768\n"},
        ListCase{"BothPresent", CLI_THREE, {"-x", "1024", "-y", "768", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 2: 1024 x 768\n"},
        ListCase{"BothAbsent", CLI_THREE, {"-x", "1024", "-y", "900", "--list-modes"}, 2,
                 heading_then_fatal(CLI_NO_MATCH)},
        ListCase{"ZeroWidth", CLI_THREE, {"-x", "0", "--list-modes"}, 2,
                 heading_then_fatal(CLI_NO_MATCH)},
        // Only what stands before --list-modes counts.
        ListCase{"WidthAfterList", CLI_THREE, {"--list-modes", "-x", "1280"}, 0, CLI_THREE_LISTED},
        ListCase{"JunkAfterList", CLI_THREE, {"--list-modes", "--bogus"}, 0, CLI_THREE_LISTED},
        ListCase{"WindowBeforeListNoMatch", CLI_THREE, {"--window", "--list-modes"}, 2,
                 heading_then_fatal(CLI_NO_MATCH)},
        ListCase{"WindowBeforeList", "800x600,620x460,620x480", {"--window", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 1: 620 x 460\n"},
        ListCase{"ShortWindowBeforeList", "800x600,620x460", {"-w", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 1: 620 x 460\n"},
        // The window default fills only a size not given before it.
        ListCase{"HeightThenWindow", "620x460,620x600,800x600", {"-y", "600", "-w", "--list-modes"},
                 0, std::string(CLI_HEADING) + "  mode 1: 620 x 600\n"},
        ListCase{"WidthValueIsWindow", "0x0,620x460", {"-x", "--window", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 0: 0 x 0\n"},
        // Sizes past 32767 are read as the unsigned 16 bits they are.
        ListCase{"WideEntry", "40000x30000,1024x768", {"-x", "40000", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 0: 40000 x 30000\n"},
        ListCase{"LargestEntries", "65535x65535", {"--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 0: 65535 x 65535\n"},
        // 65536 + 1024 must not be taken for 1024.
        ListCase{"WidthBeyond16Bits", "1024x768", {"-x", "66560", "--list-modes"}, 2,
                 heading_then_fatal(CLI_NO_MATCH)},
        // Saturated at INT_MAX, not wrapped round to a negative "any width".
        ListCase{"WidthPastIntMax", "1024x768", {"-x", "2147483648", "--list-modes"}, 2,
                 heading_then_fatal(CLI_NO_MATCH)},
        ListCase{"WidthBelowIntMin", "1024x768", {"-x", "-2147483649", "--list-modes"}, 0,
                 std::string(CLI_HEADING) + "  mode 0: 1024 x 768\n"}),
    case_name<ListCase>);

struct ChoiceCase {
    const char *name;
    const char *modes;
    std::vector<std::string> options;
    int width;  // the full-screen mode opened; 0: none, the run ends with err
    int height;
    std::string err;
};

void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class CliChooseMode : public testing::TestWithParam<ChoiceCase> {};

TEST_P(CliChooseMode, OpensTheChosenMode)
{
    const ChoiceCase &c = GetParam();
    FrameRun run = run_to_first_frame(c.options, CLI_DUMMY,
                                      {std::string("PIXGRID_FAULT_LIST_MODES=") + c.modes});
    if (c.width == 0) {
        EXPECT_FALSE(run.drew);
        expect_ended(run.result, 2, c.err);
        EXPECT_EQ(run.trace.find("SDL_SetVideoMode"), std::string::npos) << run.trace;
        return;
    }
    ASSERT_TRUE(run.drew) << describe(run.result);
    EXPECT_TRUE(has_line(run.trace, set_video_mode_line(c.width, c.height, CLI_FULLSCREEN_FLAGS)))
        << run.trace;
    EXPECT_TRUE(has_line(run.trace, "SDL_ShowCursor 0")) << "cursor not hidden:\n" << run.trace;
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliChooseMode,
    testing::Values(
        // A later mode wins when at least as wide and at least as tall.
        ChoiceCase{"EqualHeightWider", "1024x768,1280x768", {}, 1280, 768, ""},
        ChoiceCase{"EqualWidthTaller", "1024x600,1024x768", {}, 1024, 768, ""},
        ChoiceCase{"SmallerLaterLoses", "1280x1024,1024x768", {}, 1280, 1024, ""},
        // Larger one way and smaller the other: the list's order decides.
        ChoiceCase{"OrderDecidesA", "1280x1024,1600x900,1024x768", {}, 1280, 1024, ""},
        ChoiceCase{"OrderDecidesB", "1600x900,1280x1024", {}, 1600, 900, ""},
        ChoiceCase{"WidthGiven", "1600x900,1280x1024,1024x768", {"-x", "1280"}, 1280, 1024, ""},
        ChoiceCase{"WidthGivenTallest", "1024x600,1024x768,1280x1024,1024x700", {"-x", "1024"},
                   1024, 768, ""},
        ChoiceCase{"HeightGivenWidest", "1024x768,1366x768,1280x1024,1280x768", {"-y", "768"},
                   1366, 768, ""},
        ChoiceCase{"BothGiven", "1600x900,1024x768,800x600", {"-x", "1024", "-y", "768"}, 1024,
                   768, ""},
        ChoiceCase{"NegativeIsAny", "800x600,1024x768", {"-x", "-5", "-y", "-1"}, 1024, 768, ""},
        ChoiceCase{"LaterValueWins", "640x480,800x600", {"-x", "640", "-x", "800"}, 800, 600, ""},
        ChoiceCase{"Largest", "16383x1", {}, 16383, 1, ""},
        ChoiceCase{"Null", "null", {}, 0, 0, fatal("no SDL display modes available\n")},
        ChoiceCase{"AnySize", "any", {}, 0, 0,
                   fatal("all SDL resolutions available (on hardware?)\n")},
        ChoiceCase{"Empty", "empty", {}, 0, 0, fatal(CLI_NO_MATCH)},
        ChoiceCase{"NoMatch", "1024x768", {"-x", "1024", "-y", "600"}, 0, 0, fatal(CLI_NO_MATCH)},
        ChoiceCase{"WidthValueIsWindow", "620x460", {"-x", "--window"}, 0, 0,
                   fatal(CLI_NO_MATCH)},
        // Modes that a 32-bit SDL 1.2 screen cannot hold.
        ChoiceCase{"TooWide", "16384x768", {}, 0, 0,
                   fatal("video mode 16384 x 768 out of range (1 to 16383)\n")},
        ChoiceCase{"TooTall", "1024x20000", {}, 0, 0,
                   fatal("video mode 1024 x 20000 out of range (1 to 16383)\n")},
        ChoiceCase{"ZeroSize", "0x0", {}, 0, 0,
                   fatal("video mode 0 x 0 out of range (1 to 16383)\n")}),
    case_name<ChoiceCase>);

// ---- the real list of an Xvfb at 1920 x 1080 ----

// What SDL offers on such a server, asked of SDL itself: classic SDL offers
// the screen's one mode, the SDL 2 based layer the desktop size and common
// sizes that it scales. Either way the desktop's own size is there.
std::vector<ModeSize> real_modes(const XvfbServer &server)
{
    std::vector<ModeSize> modes = sdl_fullscreen_modes(server);
    bool desktop = false;
    for (const ModeSize &mode : modes)
        desktop = desktop || (mode.width == CLI_SCREEN_WIDTH && mode.height == CLI_SCREEN_HEIGHT);
    EXPECT_TRUE(desktop) << "SDL does not offer the desktop's own size among " << modes.size()
                         << " modes";
    return modes;
}

class CliRealScreen : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_xvfb(&server, CLI_SCREEN_WIDTH, CLI_SCREEN_HEIGHT));
        modes = real_modes(server);
    }
    void TearDown() override { stop_xvfb(&server); }

    void expect_listing(const std::vector<std::string> &options, int width, int height)
    {
        SCOPED_TRACE(testing::PrintToString(options));
        std::string lines = mode_listing(modes, width, height);
        ProgramResult result = run_program(pixgrid_argv(options), xvfb_env(server), CLI_LIMIT_MS);
        expect_ended(result, lines.empty() ? 2 : 0,
                     CLI_HEADING + (lines.empty() ? fatal(CLI_NO_MATCH) : lines));
    }

    XvfbServer server;
    std::vector<ModeSize> modes;
};

TEST_F(CliRealScreen, ListsTheServersModes)
{
    expect_listing({"--list-modes"}, -1, -1);
    expect_listing({"-x", "1280", "--list-modes"}, 1280, -1);
    expect_listing({"-y", "1080", "--list-modes"}, -1, 1080);
    expect_listing({"-x", "1024", "-y", "768", "--list-modes"}, 1024, 768);
    expect_listing({"--window", "--list-modes"}, 620, 460);
}

// The window that really opens on the server, and how the run then ends.
struct OpenCase {
    const char *name;
    std::vector<std::string> options;
    int width;  // full screen: 0 for the largest mode, or the width asked for,
    int height; // whose tallest mode in SDL's list opens (0)
    bool fullscreen;
};

void PrintTo(const OpenCase &c, std::ostream *out)
{
    *out << c.name;
}

// The tallest of SDL's modes of this width (the choice among equal widths);
// 0 when there is none.
int tallest_of_width(const std::vector<ModeSize> &modes, int width)
{
    int height = 0;
    for (const ModeSize &mode : modes)
        if (mode.width == width && mode.height > height)
            height = mode.height;
    return height;
}

class CliOpens : public testing::TestWithParam<OpenCase> {};

TEST_P(CliOpens, AWindowOfTheRightSize)
{
    const OpenCase &c = GetParam();
    int width = c.width ? c.width : CLI_SCREEN_WIDTH;
    int height = c.height ? c.height : CLI_SCREEN_HEIGHT;
    WindowSession session;
    if (c.fullscreen && c.width) {
        ASSERT_TRUE(start_xvfb(&session.server, CLI_SCREEN_WIDTH, CLI_SCREEN_HEIGHT));
        height = tallest_of_width(real_modes(session.server), c.width);
        if (height == 0) {
            // SDL offers no such mode on this server (classic SDL: only the desktop's).
            ProgramResult result =
                run_program(pixgrid_argv(c.options), xvfb_env(session.server), CLI_LIMIT_MS);
            stop_xvfb(&session.server);
            expect_ended(result, 2, fatal(CLI_NO_MATCH));
            return;
        }
        stop_xvfb(&session.server);
    }
    bool began = begin_session(&session, CLI_SCREEN_WIDTH, CLI_SCREEN_HEIGHT, c.options, {});
    WindowInfo info = session.info;
    // A window shows the first picture (full-screen pictures are the
    // scaling tests' business; a window smaller than the hint may show
    // none of the hint's ink, which the model asks for).
    bool whole_hint = width >= PICTURE_HINT_WIDTH && height >= PICTURE_HINT_HEIGHT;
    Image image;
    bool shown = began && (c.fullscreen || !whole_hint || wait_for_image(
                                               session.display, session.info,
                                               [](const Image &seen) {
                                                   return picture_mismatch(seen, PICTURE_START).empty();
                                               },
                                               CLI_LIMIT_MS, &image));
    // Classic SDL names and sizes its window before it takes over the full
    // screen, and taking it over ends with XSync(display, True), which
    // throws away every event already queued: a close request that comes in
    // between is lost (seen under heavy load, about one run in thirty), as a
    // key would be. A user would ask again, and so the test sends it again
    // each second until the run ends.
    if (began)
        repeat_until_ended(
            session.program, [&] { send_close_request(session.display, session.info); },
            CLI_LIMIT_MS);
    ProgramResult result = end_session(&session, CLI_LIMIT_MS);
    ASSERT_TRUE(began) << describe(result);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_TRUE(shown) << picture_mismatch(image, PICTURE_START) << " "
                       << save_image(image, std::string("cli-opens-") + c.name);
    // sdl12-compat scales any full-screen size but the desktop's, and says so.
    bool scaled = linked_sdl_is_compat() && c.fullscreen &&
                  (width != CLI_SCREEN_WIDTH || height != CLI_SCREEN_HEIGHT);
    if (!scaled) {
        expect_ended(result, 0, "");
        return;
    }
    EXPECT_TRUE(result.exited && result.exit_status == 0) << describe(result);
    EXPECT_EQ(note_mismatch(result.err, {std::to_string(width) + " x " + std::to_string(height),
                                         std::to_string(CLI_SCREEN_WIDTH) + " x " +
                                             std::to_string(CLI_SCREEN_HEIGHT)}),
              "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOpens,
    testing::Values(OpenCase{"FullScreen", {}, 0, 0, true},
                    OpenCase{"FullScreenWidth", {"-x", "1280"}, 1280, 0, true},
                    OpenCase{"Window", {"--window"}, 620, 460, false},
                    OpenCase{"ShortWindow", {"-w"}, 620, 460, false},
                    OpenCase{"WindowThenHeight", {"--window", "-y", "600"}, 620, 600, false},
                    OpenCase{"SizeThenWindow", {"-x", "800", "-y", "600", "-w"}, 800, 600, false},
                    OpenCase{"WidthBeforeWindow", {"-x", "800", "--window"}, 800, 460, false},
                    OpenCase{"WidthAfterWindow", {"--window", "-x", "800"}, 800, 460, false},
                    OpenCase{"NegativeBeforeWindow", {"-x", "-5", "-y", "-1", "-w"}, 620, 460,
                             false},
                    OpenCase{"Tiny", {"-w", "-x", "1", "-y", "1"}, 1, 1, false},
                    // Values no person types: as long as Linux passes, and bytes
                    // that are no UTF-8 after the digits.
                    OpenCase{"LongZeroPaddedWidth", {"--window", "-x", padded_argument('0', "800")},
                             800, 460, false},
                    OpenCase{"LongBlanksBeforeHeight", {"-y", padded_argument(' ', "600"), "-w"},
                             620, 600, false},
                    OpenCase{"InvalidBytesAfterDigits", {"--window", "-x", "640\xff\xfe"}, 640,
                             460, false}),
    case_name<OpenCase>);

// What a full-screen start asks of SDL, on the real server.
TEST(CliRealFullScreen, OpensTheLargestModeWithTheCursorHidden)
{
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, CLI_SCREEN_WIDTH, CLI_SCREEN_HEIGHT));
    FrameRun run = run_to_first_frame({}, xvfb_env(server), {});
    stop_xvfb(&server);
    ASSERT_TRUE(run.drew) << describe(run.result);
    EXPECT_TRUE(has_line(run.trace, set_video_mode_line(CLI_SCREEN_WIDTH, CLI_SCREEN_HEIGHT,
                                                        CLI_FULLSCREEN_FLAGS)))
        << run.trace;
    EXPECT_TRUE(has_line(run.trace, "SDL_ShowCursor 0")) << run.trace;
}

TEST(CliRealWindow, KeepsTheCursor)
{
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, 800, 600));
    FrameRun run = run_to_first_frame({"--window"}, xvfb_env(server), {});
    stop_xvfb(&server);
    ASSERT_TRUE(run.drew) << describe(run.result);
    EXPECT_TRUE(has_line(run.trace, set_video_mode_line(620, 460, 0))) << run.trace;
    EXPECT_EQ(run.trace.find("SDL_ShowCursor"), std::string::npos) << run.trace;
}

// A screen that must be locked is locked and unlocked around each drawing:
// the first frame still shows.
TEST(CliMustLock, FirstFrameShows)
{
    WindowSession session;
    bool began = begin_session(&session, 800, 600, {"--window"}, fault_env({"PIXGRID_FAULT_MUST_LOCK=1"}));
    Image image;
    bool shown = began && wait_for_image(
                              session.display, session.info,
                              [](const Image &shot) {
                                  return pixel_at(shot, 0, 0) == PICTURE_RED &&
                                         pixel_at(shot, 1, 1) == PICTURE_BLACK;
                              },
                              CLI_LIMIT_MS, &image);
    if (began)
        send_text(session.display, "q");
    ProgramResult result = end_session(&session, CLI_LIMIT_MS);
    ASSERT_TRUE(began) << describe(result);
    EXPECT_TRUE(shown) << save_image(image, "cli-must-lock");
    expect_ended(result, 0, "");
}

// ---- the screen to open, decided on fixed records ----

constexpr int SCREEN_LIST = 0;  // the case's modes
constexpr int SCREEN_LIST_NONE = 1;
constexpr int SCREEN_LIST_ANY = 2;

struct ScreenCase {
    const char *name;
    bool compat;
    const char *driver;
    int desktop_width;  // SDL's current size when SDL_Init found it
    int desktop_height;
    std::vector<SDL_Rect> modes;  // SDL's full-screen list, in its order
    ScreenRequest request;
    ScreenChoice choice;
    int list = SCREEN_LIST;
    int output_scale = 0;  // one Wayland output at this scale; 0: none
    bool two_heads = false;  // classic SDL's X11 with 1920 x 1080 and the named 1280 x 1024
};

void PrintTo(const ScreenCase &c, std::ostream *out)
{
    *out << c.name;
}

class ScreenChoiceRule : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenChoiceRule, FromTheRequestThePlatformAndTheList)
{
    const ScreenCase &c = GetParam();
    Platform platform = {};
    platform.compat = c.compat;
    set_video_driver(&platform, c.driver);
    platform.desktop_width = c.desktop_width;
    platform.desktop_height = c.desktop_height;
    if (c.output_scale) {
        platform.compositor = true;
        platform.output_count = 1;
        platform.outputs[0] = {1920, 1080, c.output_scale, 1920 / c.output_scale,
                               1080 / c.output_scale};
    }
    platform.named_head = -1;
    if (c.two_heads) {
        platform.head_count = 2;
        platform.heads[0] = {0, 0, 0, 1920, 1080};
        platform.heads[1] = {1, 1920, 0, 1280, 1024};
        platform.named_head = 1;
    }
    std::vector<SDL_Rect> sizes = c.modes;
    std::vector<SDL_Rect *> list;
    for (SDL_Rect &size : sizes)
        list.push_back(&size);
    list.push_back(nullptr);
    SDL_Rect **modes = c.list == SCREEN_LIST_NONE  ? nullptr
                       : c.list == SCREEN_LIST_ANY ? reinterpret_cast<SDL_Rect **>(-1)
                                                   : list.data();
    ScreenChoice choice = choose_screen(&c.request, &platform, modes);
    EXPECT_EQ(choice.refusal, c.choice.refusal);
    EXPECT_EQ(choice.fullscreen, c.choice.fullscreen);
    EXPECT_EQ(choice.width, c.choice.width);
    EXPECT_EQ(choice.height, c.choice.height);
    EXPECT_EQ(choice.window_scale, c.choice.window_scale);
    EXPECT_EQ(choice.desktop_width, c.choice.desktop_width);
    EXPECT_EQ(choice.desktop_height, c.choice.desktop_height);
}

const std::vector<SDL_Rect> SCREEN_X11_MODES = {{0, 0, 1920, 1080}, {0, 0, 1280, 1024},
                                                {0, 0, 800, 600}};
constexpr ScreenRequest SCREEN_FULL = {-1, -1, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenChoiceRule,
    testing::Values(
        // Classic SDL switches the mode within the X screen only: the
        // desktop's own size, or the one asked for.
        ScreenCase{"ClassicDesktopSize", false, "x11", 1280, 1024, SCREEN_X11_MODES, SCREEN_FULL,
                   {SCREEN_OK, true, 1280, 1024, 0, 1280, 1024}},
        ScreenCase{"ClassicWidthOnly", false, "x11", 1280, 1024, SCREEN_X11_MODES,
                   {800, -1, true}, {SCREEN_OK, true, 800, 600, 0, 1280, 1024}},
        ScreenCase{"ClassicNoSuchMode", false, "x11", 1280, 1024, SCREEN_X11_MODES,
                   {1000, -1, true}, {SCREEN_NO_MATCH, true, 1000, -1, 0, 1280, 1024}},
        // sdl12-compat scales any other size to the desktop: its own size.
        ScreenCase{"CompatDesktopSize", true, "x11", 1280, 1024, SCREEN_X11_MODES, SCREEN_FULL,
                   {SCREEN_OK, true, 1280, 1024, 0, 1280, 1024}},
        ScreenCase{"CompatAskedSize", true, "x11", 1280, 1024, SCREEN_X11_MODES, {800, 600, true},
                   {SCREEN_OK, true, 800, 600, 0, 1280, 1024}},
        ScreenCase{"CompatConsoleMode", true, "KMSDRM", 1280, 1024, SCREEN_X11_MODES,
                   SCREEN_FULL, {SCREEN_OK, true, 1280, 1024, 0, 1280, 1024}},
        // SDL 2's Wayland driver: the current size is in scaled units; the
        // largest mode is the output's own.
        ScreenCase{"CompatWayland", true, "wayland", 960, 540,
                   {{0, 0, 1920, 1080}, {0, 0, 960, 540}}, SCREEN_FULL,
                   {SCREEN_OK, true, 1920, 1080, 0, 1920, 1080}, SCREEN_LIST, 2},
        // Classic SDL with two monitors: the named one's size.
        ScreenCase{"ClassicNamedHead", false, "x11", 3200, 1080,
                   {{0, 0, 3200, 1080}, {0, 0, 1280, 1024}}, SCREEN_FULL,
                   {SCREEN_OK, true, 1280, 1024, 0, 3200, 1080}, SCREEN_LIST, 0, true},
        // The framebuffer console keeps its mode, whatever SDL lists.
        ScreenCase{"FbconOwnMode", false, "fbcon", 1024, 768, {}, SCREEN_FULL,
                   {SCREEN_OK, true, 1024, 768, 0, 1024, 768}, SCREEN_LIST_NONE},
        ScreenCase{"FbconOtherMode", false, "fbcon", 1024, 768, SCREEN_X11_MODES,
                   {800, 600, true}, {SCREEN_FIXED_MODE, true, 800, 600, 0, 1024, 768}},
        ScreenCase{"NoList", false, "x11", 1280, 1024, {}, SCREEN_FULL,
                   {SCREEN_NO_MODES, true, -1, -1, 0, 1280, 1024}, SCREEN_LIST_NONE},
        ScreenCase{"AnySize", false, "x11", 1280, 1024, {}, SCREEN_FULL,
                   {SCREEN_ANY_MODE, true, -1, -1, 0, 1280, 1024}, SCREEN_LIST_ANY},
        ScreenCase{"ModeTooLarge", false, "x11", 1280, 1024, {{0, 0, 20000, 1000}}, SCREEN_FULL,
                   {SCREEN_OUT_OF_RANGE, true, 20000, 1000, 0, 1280, 1024}},
        // A window: its own size, and pixgrid's scaling at a whole-number
        // output scale where the size allows it.
        ScreenCase{"ClassicWindow", false, "x11", 1280, 1024, {}, {620, 460, false},
                   {SCREEN_OK, false, 620, 460, 0, 0, 0}, SCREEN_LIST_NONE},
        ScreenCase{"CompatWindowScale2", true, "wayland", 960, 540, {}, {620, 460, false},
                   {SCREEN_OK, false, 620, 460, 2, 0, 0}, SCREEN_LIST_NONE, 2},
        ScreenCase{"CompatWindowOddAtScale2", true, "wayland", 960, 540, {}, {621, 460, false},
                   {SCREEN_OK, false, 621, 460, 0, 0, 0}, SCREEN_LIST_NONE, 2},
        ScreenCase{"WindowTooSmall", false, "x11", 1280, 1024, {}, {0, 460, false},
                   {SCREEN_OUT_OF_RANGE, false, 0, 460, 0, 0, 0}, SCREEN_LIST_NONE}),
    case_name<ScreenCase>);

}  // namespace
