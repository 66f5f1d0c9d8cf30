// EDID blobs from their fields.
#include "edid_blob.h"

#include <algorithm>

namespace {

constexpr size_t BLOCK = 128;

// Low byte first, as EDID stores its 16-bit fields: 14850 (0x3a02) becomes 0x02, 0x3a. Bits above
// the sixteenth are dropped.
void put_16(Bytes *bytes, size_t at, int value)
{
    (*bytes)[at] = static_cast<unsigned char>(value & 0xff);
    (*bytes)[at + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

unsigned char low(int value)
{
    return static_cast<unsigned char>(value & 0xff);
}

// Packs the upper bits of two values into one byte: 1920 >> 8 is 7 and 280 >> 8 is 1, giving 0x71.
unsigned char nibbles(int high, int low_part)
{
    return static_cast<unsigned char>((high & 0x0f) << 4 | (low_part & 0x0f));
}

// Zero in the first bytes tells a descriptor from a timing, whose clock is never 0; tag 0x10 marks
// an unused slot.
Bytes padding_descriptor()
{
    Bytes d(18, 0);
    d[3] = 0x10;
    return d;
}

}  // namespace

//                               w     h     hb   hf   hs  vb  vf  vs  kHz      interlaced
const EdidTiming EDID_1080P60 = {1920, 1080, 280, 88, 44, 45, 4, 5, 148500, false};
const EdidTiming EDID_720P60 = {1280, 720, 370, 110, 40, 30, 5, 5, 74250, false};
// An interlaced row counts the lines of one field, so 540 stands for a picture of 1080 lines.
const EdidTiming EDID_1080I60 = {1920, 540, 280, 88, 44, 22, 2, 5, 74250, true};
const EdidTiming EDID_2160P60 = {3840, 2160, 560, 176, 88, 90, 8, 10, 594000, false};
// In steps of 10 kHz this clock is 125430, above the 65535 that a detailed timing's two bytes can
// hold; this row and the next need displayid_timing.
const EdidTiming EDID_2160P144 = {3840, 2160, 80, 8, 32, 62, 54, 8, 1254300, false};
const EdidTiming EDID_2160P240 = {3840, 2160, 80, 8, 32, 97, 89, 8, 2147100, false};
const EdidTiming EDID_1280X1024 = {1280, 1024, 408, 48, 112, 42, 1, 3, 108000, false};
const EdidTiming EDID_1600X1200 = {1600, 1200, 560, 64, 192, 50, 1, 3, 162000, false};

Bytes edid_detailed_timing(const EdidTiming &t)
{
    Bytes d(18, 0);
    put_16(&d, 0, t.clock_khz / 10);
    d[2] = low(t.width);
    d[3] = low(t.h_blank);
    // The low eight bits have bytes of their own and the next four share one: width 1920 (0x780)
    // and blank 280 (0x118) give 0x80, 0x18 and 0x71.
    d[4] = nibbles(t.width >> 8, t.h_blank >> 8);
    d[5] = low(t.height);
    d[6] = low(t.v_blank);
    d[7] = nibbles(t.height >> 8, t.v_blank >> 8);
    d[8] = low(t.h_front);
    d[9] = low(t.h_sync);
    d[10] = nibbles(t.v_front, t.v_sync);
    // Two upper bits for each of the four values. A v_front of 54 (0x36) leaves 6 in byte 10 and
    // puts 3 here, at bits 2 and 3. The horizontal values must stay below 1024 and the vertical
    // ones below 64.
    d[11] = static_cast<unsigned char>((t.h_front >> 8) << 6 | (t.h_sync >> 8) << 4 |
                                       (t.v_front >> 4) << 2 | (t.v_sync >> 4));
    d[12] = low(527);  // the picture's size in millimetres: 527 x 296, a 24" panel
    d[13] = low(296);
    d[14] = nibbles(527 >> 8, 296 >> 8);
    d[17] = static_cast<unsigned char>(0x1e | (t.interlaced ? 0x80 : 0));  // digital, +h +v sync
    return d;
}

Bytes edid_name_descriptor(const std::string &name)
{
    Bytes d = {0, 0, 0, 0xfc, 0};
    // Thirteen characters at most; a longer name is cut. "PXG TEST" takes eight, then comes a
    // newline and four spaces. A name of exactly thirteen has no newline.
    for (size_t i = 0; i < 13; i++)
        d.push_back(i < name.size() ? static_cast<unsigned char>(name[i])
                                    : (i == name.size() ? 0x0a : 0x20));
    return d;
}

Bytes edid_range_descriptor()
{
    // 48-144 Hz, 30-160 kHz, up to 600 MHz, no timing formula.
    return {0, 0, 0, 0xfd, 0, 48, 144, 30, 160, 60, 0x01, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20,
            0x20};
}

Bytes edid_base_block(const std::vector<Bytes> &descriptors, int revision, bool preferred_flag)
{
    Bytes b(BLOCK, 0);
    const unsigned char header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    std::copy(std::begin(header), std::end(header), b.begin());
    b[8] = 0x43;  // "PXG", five bits a letter
    b[9] = 0x07;
    put_16(&b, 10, 0x2401);
    b[16] = 10;  // week 10 of 2026
    b[17] = 2026 - 1990;
    b[18] = 1;
    b[19] = static_cast<unsigned char>(revision);
    b[20] = revision >= 4 ? 0xa5 : 0x80;  // digital: 8 bits a colour, DisplayPort (1.4)
    b[21] = 53;                           // 53 x 30 cm
    b[22] = 30;
    b[23] = 0x78;  // gamma 2.2
    b[24] = static_cast<unsigned char>(0x04 | (preferred_flag ? 0x02 : 0));  // sRGB
    const unsigned char chromaticity[] = {0xee, 0x91, 0xa3, 0x54, 0x4c, 0x99, 0x26, 0x0f, 0x50, 0x54};
    std::copy(std::begin(chromaticity), std::end(chromaticity), b.begin() + 25);
    b[35] = 0x21;  // 640 x 480 and 800 x 600 and 1024 x 768 at 60 Hz
    b[36] = 0x08;
    // Eight unused slots of two bytes, each marked 01 01; zeros would not mean unused.
    for (size_t at = 38; at < 54; at++)
        b[at] = 0x01;  // no standard timings
    // Slots start at 54, 72, 90 and 108. Each descriptor must be 18 bytes, and those after the
    // fourth are ignored. Byte 126, the number of extensions, stays 0 until edid_blob sets it.
    for (size_t i = 0; i < 4; i++) {
        Bytes d = i < descriptors.size() ? descriptors[i] : padding_descriptor();
        std::copy(d.begin(), d.end(), b.begin() + static_cast<long>(54 + 18 * i));
    }
    edid_seal(&b);
    return b;
}

Bytes edid_cta_block(const std::vector<int> &vics, const std::vector<Bytes> &timings)
{
    Bytes b(BLOCK, 0);
    b[0] = 0x02;
    b[1] = 0x03;
    size_t at = 4;
    if (!vics.empty()) {
        // The low five bits hold the length, so at most 31 codes fit. Three codes give 0x43 and
        // move the first timing to byte 8, which byte 2 then records.
        b[at++] = static_cast<unsigned char>(0x40 | vics.size());  // video data block
        for (int vic : vics)
            b[at++] = static_cast<unsigned char>(vic);
    }
    b[2] = static_cast<unsigned char>(at);
    b[3] = static_cast<unsigned char>(timings.size());  // native formats
    for (const Bytes &timing : timings) {
        std::copy(timing.begin(), timing.end(), b.begin() + static_cast<long>(at));
        at += 18;
    }
    edid_seal(&b);
    return b;
}

Bytes displayid_timing(const EdidTiming &t, bool preferred, bool type_vii)
{
    Bytes d(20, 0);
    // Stored less one, in steps of 1 kHz for type VII and 10 kHz for type I: 1254300 kHz is kept
    // as 1254299 or 125429.
    int clock = (type_vii ? t.clock_khz : t.clock_khz / 10) - 1;
    d[0] = low(clock);
    d[1] = low(clock >> 8);
    d[2] = low(clock >> 16);
    d[3] = static_cast<unsigned char>((preferred ? 0x80 : 0) | 0x04);  // 16:9
    const int fields[] = {t.width, t.h_blank, t.h_front, t.h_sync,
                          t.height, t.v_blank, t.v_front, t.v_sync};
    // These are stored less one too, so each must be at least 1: 3840 becomes 3839, bytes 0xff,
    // 0x0e.
    for (size_t i = 0; i < 8; i++)
        put_16(&d, 4 + 2 * i, fields[i] - 1);
    return d;
}

Bytes edid_displayid_block(const std::vector<Bytes> &timings, bool version_2)
{
    Bytes b(BLOCK, 0);
    size_t payload = 20 * timings.size();
    b[0] = 0x70;
    b[1] = version_2 ? 0x20 : 0x13;
    // Counts the timings and their block's three header bytes: two timings give 43 here and 40 in
    // byte 7. Five timings are the most that leave room for both checksums.
    b[2] = static_cast<unsigned char>(3 + payload);
    b[3] = 0x03;  // a monitor (1.3's product type, 2's primary use)
    b[5] = version_2 ? 0x22 : 0x03;
    b[7] = static_cast<unsigned char>(payload);
    size_t at = 8;
    for (const Bytes &timing : timings) {
        std::copy(timing.begin(), timing.end(), b.begin() + static_cast<long>(at));
        at += 20;
    }
    unsigned sum = 0;  // the section's own checksum, over bytes 1 to it
    for (size_t i = 1; i < at; i++)
        sum += b[i];
    b[at] = static_cast<unsigned char>((256 - sum % 256) % 256);
    edid_seal(&b);
    return b;
}

Bytes edid_blob(std::vector<Bytes> blocks)
{
    Bytes blob;
    if (blocks.empty())
        return blob;
    // The count changes a byte under the checksum, so the base block is sealed again. The blocks
    // came by value, so the caller's own stay as they were.
    blocks[0][126] = static_cast<unsigned char>(blocks.size() - 1);
    edid_seal(&blocks[0]);
    for (const Bytes &block : blocks)
        blob.insert(blob.end(), block.begin(), block.end());
    return blob;
}

Bytes edid_of_mode(const EdidTiming &timing)
{
    // The timing goes first because the first descriptor slot is the one read as the preferred
    // mode.
    return edid_blob({edid_base_block(
        {edid_detailed_timing(timing), edid_range_descriptor(), edid_name_descriptor("PXG TEST")})});
}

void edid_seal(Bytes *block)
{
    // The old checksum is left out of the sum, so a block can be sealed repeatedly. A sum of 757
    // leaves 245 and needs 11; the outer remainder turns 256 into 0.
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < BLOCK; i++)
        sum += (*block)[i];
    (*block)[BLOCK - 1] = static_cast<unsigned char>((256 - sum % 256) % 256);
}
