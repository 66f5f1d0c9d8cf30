// The monitor's native mode, in-process: the EDID parser on fixed blobs
// (two as QEMU's display devices hand them to a guest, the others built from
// their fields), the connectors of a sysfs folder made here, the choice of
// the X output that shows the picture, and the note.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "edid.h"
#include "edid_blob.h"
#include "platform.h"
#include "scaling.h"
#include "test_support.h"

namespace {

Bytes from_hex(const std::vector<const char *> &lines)
{
    Bytes bytes;
    for (const char *line : lines)
        for (const char *at = line; at[0] && at[1]; at += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(at, 2), nullptr, 16)));
    return bytes;
}

// QEMU 7.2's standard VGA with edid=on,xres=1920,yres=1080, as the guest's
// /sys/class/drm/card0-Virtual-1/edid gives it: EDID 1.4, the preferred
// timing first in the base block, and a CTA-861 block with no timings.
const Bytes QEMU_1920X1080 = from_hex({
    "00ffffffffffff0049143412000000002a180104a5301b7806ee91a3544c9926",
    "0f5054210800e1c0d1c0d100a940b300950081808140d25480a072382540e039",
    "5540e71211000018000000f7000a004082002820000000000000000000fd0032",
    "7d1ea0ff010a202020202020000000fc0051454d55204d6f6e69746f720a01b0",
    "02030b00467d6560591f61000000100000000000000000000000000000000000",
    "1000000000000000000000000000000000001000000000000000000000000000",
    "0000000010000000000000000000000000000000000010000000000000000000",
    "000000000000000010000000000000000000000000000000000000000000002f",
});

// The same with xres=5120,yres=2160: wider than a detailed timing can be,
// so the base block has none, and the mode is a DisplayID 1.3 type I timing
// marked preferred, in a third block.
const Bytes QEMU_5120X2160 = from_hex({
    "00ffffffffffff0049143412000000002a180104a582367806ee91a3544c9926",
    "0f5054210800e1c0d1c0d100a940b300950081808140000000f7000a00408200",
    "2820000000000000000000fd00327d1ea0ff010a202020202020000000fc0051",
    "454d55204d6f6e69746f720a0000001000000000000000000000000000000257",
    "02030b00467d6560591f61000000100000000000000000000000000000000000",
    "1000000000000000000000000000000000001000000000000000000000000000",
    "0000000010000000000000000000000000000000000010000000000000000000",
    "000000000000000010000000000000000000000000000000000000000000002f",
    "701317030003001496c40188ff13ff06ff0498006f084a000900090054000000",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000090",
});

// A 24" 1920 x 1080 monitor as makers describe one: its timing, then its
// range limits and name, and a CTA-861 block with the TV formats it takes
// (1080p60, 720p60) and a 720p timing of its own.
Bytes fhd_base()
{
    return edid_base_block({edid_detailed_timing(EDID_1080P60), edid_range_descriptor(),
                            edid_name_descriptor("PXG FHD 24")});
}

Bytes fhd_cta()
{
    return edid_cta_block({16, 4}, {edid_detailed_timing(EDID_720P60)});
}

// A 4K monitor at 144 Hz, whose timing has a pixel clock beyond a detailed
// timing's 655.35 MHz: the base block carries only display descriptors, the
// preferred mode is in a DisplayID block; its CTA block takes 2160p60.
Bytes uhd_base()
{
    return edid_base_block({edid_range_descriptor(), edid_name_descriptor("PXG UHD 27")});
}

Bytes uhd_displayid()
{
    return edid_displayid_block({displayid_timing(EDID_2160P60, false, false),
                                 displayid_timing(EDID_2160P144, true, false)},
                                false);
}

Bytes with_byte(Bytes blob, size_t at, unsigned char value)
{
    blob[at] = value;
    return blob;
}

Bytes first_bytes(const Bytes &blob, size_t count)
{
    return Bytes(blob.begin(), blob.begin() + static_cast<long>(count));
}

struct BlobCase {
    const char *name;
    Bytes blob;
    int result;
    int width = 0;
    int height = 0;
};

void PrintTo(const BlobCase &c, std::ostream *out)
{
    *out << c.name;
}

class PreferredMode : public testing::TestWithParam<BlobCase> {};

TEST_P(PreferredMode, FromTheIntactBlocks)
{
    const BlobCase &c = GetParam();
    int width = -1;
    int height = -1;
    EXPECT_EQ(edid_preferred_mode(c.blob.data(), c.blob.size(), &width, &height), c.result);
    if (c.result == EDID_PREFERRED) {
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    } else {
        EXPECT_EQ(width, -1);  // untouched
        EXPECT_EQ(height, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferredMode,
    testing::Values(
        BlobCase{"Qemu1920x1080", QEMU_1920X1080, EDID_PREFERRED, 1920, 1080},
        BlobCase{"Qemu5120x2160DisplayId", QEMU_5120X2160, EDID_PREFERRED, 5120, 2160},
        BlobCase{"QemuBaseBlockAlone", first_bytes(QEMU_1920X1080, 128), EDID_PREFERRED, 1920,
                 1080},
        // The first detailed timing; the CTA block's own comes after it.
        BlobCase{"Fhd", edid_blob({fhd_base(), fhd_cta()}), EDID_PREFERRED, 1920, 1080},
        // The preferred mode in an extension: a DisplayID timing marked so
        // (type I, and DisplayID 2's type VII), or the first detailed
        // timing where the base block has none.
        BlobCase{"UhdDisplayIdTypeI",
                 edid_blob({uhd_base(), edid_cta_block({97, 16}, {}), uhd_displayid()}),
                 EDID_PREFERRED, 3840, 2160},
        BlobCase{"UhdDisplayIdTypeVII",
                 edid_blob({uhd_base(), edid_displayid_block(
                                            {displayid_timing(EDID_2160P240, true, true)}, true)}),
                 EDID_PREFERRED, 3840, 2160},
        BlobCase{"UhdCtaTiming",
                 edid_blob({uhd_base(), edid_cta_block({97}, {edid_detailed_timing(EDID_2160P60)})}),
                 EDID_PREFERRED, 3840, 2160},
        // A monitor that puts a 1080p timing first for old sources: the
        // larger preferred mode, as the kernel starts the console at it.
        BlobCase{"LargerDisplayIdOverBaseTiming", edid_blob({fhd_base(), uhd_displayid()}),
                 EDID_PREFERRED, 3840, 2160},
        BlobCase{"DisplayIdNotPreferred",
                 edid_blob({uhd_base(), edid_displayid_block(
                                            {displayid_timing(EDID_2160P144, false, false)}, false)}),
                 EDID_NO_PREFERRED},
        BlobCase{"NoTimingAnywhere", edid_blob({uhd_base(), edid_cta_block({97}, {})}),
                 EDID_NO_PREFERRED},
        // 1080i: a detailed timing gives one field's 540 lines.
        BlobCase{"Interlaced", edid_blob({edid_base_block({edid_detailed_timing(EDID_1080I60)})}),
                 EDID_PREFERRED, 1920, 1080},
        // Before EDID 1.4 a feature bit says whether the first timing is
        // the preferred one.
        BlobCase{"Edid13Flagged",
                 edid_blob({edid_base_block({edid_detailed_timing(EDID_1080P60)}, 3, true)}),
                 EDID_PREFERRED, 1920, 1080},
        BlobCase{"Edid13NotFlagged",
                 edid_blob({edid_base_block({edid_detailed_timing(EDID_1080P60)}, 3, false)}),
                 EDID_NO_PREFERRED},
        // No intact base block: nothing is known.
        BlobCase{"BaseChecksumWrong", with_byte(edid_blob({fhd_base(), fhd_cta()}), 60, 0x55),
                 EDID_BROKEN},
        BlobCase{"QemuBaseChecksumWrong", with_byte(QEMU_1920X1080, 127, 0xb1), EDID_BROKEN},
        BlobCase{"NoHeader", with_byte(QEMU_1920X1080, 0, 0x01), EDID_BROKEN},
        BlobCase{"TruncatedBase", first_bytes(QEMU_1920X1080, 100), EDID_BROKEN},
        BlobCase{"Empty", Bytes{}, EDID_BROKEN},
        // A broken extension is left out: the base block's timing stands,
        // and a mode that only the broken block gives is not known.
        BlobCase{"CtaChecksumWrong", with_byte(edid_blob({fhd_base(), fhd_cta()}), 200, 0x55),
                 EDID_PREFERRED, 1920, 1080},
        BlobCase{"DisplayIdChecksumWrong", with_byte(QEMU_5120X2160, 383, 0x91),
                 EDID_NO_PREFERRED},
        // DisplayID's own checksum, inside a block whose checksum holds.
        BlobCase{"DisplayIdSectionChecksumWrong",
                 [] {
                     Bytes block = uhd_displayid();
                     block[48] ^= 0x01;  // the section's checksum, after two timings
                     edid_seal(&block);
                     return edid_blob({uhd_base(), block});
                 }(),
                 EDID_NO_PREFERRED},
        // Cut short in an extension that the base block announces.
        BlobCase{"TruncatedDisplayId", first_bytes(QEMU_5120X2160, 300), EDID_NO_PREFERRED},
        BlobCase{"TruncatedCta", first_bytes(edid_blob({fhd_base(), fhd_cta()}), 200),
                 EDID_PREFERRED, 1920, 1080}),
    case_name<BlobCase>);

// The builder lays the active size out where QEMU's generator does for the
// same mode (its clock and blanking are a timing of its own), and its
// checksum seals the block.
TEST(EdidBlob, DetailedTimingLaidOutLikeQemus)
{
    Bytes ours = edid_detailed_timing(EDID_1080P60);
    Bytes qemu(QEMU_1920X1080.begin() + 54, QEMU_1920X1080.begin() + 72);
    EXPECT_EQ(ours[2], qemu[2]);
    EXPECT_EQ(ours[4] >> 4, qemu[4] >> 4);
    EXPECT_EQ(ours[5], qemu[5]);
    EXPECT_EQ(ours[7] >> 4, qemu[7] >> 4);
    Bytes base = fhd_base();
    unsigned sum = 0;
    for (unsigned char byte : base)
        sum += byte;
    EXPECT_EQ(sum % 256, 0u);
}

// ---- the console's connectors ----

struct Connector {
    std::string name;  // card0-HDMI-A-1
    std::string status;
    Bytes edid;
};

struct SysfsCase {
    const char *name;
    std::vector<Connector> connectors;
    bool known;
    int width = 0;
    int height = 0;
};

void PrintTo(const SysfsCase &c, std::ostream *out)
{
    *out << c.name;
}

const Bytes FHD = QEMU_1920X1080;
const Bytes UHD = edid_blob({uhd_base(), uhd_displayid()});

class SysfsConnectors : public testing::TestWithParam<SysfsCase> {};

TEST_P(SysfsConnectors, EveryConnectedMonitorAgrees)
{
    const SysfsCase &c = GetParam();
    std::string folder = scratch_folder("sysfs");
    ASSERT_FALSE(folder.empty());
    for (const Connector &connector : c.connectors) {
        std::filesystem::create_directories(folder + "/" + connector.name);
        std::ofstream(folder + "/" + connector.name + "/status") << connector.status << "\n";
        std::ofstream(folder + "/" + connector.name + "/edid", std::ios::binary)
            .write(reinterpret_cast<const char *>(connector.edid.data()),
                   static_cast<std::streamsize>(connector.edid.size()));
    }
    std::filesystem::create_directories(folder + "/card0");  // the card itself
    int width = -1;
    int height = -1;
    EXPECT_EQ(read_sysfs_native_mode(folder.c_str(), "card0", &width, &height), c.known);
    EXPECT_EQ(width, c.known ? c.width : -1);
    EXPECT_EQ(height, c.known ? c.height : -1);
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SysfsConnectors,
    testing::Values(
        SysfsCase{"OneConnected", {{"card0-Virtual-1", "connected", FHD}}, true, 1920, 1080},
        SysfsCase{"OthersDisconnected",
                  {{"card0-DP-1", "disconnected", {}},
                   {"card0-HDMI-A-1", "connected", UHD},
                   {"card0-DP-2", "disconnected", FHD}},
                  true, 3840, 2160},
        SysfsCase{"TwoThatAgree",
                  {{"card0-DP-1", "connected", FHD}, {"card0-DP-2", "connected", FHD}}, true, 1920,
                  1080},
        // Which of them the user looks at is not known.
        SysfsCase{"TwoThatDiffer",
                  {{"card0-DP-1", "connected", FHD}, {"card0-DP-2", "connected", UHD}}, false},
        SysfsCase{"OneWithoutEdid",
                  {{"card0-DP-1", "connected", FHD}, {"card0-VGA-1", "connected", {}}}, false},
        SysfsCase{"BrokenEdid", {{"card0-DP-1", "connected", with_byte(FHD, 127, 0)}}, false},
        SysfsCase{"AnotherCard", {{"card1-DP-1", "connected", FHD}}, false},
        SysfsCase{"NoneConnected", {{"card0-DP-1", "disconnected", FHD}}, false},
        SysfsCase{"NoConnectors", {}, false}),
    case_name<SysfsCase>);

TEST(SysfsConnectors, NoFolder)
{
    int width = -1;
    int height = -1;
    EXPECT_FALSE(read_sysfs_native_mode("/nonexistent/drm", "card0", &width, &height));
}

// ---- the X output that shows the picture ----

// Primary first, as read: a 1920 x 1080 primary right of a 1280 x 1024 one.
const X11Output PRIMARY = {1280, 0, 1920, 1080, 1920, 1080};
const X11Output SECOND = {0, 0, 1280, 1024, 1920, 1200};

struct OutputCase {
    const char *name;
    std::vector<X11Output> outputs;
    bool head;  // classic SDL's full screen on the head at SECOND's corner
    int number;
    bool fullscreen;
    int chosen;
};

void PrintTo(const OutputCase &c, std::ostream *out)
{
    *out << c.name;
}

class X11OutputChoice : public testing::TestWithParam<OutputCase> {};

TEST_P(X11OutputChoice, WhereThePictureIs)
{
    const OutputCase &c = GetParam();
    Head head = {1, SECOND.x, SECOND.y, SECOND.mode_width, SECOND.mode_height};
    EXPECT_EQ(choose_x11_output(c.outputs.data(), static_cast<int>(c.outputs.size()),
                                c.head ? &head : nullptr, c.number, c.fullscreen),
              c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X11OutputChoice,
    testing::Values(OutputCase{"One", {PRIMARY}, false, -1, true, 0},
                    OutputCase{"TwoNoneNamed", {PRIMARY, SECOND}, false, -1, true, 0},
                    OutputCase{"TwoSecondNamed", {PRIMARY, SECOND}, false, 1, true, 1},
                    OutputCase{"NamedBeyond", {PRIMARY, SECOND}, false, 2, true, 0},
                    OutputCase{"ClassicOnTheHead", {PRIMARY, SECOND}, true, -1, true, 1},
                    OutputCase{"HeadOnNoOutput", {PRIMARY}, true, -1, true, -1},
                    OutputCase{"WindowOnOne", {PRIMARY}, false, 1, false, 0},
                    OutputCase{"WindowOnTwo", {PRIMARY, SECOND}, false, -1, false, -1},
                    OutputCase{"NoOutputs", {}, false, -1, true, -1}),
    case_name<OutputCase>);

// ---- where the EDID comes from ----

struct SourceCase {
    const char *name;
    bool compat;
    const char *driver;
    bool compositor;
    int source;
};

void PrintTo(const SourceCase &c, std::ostream *out)
{
    *out << c.name;
}

class EdidSource : public testing::TestWithParam<SourceCase> {};

TEST_P(EdidSource, WhereThePlatformGivesIt)
{
    const SourceCase &c = GetParam();
    Platform platform = {};
    platform.compat = c.compat;
    platform.compositor = c.compositor;
    set_video_driver(&platform, c.driver);
    EXPECT_EQ(edid_source(&platform), c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EdidSource,
    testing::Values(SourceCase{"ClassicX11", false, "x11", false, EDID_FROM_RANDR},
                    SourceCase{"CompatX11", true, "x11", false, EDID_FROM_RANDR},
                    SourceCase{"Xwayland", false, "x11", true, EDID_FROM_NOWHERE},
                    SourceCase{"Wayland", true, "wayland", true, EDID_FROM_NOWHERE},
                    SourceCase{"ClassicFbcon", false, "fbcon", false, EDID_FROM_SYSFS},
                    SourceCase{"CompatKms", true, "KMSDRM", false, EDID_FROM_SYSFS},
                    SourceCase{"Dummy", false, "dummy", false, EDID_FROM_NOWHERE}),
    case_name<SourceCase>);

// ---- the note ----

struct MonitorNoteCase {
    const char *name;
    bool fullscreen;
    MonitorModes monitor;
    const char *text;  // "" for none
};

void PrintTo(const MonitorNoteCase &c, std::ostream *out)
{
    *out << c.name;
}

class MonitorNote : public testing::TestWithParam<MonitorNoteCase> {};

TEST_P(MonitorNote, WhereTheModeIsNotNative)
{
    const MonitorNoteCase &c = GetParam();
    ShownScreen shown = {c.fullscreen, 1280, 1024, 1280, 1024};
    shown.monitor = c.monitor;
    ScalingNote note = monitor_note(&shown);
    char text[512];
    format_scaling_note(&note, text, sizeof text);
    EXPECT_STREQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorNote,
    testing::Values(
        MonitorNoteCase{"Scaled", true, {1280, 1024, 1920, 1080},
                        "note: the monitor's native mode is 1920 x 1080 (from its EDID); this "
                        "1280 x 1024 picture is scaled by the monitor\n"},
        MonitorNoteCase{"LargerThanNative", true, {3840, 2160, 1920, 1080},
                        "note: the monitor's native mode is 1920 x 1080 (from its EDID); this "
                        "3840 x 2160 picture is scaled by the monitor\n"},
        MonitorNoteCase{"Window", false, {1280, 1024, 1920, 1080},
                        "note: the monitor's native mode is 1920 x 1080 (from its EDID); the "
                        "desktop's 1280 x 1024 mode, which shows this window, is scaled by the "
                        "monitor\n"},
        MonitorNoteCase{"Native", true, {1920, 1080, 1920, 1080}, ""},
        MonitorNoteCase{"NoEdid", true, {1280, 1024, 0, 0}, ""},
        MonitorNoteCase{"ModeUnknown", true, {0, 0, 1920, 1080}, ""}),
    case_name<MonitorNoteCase>);

}  // namespace
