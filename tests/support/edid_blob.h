// EDID blobs built from their fields, with every checksum computed, as a
// monitor's maker lays them out: the base block with its four descriptors,
// CTA-861 and DisplayID extension blocks. For tests that give pixgrid a
// monitor of their own choosing (the parser in-process, an X server's EDID
// output property).
#pragma once
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A timing as a detailed timing descriptor or a DisplayID timing gives it.
struct EdidTiming {
    int width;
    int height;
    int h_blank;
    int h_front;
    int h_sync;
    int v_blank;
    int v_front;
    int v_sync;
    int clock_khz;
    bool interlaced;  // height is then one field's
};

extern const EdidTiming EDID_1080P60;    // 1920 x 1080 at 60 Hz, 148.5 MHz
extern const EdidTiming EDID_720P60;     // 1280 x 720 at 60 Hz, 74.25 MHz
extern const EdidTiming EDID_1080I60;    // 1920 x 1080 interlaced, 540 lines a field
extern const EdidTiming EDID_2160P60;    // 3840 x 2160 at 60 Hz, 594 MHz
extern const EdidTiming EDID_2160P144;   // 3840 x 2160 at 144 Hz: beyond a detailed timing's clock
extern const EdidTiming EDID_2160P240;   // 3840 x 2160 at 240 Hz: for DisplayID 2's kHz clock
extern const EdidTiming EDID_1280X1024;  // 1280 x 1024 at 60 Hz, 108 MHz
extern const EdidTiming EDID_1600X1200;  // 1600 x 1200 at 60 Hz, 162 MHz

// The 18 bytes of a detailed timing descriptor (its clock in 10 kHz units
// must fit 16 bits), and of two display descriptors.
Bytes edid_detailed_timing(const EdidTiming &timing);
Bytes edid_name_descriptor(const std::string &name);  // up to 13 characters
Bytes edid_range_descriptor();

// The base block: header, maker, EDID 1.revision, the descriptors given
// (then padding ones, four in all), the checksum. preferred_flag is the
// feature bit that says, before EDID 1.4, that the first timing is the
// preferred one. The extension count is edid_blob's.
Bytes edid_base_block(const std::vector<Bytes> &descriptors, int revision = 4,
                      bool preferred_flag = true);
// A CTA-861 extension: a video data block of these codes, then the
// detailed timings.
Bytes edid_cta_block(const std::vector<int> &vics, const std::vector<Bytes> &timings);
// A DisplayID timing: type I (DisplayID 1.3, clock in 10 kHz units) or
// type VII (DisplayID 2, in kHz).
Bytes displayid_timing(const EdidTiming &timing, bool preferred, bool type_vii);
// A DisplayID extension block with one data block of these timings: version
// 1.3 with type I, or 2.0 with type VII.
Bytes edid_displayid_block(const std::vector<Bytes> &timings, bool version_2);
// The blocks one after another, the base block's extension count and
// checksum set to match.
Bytes edid_blob(std::vector<Bytes> blocks);
// A monitor whose one timing, in the base block, is its preferred mode.
Bytes edid_of_mode(const EdidTiming &timing);
// Sets the block's last byte so that its 128 bytes sum to 0.
void edid_seal(Bytes *block);
