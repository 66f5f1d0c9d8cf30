// The monitor's EDID: its preferred mode, and where it is read.
#include "edid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>

#include "answers.h"
#include "platform.h"

// ---- the blob ----

constexpr unsigned char EDID_HEADER[8] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
constexpr size_t EDID_VERSION = 18;
constexpr size_t EDID_REVISION = 19;
constexpr size_t EDID_FEATURES = 24;
constexpr unsigned char EDID_FEATURE_PREFERRED_TIMING = 0x02;  // before 1.4 a flag of its own
constexpr size_t EDID_DESCRIPTORS = 54;  // four descriptors of 18 bytes
constexpr size_t EDID_DESCRIPTOR_SIZE = 18;
constexpr size_t EDID_DESCRIPTOR_COUNT = 4;
constexpr size_t EDID_EXTENSION_COUNT = 126;
constexpr size_t EDID_CHECKSUM = 127;  // in every block

constexpr unsigned char EDID_TAG_CTA = 0x02;
constexpr unsigned char EDID_TAG_DISPLAYID = 0x70;

constexpr size_t CTA_TIMINGS_OFFSET = 2;  // where its detailed timings start; 0: none
constexpr size_t CTA_FIRST_TIMING = 4;    // they start after the data blocks, if any

// A DisplayID section in an extension block: from byte 1, its version, its
// payload's length, the product type and the extension count, then data
// blocks (tag, revision, length, payload), then its own checksum.
constexpr size_t DISPLAYID_LENGTH = 2;
constexpr size_t DISPLAYID_DATA = 5;
constexpr size_t DISPLAYID_BLOCK_HEADER = 3;
constexpr unsigned char DISPLAYID_TYPE_I_TIMING = 0x03;    // DisplayID 1.x
constexpr unsigned char DISPLAYID_TYPE_VII_TIMING = 0x22;  // DisplayID 2.x
constexpr size_t DISPLAYID_TIMING_SIZE = 20;
constexpr unsigned char DISPLAYID_PREFERRED = 0x80;  // in the timing's options byte

static bool sums_to_zero(const unsigned char *bytes, size_t count)
{
    unsigned sum = 0;
    for (size_t i = 0; i < count; i++)
        sum += bytes[i];
    return sum % 256 == 0;
}

// The largest candidate so far; the first of equal ones.
struct Preferred {
    int width;
    int height;
};

static void offer(Preferred *best, int width, int height)
{
    if (width > 0 && height > 0 &&
        static_cast<long>(width) * height > static_cast<long>(best->width) * best->height)
        *best = {width, height};
}

// A detailed timing descriptor; false for a display descriptor (a name, the
// range limits), whose pixel clock is 0.
static bool detailed_timing(const unsigned char *descriptor, int *width, int *height)
{
    if (descriptor[0] == 0 && descriptor[1] == 0)
        return false;
    *width = descriptor[2] | (descriptor[4] & 0xf0) << 4;
    *height = descriptor[5] | (descriptor[7] & 0xf0) << 4;
    if (descriptor[17] & 0x80)
        *height *= 2;  // interlaced: the height given is one field's
    return true;
}

static bool first_base_timing(const unsigned char *base, int *width, int *height)
{
    for (size_t i = 0; i < EDID_DESCRIPTOR_COUNT; i++)
        if (detailed_timing(base + EDID_DESCRIPTORS + i * EDID_DESCRIPTOR_SIZE, width, height))
            return true;
    return false;
}

// The first detailed timing after a CTA-861 block's data blocks, if any
// (a descriptor with no pixel clock there is padding).
static bool first_cta_timing(const unsigned char *block, int *width, int *height)
{
    size_t at = block[CTA_TIMINGS_OFFSET];
    return at >= CTA_FIRST_TIMING && at + EDID_DESCRIPTOR_SIZE <= EDID_CHECKSUM &&
           detailed_timing(block + at, width, height);
}

static int little_16(const unsigned char *bytes)
{
    return bytes[0] | bytes[1] << 8;
}

// The DisplayID timings marked preferred; a section whose own checksum is
// wrong is left out, like a broken block.
static void displayid_timings(const unsigned char *block, Preferred *best)
{
    const unsigned char *section = block + 1;
    size_t length = section[DISPLAYID_LENGTH - 1];
    size_t end = DISPLAYID_DATA + length;  // the section's checksum, in block offsets
    if (end >= EDID_CHECKSUM || !sums_to_zero(section, end))
        return;
    size_t at = DISPLAYID_DATA;
    while (at + DISPLAYID_BLOCK_HEADER <= end) {
        unsigned char tag = block[at];
        size_t payload = block[at + 2];
        size_t next = at + DISPLAYID_BLOCK_HEADER + payload;
        if (next > end)
            return;
        bool timings = tag == DISPLAYID_TYPE_I_TIMING || tag == DISPLAYID_TYPE_VII_TIMING;
        for (size_t t = at + DISPLAYID_BLOCK_HEADER;
             timings && t + DISPLAYID_TIMING_SIZE <= next; t += DISPLAYID_TIMING_SIZE)
            if (block[t + 3] & DISPLAYID_PREFERRED)
                offer(best, little_16(block + t + 4) + 1, little_16(block + t + 12) + 1);
        at = next;
    }
}

int edid_preferred_mode(const unsigned char *data, size_t size, int *width, int *height)
{
    if (size < EDID_BLOCK_SIZE || memcmp(data, EDID_HEADER, sizeof EDID_HEADER) != 0 ||
        !sums_to_zero(data, EDID_BLOCK_SIZE))
        return EDID_BROKEN;
    bool first_is_preferred = (data[EDID_VERSION] == 1 && data[EDID_REVISION] >= 4) ||
                              (data[EDID_FEATURES] & EDID_FEATURE_PREFERRED_TIMING);
    Preferred best = {0, 0};
    int first_width = 0;
    int first_height = 0;
    bool first = first_base_timing(data, &first_width, &first_height);
    size_t blocks = 1 + data[EDID_EXTENSION_COUNT];
    for (size_t i = 1; i < blocks && (i + 1) * EDID_BLOCK_SIZE <= size; i++) {
        const unsigned char *block = data + i * EDID_BLOCK_SIZE;
        if (!sums_to_zero(block, EDID_BLOCK_SIZE))
            continue;
        if (block[0] == EDID_TAG_CTA && !first)
            first = first_cta_timing(block, &first_width, &first_height);
        else if (block[0] == EDID_TAG_DISPLAYID)
            displayid_timings(block, &best);
    }
    if (first && first_is_preferred)
        offer(&best, first_width, first_height);
    if (best.width <= 0)
        return EDID_NO_PREFERRED;
    *width = best.width;
    *height = best.height;
    return EDID_PREFERRED;
}

// ---- the platform ----

// Under a compositor SDL's X11 driver talks to Xwayland, whose outputs are
// the compositor's stand-ins, with no EDID and modes that are not the
// monitor's.
int edid_source(const Platform *platform)
{
    if (platform->driver == DRIVER_X11)
        return platform->compositor ? EDID_FROM_NOWHERE : EDID_FROM_RANDR;
    if (platform->driver == DRIVER_FBCON || platform->driver == DRIVER_KMSDRM)
        return EDID_FROM_SYSFS;
    return EDID_FROM_NOWHERE;
}

int choose_x11_output(const X11Output *outputs, int count, const Head *head, int number,
                      bool fullscreen)
{
    if (count <= 0)
        return -1;
    if (!fullscreen)
        return count == 1 ? 0 : -1;
    if (head) {
        for (int i = 0; i < count; i++)
            if (outputs[i].x == head->x && outputs[i].y == head->y)
                return i;
        return -1;
    }
    return number >= 0 && number < count ? number : 0;
}

// At most EDID_MAX_SIZE bytes of a file; "" where it cannot be read. Sysfs
// gives no size for an edid file: it is read to its end.
static std::string read_small_file(const std::string &path)
{
    std::string text;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t count;
    while (text.size() < EDID_MAX_SIZE && (count = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    fclose(file);
    return text.substr(0, EDID_MAX_SIZE);
}

bool read_sysfs_native_mode(const char *class_folder, const char *card, int *width, int *height)
{
    DIR *folder = opendir(class_folder);
    if (!folder)
        return false;
    std::string prefix = std::string(card) + "-";  // card0-HDMI-A-1, not card0 or card1-...
    bool found = false;
    bool agree = true;
    int native_width = 0;
    int native_height = 0;
    while (const dirent *entry = readdir(folder)) {
        std::string connector = std::string(class_folder) + "/" + entry->d_name;
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 ||
            read_small_file(connector + "/status") != "connected\n")
            continue;
        std::string edid = read_small_file(connector + "/edid");
        int w = 0;
        int h = 0;
        bool known = edid_preferred_mode(reinterpret_cast<const unsigned char *>(edid.data()),
                                         edid.size(), &w, &h) == EDID_PREFERRED;
        agree = agree && known && (!found || (w == native_width && h == native_height));
        found = true;
        native_width = w;
        native_height = h;
    }
    closedir(folder);
    if (!found || !agree)
        return false;
    *width = native_width;
    *height = native_height;
    return true;
}

// ---- the edges ----

// The console's card: the one SDL 2's KMS driver opens, whose emulated
// framebuffer is also classic SDL's /dev/fb0.
constexpr const char *EDID_SYSFS_FOLDER = "/sys/class/drm";
constexpr const char *EDID_SYSFS_CARD = "card0";
constexpr int EDID_MAX_OUTPUTS = 16;

static const XRRModeInfo *find_mode(const XRRScreenResources *resources, RRMode id)
{
    for (int i = 0; i < resources->nmode; i++)
        if (resources->modes[i].id == id)
            return &resources->modes[i];
    return nullptr;
}

static void read_output_edid(Display *display, RROutput id, Atom name, X11Output *output)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    int width = 0;
    int height = 0;
    if (XRRGetOutputProperty(display, id, name, 0, EDID_MAX_SIZE / 4, False, False,
                             AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data && format == 8 &&
        edid_preferred_mode(data, items, &width, &height) == EDID_PREFERRED) {
        output->native_width = width;
        output->native_height = height;
    }
    if (data)
        XFree(data);
}

// One output, if it is lit: its CRTC's corner and mode, and its EDID.
static bool read_x11_output(Display *display, XRRScreenResources *resources, RROutput id,
                            Atom edid, X11Output *output)
{
    XRROutputInfo *info = XRRGetOutputInfo(display, resources, id);
    XRRCrtcInfo *crtc = info && info->connection == RR_Connected && info->crtc
                            ? XRRGetCrtcInfo(display, resources, info->crtc)
                            : nullptr;
    const XRRModeInfo *mode = crtc ? find_mode(resources, crtc->mode) : nullptr;
    if (mode) {
        *output = {crtc->x, crtc->y, static_cast<int>(mode->width),
                   static_cast<int>(mode->height), 0, 0};
        if (edid != None)
            read_output_edid(display, id, edid, output);
    }
    if (crtc)
        XRRFreeCrtcInfo(crtc);
    if (info)
        XRRFreeOutputInfo(info);
    return mode != nullptr;
}

// The lit outputs, primary first and the others in the server's order, as
// SDL 2 numbers its displays. With a probe of the outputs, for their EDIDs:
// the modesetting driver has an output's EDID property only from a probe
// until the next mode set (after its start, after xrandr --mode the
// property is gone), and SDL 2 probes at its start but classic SDL does
// not. Never after classic SDL's switch: on the dummy driver a probe puts
// the mode back.
static int read_x11_outputs(Display *display, bool probe, X11Output *outputs, int max)
{
    int event_base, error_base;
    if (!XRRQueryExtension(display, &event_base, &error_base))
        return 0;
    Window root = DefaultRootWindow(display);
    XRRScreenResources *resources = probe ? XRRGetScreenResources(display, root)
                                          : XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return 0;
    RROutput primary = XRRGetOutputPrimary(display, root);
    Atom edid = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);  // None where no output has one
    int count = 0;
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < resources->noutput && count < max; i++)
            if ((resources->outputs[i] == primary) == (pass == 0) &&
                read_x11_output(display, resources, resources->outputs[i], edid, &outputs[count]))
                count++;
    XRRFreeScreenResources(resources);
    return count;
}

// A request on an output that went away in between fails; the handler that
// pixgrid has set for SDL's connection would end the run for it.
static int ignore_failure(Display *, XErrorEvent *)
{
    return 0;
}

static MonitorModes read_x11_monitor(const Platform *platform, bool fullscreen, bool probe)
{
    MonitorModes modes = {};
    if (platform->x_answer != ANSWER_YES)
        return modes;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return modes;
    XErrorHandler previous = XSetErrorHandler(ignore_failure);
    X11Output outputs[EDID_MAX_OUTPUTS];
    int count = read_x11_outputs(display, probe, outputs, EDID_MAX_OUTPUTS);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    int number = platform->compat ? platform->named_head : -1;
    int chosen = choose_x11_output(outputs, count, full_screen_head(platform), number, fullscreen);
    if (chosen >= 0)
        modes = {outputs[chosen].mode_width, outputs[chosen].mode_height,
                 outputs[chosen].native_width, outputs[chosen].native_height};
    return modes;
}

// Neither SDL changes the console's mode: classic SDL's framebuffer keeps
// it, SDL 2's KMS driver scales any other size to it.
static MonitorModes read_console_monitor(const Platform *platform)
{
    MonitorModes modes = {platform->desktop_width, platform->desktop_height, 0, 0};
    if (!read_sysfs_native_mode(EDID_SYSFS_FOLDER, EDID_SYSFS_CARD, &modes.native_width,
                                &modes.native_height))
        modes.native_width = modes.native_height = 0;
    return modes;
}

MonitorModes read_monitor_modes(const Platform *platform, bool fullscreen)
{
    switch (edid_source(platform)) {
    case EDID_FROM_RANDR:
        return read_x11_monitor(platform, fullscreen, true);
    case EDID_FROM_SYSFS:
        return read_console_monitor(platform);
    default:
        return MonitorModes{};
    }
}

void read_monitor_mode_again(const Platform *platform, bool fullscreen, MonitorModes *modes)
{
    if (edid_source(platform) != EDID_FROM_RANDR)
        return;
    MonitorModes now = read_x11_monitor(platform, fullscreen, false);
    modes->mode_width = now.mode_width;
    modes->mode_height = now.mode_height;
}
