// pixgrid on a text console with no desktop, in a QEMU guest: the picture
// the display device really scans out, keys from the guest's keyboard, and
// the console and its shell as they were once pixgrid has ended. The SDL
// in use is the one this test loads (LD_LIBRARY_PATH), as in every group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

#include "case_name.h"
#include "pattern_model.h"
#include "platform.h"
#include "qemu.h"

namespace {

const ScreenState START = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_HINT};
const ScreenState CROSSHATCH = {PATTERN_CROSSHATCH, PICTURE_RED, 32, 0, 0, OVERLAY_NONE};
const ScreenState TWO_PIXEL = {PATTERN_VERTICAL, PICTURE_WHITE, 2, 0, 0, OVERLAY_NONE};

constexpr const char *CONSOLE_BANNER = "pixgrid console test";
constexpr int CONSOLE_POLL_MS = 20;

const std::vector<std::string> STD_VGA = {"-vga", "std"};
// virtio-gpu at 1024x768 also offers modes up to 5120x2160 to the guest.
const std::vector<std::string> VIRTIO_GPU = {"-vga", "none", "-device",
                                             "virtio-gpu-pci,xres=1024,yres=768"};
// A second connector, as on most bench PCs, with no monitor on it: QEMU
// connects an output beyond the first only for a display back end that
// asks for it (a window of its own), which a test has not got.
const std::vector<std::string> VIRTIO_GPU_TWO_OUTPUTS = {
    "-vga", "none", "-device", "virtio-gpu-pci,max_outputs=2,xres=1024,yres=768"};

std::string trimmed(std::string text)
{
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    while (!text.empty() && isspace(static_cast<unsigned char>(text.front())))
        text.erase(0, 1);
    return text;
}

// Mesa's words, under sdl12-compat, when its loader finds no OpenGL driver
// for a display device (QEMU's, a small board's display controller) and
// falls back to software: its own report, which pixgrid cannot silence
// without hiding a real OpenGL failure too.
const char *const MESA_LOADER_LINES[] = {"MESA-LOADER: ", "pci id for fd ",
                                         "failed to load driver: ", "kmsro: driver missing"};

// Standard error less those lines, on sdl12-compat.
std::string without_mesa_lines(const std::string &err)
{
    std::istringstream lines(err);
    std::string line;
    std::string rest;
    while (std::getline(lines, line)) {
        bool mesa = false;
        for (const char *prefix : MESA_LOADER_LINES)
            mesa = mesa || (linked_sdl_is_compat() && line.starts_with(prefix));
        if (!mesa)
            rest += line + "\n";
    }
    return rest;
}

// Nothing on standard error but that: no word of pixgrid's, and none from a
// probe of a desktop that a console has not got.
void expect_quiet(const std::string &err)
{
    EXPECT_EQ(without_mesa_lines(err), "");
}

// One guest per case, stopped whatever the case's end.
class ConsoleGuest : public testing::Test {
protected:
    Guest guest;
    void TearDown() override { stop_guest(&guest); }

    // Waits until the console shows this picture again.
    void expect_console(const Image &before)
    {
        Image after;
        EXPECT_TRUE(guest_wait_for_screen(
            &guest,
            [&before](const Image &i) {
                return i.width == before.width && i.height == before.height &&
                       i.pixels == before.pixels;
            },
            QEMU_FRAME_TIMEOUT_MS, &after))
            << "the console was not restored: " << save_image(before, "console-before") << " "
            << save_image(after, "console-after");
    }

    void boot(const std::string &name, const std::vector<std::string> &display,
              const std::vector<GuestModule> &modules, const std::string &kernel_options = "")
    {
        std::string error;
        ASSERT_TRUE(boot_guest(&guest, {name, display, modules, kernel_options}, &error))
            << error;
    }

    // A run of a shell line that must succeed.
    std::string run(const std::string &line)
    {
        std::string output;
        int status = guest_run(&guest, line, &output);
        EXPECT_EQ(status, 0) << line << "\n" << output << guest_log_tail(guest);
        return output;
    }

    // The console as a user left it: cleared, one line of text, and the
    // picture read until it holds still.
    Image console_picture()
    {
        run("printf '\\033[H\\033[2J%s\\n' " + shell_quote(CONSOLE_BANNER) + " >/dev/tty1");
        Image last, now;
        guest_screendump(&guest, &last);
        // Settled: the banner's ink is there (a busy guest can show the
        // cleared console for a while) and two readings agree.
        guest_wait_for_screen(
            &guest, [&last](const Image &i) {
                bool same = i.width == last.width && i.height == last.height &&
                            i.pixels == last.pixels;
                bool inked = false;
                for (const Rgb &pixel : i.pixels)
                    inked = inked || !(pixel == PICTURE_BLACK);
                last = i;
                return same && inked;
            },
            QEMU_COMMAND_TIMEOUT_MS, &now);
        return now;
    }

    // pixgrid started from a shell that owns tty1, as someone at the
    // console would start it. Once it ends, the shell records its status,
    // its standard error, and whatever input the tty holds for the shell.
    void start_pixgrid(const std::vector<std::string> &options,
                       const std::vector<std::string> &env = {})
    {
        std::string script;
        const char *library_path = getenv("LD_LIBRARY_PATH");
        script += "export HOME=/tmp TERM=linux\n";
        for (const std::string &setting : env)
            script += "export " + shell_quote(setting) + "\n";
        if (library_path)
            script += "export LD_LIBRARY_PATH=" + shell_quote(library_path) + "\n";
        script += shell_quote(pixgrid_path());
        for (const std::string &option : options)
            script += " " + shell_quote(option);
        std::string folder = shell_quote(guest.folder);
        script += " 2>" + folder + "/pixgrid.err\n";
        script += "echo $? >" + folder + "/status\n";
        script += "stty -icanon min 0 time 0\n";
        script += "dd bs=256 count=1 2>/dev/null | od -An -tx1 >" + folder + "/leaked\n";
        script += "stty icanon\n";
        // A run before this one in the same guest leaves its files: gone
        // first, so that none of them is read as this run's.
        for (const char *file : {"/status", "/pixgrid.err", "/leaked"})
            unlink((guest.folder + file).c_str());
        std::ofstream(guest.folder + "/run.sh") << script;
        run("setsid -c sh " + folder + "/run.sh </dev/tty1 >/dev/tty1 2>&1 & session=$!");
    }

    // Waits for the shell that ran pixgrid; pixgrid's status, -1 if none.
    int pixgrid_status()
    {
        std::string output;
        if (guest_run(&guest, "wait $session", &output) < 0)
            return -1;
        std::string status = trimmed(read_text_file(guest.folder + "/status"));
        return status.empty() ? -1 : atoi(status.c_str());
    }

    std::string pixgrid_stderr() { return read_text_file(guest.folder + "/pixgrid.err"); }

    // Reads pixgrid's standard error (the guest writes it into the shared
    // build tree) until it holds the text or the time runs out.
    bool wait_for_stderr(const std::string &text)
    {
        long long deadline = monotonic_ms() + QEMU_FRAME_TIMEOUT_MS;
        while (pixgrid_stderr().find(text) == std::string::npos) {
            if (monotonic_ms() >= deadline)
                return false;
            poll(nullptr, 0, CONSOLE_POLL_MS);
        }
        return true;
    }

    // Fatal to the case when the picture never comes: every later wait would
    // only run out too. A negative size: whatever the display scans out.
    void expect_screen(const ScreenState &state, int width, int height, const char *what)
    {
        Image image;
        bool shown = guest_wait_for_screen(
            &guest,
            [&](const Image &i) {
                return (width < 0 || (i.width == width && i.height == height)) &&
                       picture_mismatch(i, state).empty();
            },
            QEMU_FRAME_TIMEOUT_MS, &image);
        ASSERT_TRUE(shown) << what << ": the screen is " << image.width << "x" << image.height
                           << ", the console's mode " << width << "x" << height << "; "
                           << picture_mismatch(image, state) << "; "
                           << save_image(image, std::string("console-") + what)
                           << "\nstderr: " << pixgrid_stderr();
    }
};

struct DisplayCase {
    std::string name;
    std::vector<std::string> display;
    std::vector<GuestModule> modules;
    const char *quit_key;  // QEMU's name of the key that ends the run
};

void PrintTo(const DisplayCase &c, std::ostream *out)
{
    *out << c.name;
}

class ConsoleDisplay : public ConsoleGuest, public testing::WithParamInterface<DisplayCase> {};

// Full screen with no options: the console's own mode, exact; keys reach
// pixgrid and nothing else; the console comes back as it was.
TEST_P(ConsoleDisplay, ShowsPatternsAtTheConsolesModeAndLeavesTheConsoleAsItWas)
{
    const DisplayCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot(c.name, c.display, c.modules));
    Image before = console_picture();
    ASSERT_GT(before.width, 0);
    start_pixgrid({});
    ASSERT_NO_FATAL_FAILURE(expect_screen(START, before.width, before.height, "start"));
    ASSERT_TRUE(guest_send_key(&guest, "c"));
    ASSERT_NO_FATAL_FAILURE(expect_screen(CROSSHATCH, before.width, before.height, "c"));
    ASSERT_TRUE(guest_send_key(&guest, "a"));
    ASSERT_NO_FATAL_FAILURE(expect_screen(TWO_PIXEL, before.width, before.height, "a"));
    ASSERT_TRUE(guest_send_key(&guest, c.quit_key));
    EXPECT_EQ(pixgrid_status(), 0) << pixgrid_stderr();
    expect_console(before);
    EXPECT_EQ(trimmed(read_text_file(guest.folder + "/leaked")), "")
        << "keys reached the shell on the tty";
    expect_quiet(pixgrid_stderr());
}

// Both display devices give the guest an EDID whose preferred mode is
// the console's mode at boot (the standard VGA's 1280 x 800, virtio-gpu's
// xres x yres): these runs are at the monitor's native mode, and silent.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleDisplay,
    testing::Values(DisplayCase{"std_vga", STD_VGA, {{"bochs", ""}}, "q"},
                    DisplayCase{"virtio_gpu", VIRTIO_GPU, {{"virtio-gpu", ""}}, "esc"},
                    DisplayCase{"virtio_gpu_two_outputs", VIRTIO_GPU_TWO_OUTPUTS,
                                {{"virtio-gpu", ""}}, "q"}),
    case_name<DisplayCase>);

constexpr const char *NO_FRAMEBUFFER_HINT =
    "; no X or Wayland display, and no /dev/fb0 for the console\n";
constexpr const char *NO_KMS_HINT = "; no X or Wayland display, and no /dev/dri for the console\n";

// The KMS driver without its framebuffer emulation: classic SDL has nothing
// to draw on and says what is missing; SDL 2 draws through KMS all the same.
TEST_F(ConsoleGuest, WithoutAFramebuffer)
{
    ASSERT_NO_FATAL_FAILURE(boot("no_framebuffer", STD_VGA,
                                 {{"bochs", ""}, {"drm_kms_helper", "fbdev_emulation=0"}}));
    start_pixgrid({});
    if (!linked_sdl_is_compat()) {
        EXPECT_EQ(pixgrid_status(), 2);
        EXPECT_EQ(pixgrid_stderr(),
                  std::string("fatal error: SDL initialization error no graphical display found "
                              "(SDL chose the text-mode driver 'caca')") +
                      NO_FRAMEBUFFER_HINT);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(expect_screen(START, -1, -1, "start"));
    ASSERT_TRUE(guest_send_key(&guest, "q"));
    EXPECT_EQ(pixgrid_status(), 0) << pixgrid_stderr();
    expect_quiet(pixgrid_stderr());
}

// No display device at all: the message names the console's device.
TEST_F(ConsoleGuest, WithoutADisplayDevice)
{
    ASSERT_NO_FATAL_FAILURE(boot("no_display", {"-vga", "none"}, {}));
    start_pixgrid({});
    EXPECT_EQ(pixgrid_status(), 2);
    std::string err = pixgrid_stderr();
    if (!linked_sdl_is_compat()) {
        EXPECT_EQ(err, std::string("fatal error: SDL initialization error no graphical display "
                                   "found (SDL chose the text-mode driver 'caca')") +
                           NO_FRAMEBUFFER_HINT);
        return;
    }
    // SDL 2's own reason stands between the two.
    EXPECT_TRUE(err.starts_with("fatal error: SDL initialization error ")) << err;
    EXPECT_TRUE(err.ends_with(NO_KMS_HINT)) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A size other than the console's mode. Classic SDL's framebuffer lists
// modes it cannot switch to: the size is refused before the screen is taken
// over, and the console is left as it was. sdl12-compat shows it scaled to
// the console's mode and says so.
TEST_F(ConsoleGuest, AnotherSizeIsRefusedOrNoted)
{
    ASSERT_NO_FATAL_FAILURE(boot("another_size", STD_VGA, {{"bochs", ""}}));
    Image before = console_picture();
    ASSERT_EQ(before.width, 1280);  // QEMU's standard VGA starts the console at 1280 x 800
    ASSERT_EQ(before.height, 800);
    start_pixgrid({"-x", "800", "-y", "600"});
    if (!linked_sdl_is_compat()) {
        EXPECT_EQ(pixgrid_status(), 2);
        EXPECT_EQ(pixgrid_stderr(),
                  "fatal error: the framebuffer console stays at its mode of 1280 x 800; run "
                  "without -x and -y (the kernel's video= option sets the console's mode)\n");
        expect_console(before);
        return;
    }
    ASSERT_TRUE(wait_for_stderr("note: ")) << pixgrid_stderr();  // once the screen is open
    ASSERT_TRUE(guest_send_key(&guest, "q"));
    EXPECT_EQ(pixgrid_status(), 0) << pixgrid_stderr();
    expect_console(before);
    EXPECT_EQ(note_mismatch(without_mesa_lines(pixgrid_stderr()), {"800 x 600", "1280 x 800"}), "");
}

// The console's mode set below the monitor's native one by the kernel's
// video= option, as a user would: neither SDL changes the mode, and the
// note names the EDID's preferred mode and the console's.
struct NativeCase {
    std::string name;
    std::vector<std::string> display;
    std::vector<GuestModule> modules;
    std::string kernel_options;
    const char *note;
};

void PrintTo(const NativeCase &c, std::ostream *out)
{
    *out << c.name;
}

class ConsoleNativeMode : public ConsoleGuest, public testing::WithParamInterface<NativeCase> {};

TEST_P(ConsoleNativeMode, NotedBelowTheNativeMode)
{
    const NativeCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot(c.name, c.display, c.modules, c.kernel_options));
    start_pixgrid({});
    ASSERT_TRUE(wait_for_stderr("note: ")) << pixgrid_stderr();  // once the screen is open
    ASSERT_TRUE(guest_send_key(&guest, "q"));
    EXPECT_EQ(pixgrid_status(), 0) << pixgrid_stderr();
    EXPECT_EQ(without_mesa_lines(pixgrid_stderr()), c.note);
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleNativeMode,
    testing::Values(NativeCase{"std_vga_1024x768", STD_VGA, {{"bochs", ""}}, "video=1024x768",
                               "note: the monitor's native mode is 1280 x 800 (from its EDID); "
                               "this 1024 x 768 picture is scaled by the monitor\n"},
                    NativeCase{"virtio_gpu_800x600", VIRTIO_GPU, {{"virtio-gpu", ""}},
                               "video=800x600",
                               "note: the monitor's native mode is 1024 x 768 (from its EDID); "
                               "this 800 x 600 picture is scaled by the monitor\n"}),
    case_name<NativeCase>);

// ---- Xorg on the guest's KMS device ----

// The machine most people have: Xorg with the modesetting driver on a
// kernel display driver, and /dev/dri present, so that sdl12-compat leaves
// SDL 2's renderer choice alone (OpenGL, here Mesa's software rasteriser).
// The monitor's EDID is the display device's, which the kernel hands to
// Xorg and Xorg to RandR.
struct XorgCase {
    std::string name;
    std::vector<std::string> display;
    std::vector<GuestModule> modules;
    int width;  // the desktop's mode, set with xrandr where it is not the preferred one
    int height;
    bool preferred;
    bool window;                               // --window on either SDL, else full screen
    std::vector<std::string> classic_options;  // classic SDL's full screen, where not none
    const char *note;                          // "" for none
};

void PrintTo(const XorgCase &c, std::ostream *out)
{
    *out << c.name;
}

// Where the X server has pixgrid's top-level window, in the root's pixels.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The number after "KEY=" on a line of its own, as xdotool's --shell
// writes; -1 where there is none.
int shell_number(const std::string &output, const std::string &key)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with(key + "=") && line.size() > key.size() + 1)
            return atoi(line.c_str() + key.size() + 1);
    return -1;
}

std::string rgb_text(const Rgb &colour)
{
    return std::to_string(colour.r) + " " + std::to_string(colour.g) + " " +
           std::to_string(colour.b);
}

// "" when the screen shows the state's picture on exactly the window's
// pixels and the black root everywhere else; else the first thing wrong.
std::string window_mismatch(const Image &screen, const WindowPlace &place,
                            const ScreenState &state)
{
    if (place.x < 0 || place.y < 0 || place.x + place.width > screen.width ||
        place.y + place.height > screen.height)
        return "the window is not wholly on the " + std::to_string(screen.width) + "x" +
               std::to_string(screen.height) + " screen";
    std::string inside =
        picture_mismatch(crop_image(screen, place.x, place.y, place.width, place.height), state);
    if (!inside.empty())
        return "in the window: " + inside;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            bool in_window = x >= place.x && x < place.x + place.width && y >= place.y &&
                             y < place.y + place.height;
            Rgb pixel = pixel_at(screen, x, y);
            if (!in_window && !(pixel == PICTURE_BLACK))
                return "the root at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is " + rgb_text(pixel) + ", not black";
        }
    return "";
}

class ConsoleXorg : public ConsoleGuest, public testing::WithParamInterface<XorgCase> {
protected:
    WindowPlace window;

    // Waits until the guest's X server shows pixgrid's window, notes where,
    // and moves the pointer into it. No window manager gives the window the
    // keyboard, but the server's focus is PointerRoot from its start: the
    // keys then go to the window under the pointer.
    void point_at_window()
    {
        const std::string find = "DISPLAY=:0 /usr/bin/xdotool search --onlyvisible --name "
                                 "'^pixgrid$' getwindowgeometry --shell";
        long long deadline = monotonic_ms() + QEMU_FRAME_TIMEOUT_MS;
        std::string output;
        while (guest_run(&guest, find, &output) != 0) {
            ASSERT_LT(monotonic_ms(), deadline)
                << "no window of pixgrid's on the guest's X server: " << output
                << "\nstderr: " << pixgrid_stderr();
            poll(nullptr, 0, CONSOLE_POLL_MS);
        }
        window = {shell_number(output, "X"), shell_number(output, "Y"),
                  shell_number(output, "WIDTH"), shell_number(output, "HEIGHT")};
        ASSERT_GT(window.width, 0) << output;
        ASSERT_GT(window.height, 0) << output;
        run("DISPLAY=:0 /usr/bin/xdotool mousemove " +
            std::to_string(window.x + window.width / 2) + " " +
            std::to_string(window.y + window.height / 2));
    }

    // The state's picture: on the whole monitor at the desktop's mode, or
    // in the window on the black root. Fatal to the case when it never
    // comes, as expect_screen.
    void expect_picture(const XorgCase &c, const ScreenState &state, const char *what)
    {
        if (!c.window) {
            expect_screen(state, c.width, c.height, what);
            return;
        }
        Image image;
        bool shown = guest_wait_for_screen(
            &guest,
            [&](const Image &i) {
                return i.width == c.width && i.height == c.height &&
                       window_mismatch(i, window, state).empty();
            },
            QEMU_FRAME_TIMEOUT_MS, &image);
        ASSERT_TRUE(shown) << what << ": the screen is " << image.width << "x" << image.height
                           << ", the desktop's mode " << c.width << "x" << c.height
                           << "; the window " << window.width << "x" << window.height << " at "
                           << window.x << ", " << window.y << "; "
                           << window_mismatch(image, window, state) << "; "
                           << save_image(image, std::string("console-") + what)
                           << "\nstderr: " << pixgrid_stderr();
    }
};

// At the desktop's mode, full screen or in a window: the start frame, `c`
// and `a` exact, keys from the guest's keyboard, and Xorg's screen as it
// was once pixgrid has ended.
TEST_P(ConsoleXorg, ShowsPatternsAtTheDesktopsMode)
{
    const XorgCase &c = GetParam();
    bool compat = linked_sdl_is_compat();
    ASSERT_NO_FATAL_FAILURE(boot(c.name, c.display, c.modules));
    std::string error;
    ASSERT_TRUE(guest_start_xorg(&guest, &error)) << error;
    std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    if (!c.preferred)
        run("DISPLAY=:0 /usr/bin/xrandr --output Virtual-1 --mode " + size);
    Image before;
    ASSERT_TRUE(guest_wait_for_screen(
        &guest, [&c](const Image &i) { return i.width == c.width && i.height == c.height; },
        QEMU_COMMAND_TIMEOUT_MS, &before))
        << "Xorg's screen is " << before.width << "x" << before.height << ", not " << size;
    std::vector<std::string> options = c.classic_options;
    if (c.window)
        options = {"--window"};
    else if (compat)
        options.clear();
    start_pixgrid(options, {"DISPLAY=:0"});
    if (c.window) {
        ASSERT_NO_FATAL_FAILURE(point_at_window());
    }
    ASSERT_NO_FATAL_FAILURE(expect_picture(c, START, "xorg-start"));
    ASSERT_TRUE(guest_send_key(&guest, "c"));
    ASSERT_NO_FATAL_FAILURE(expect_picture(c, CROSSHATCH, "xorg-c"));
    ASSERT_TRUE(guest_send_key(&guest, "a"));
    ASSERT_NO_FATAL_FAILURE(expect_picture(c, TWO_PIXEL, "xorg-a"));
    ASSERT_TRUE(guest_send_key(&guest, "q"));
    EXPECT_EQ(pixgrid_status(), 0) << pixgrid_stderr();
    expect_console(before);
    EXPECT_EQ(without_mesa_lines(pixgrid_stderr()), c.note);
}

// Full screen at the monitor's preferred mode on either device, without
// -x and -y (classic SDL once took the largest mode the server lists,
// 1920 x 1080, which it cannot switch to from a smaller X screen, and
// showed it centred and cropped), and with them; and below it, where the
// note names the EDID's mode as RandR has it from the kernel. A window of
// the default 620 x 460 at the native mode, silent, and on a desktop
// below it, with the window's own note.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleXorg,
    testing::Values(
        XorgCase{"xorg_std_vga", STD_VGA, {{"bochs", ""}}, 1280, 800, true, false, {}, ""},
        XorgCase{"xorg_std_vga_sized", STD_VGA, {{"bochs", ""}}, 1280, 800, true, false,
                 {"-x", "1280", "-y", "800"}, ""},
        XorgCase{"xorg_virtio_gpu", VIRTIO_GPU, {{"virtio-gpu", ""}}, 1024, 768, true, false, {},
                 ""},
        XorgCase{"xorg_std_vga_1024x768", STD_VGA, {{"bochs", ""}}, 1024, 768, false, false,
                 {"-x", "1024", "-y", "768"},
                 "note: the monitor's native mode is 1280 x 800 (from its EDID); "
                 "this 1024 x 768 picture is scaled by the monitor\n"},
        XorgCase{"xorg_std_vga_window", STD_VGA, {{"bochs", ""}}, 1280, 800, true, true, {}, ""},
        XorgCase{"xorg_virtio_gpu_window_800x600", VIRTIO_GPU, {{"virtio-gpu", ""}}, 800, 600,
                 false, true, {},
                 "note: the monitor's native mode is 1024 x 768 (from its EDID); the desktop's "
                 "800 x 600 mode, which shows this window, is scaled by the monitor\n"}),
    case_name<XorgCase>);

// A way out of classic SDL's switched mode: a key typed at pixgrid, or a
// signal sent to it (by kill, by a terminal that closed).
struct Ending {
    const char *name;
    const char *key;     // QEMU's name of the key, or null
    const char *signal;  // kill's name of the signal, or null
};

const Ending XORG_ENDINGS[] = {
    {"q", "q", nullptr},
    {"SIGTERM", nullptr, "TERM"},
    {"SIGHUP", nullptr, "HUP"},
};

// Classic SDL asked for a mode below the desktop's: the monitor really
// switched to it (the display scans out that size), the picture exact on
// the whole of it, and after each way out in turn the desktop's mode back,
// status 0 and the note alone, as for `q`. One guest for all of them: a
// run that left the mode switched fails there, and the next starts from it.
TEST_F(ConsoleGuest, XorgClassicPutsTheDesktopsModeBackOnEveryWayOut)
{
    if (linked_sdl_is_compat())
        GTEST_SKIP() << "sdl12-compat never switches the mode";
    ASSERT_NO_FATAL_FAILURE(boot("xorg_std_vga_switch", STD_VGA, {{"bochs", ""}}));
    std::string error;
    ASSERT_TRUE(guest_start_xorg(&guest, &error)) << error;
    Image before;
    ASSERT_TRUE(guest_wait_for_screen(
        &guest, [](const Image &i) { return i.width == 1280 && i.height == 800; },
        QEMU_COMMAND_TIMEOUT_MS, &before));
    for (const Ending &ending : XORG_ENDINGS) {
        SCOPED_TRACE(ending.name);
        start_pixgrid({"-x", "1024", "-y", "768"}, {"DISPLAY=:0"});
        ASSERT_NO_FATAL_FAILURE(expect_screen(START, 1024, 768, "xorg-switch-start"));
        if (ending.key) {
            ASSERT_TRUE(guest_send_key(&guest, ending.key));
        } else {
            run(std::string("kill -") + ending.signal + " $(pidof pixgrid)");
        }
        EXPECT_EQ(pixgrid_status(), 0) << pixgrid_stderr();
        expect_console(before);
        EXPECT_EQ(pixgrid_stderr(),
                  "note: the monitor's native mode is 1280 x 800 (from its EDID); "
                  "this 1024 x 768 picture is scaled by the monitor\n");
    }
}

}  // namespace
