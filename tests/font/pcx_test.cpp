// The embedded font image as bytes: the PCX header, the run-length coding
// read by a decoder of our own, agreement with SDL_image, and that the
// committed files are exactly what the font tool makes from the glyphs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "font_image.h"
#include "font_model.h"
#include "test_support.h"

namespace {

// Checks the embedded font image at the byte level and ties it to the glyph file it is made from.
// The header is compared field by field, and the pixel stream is expanded by a small strict
// decoder whose planes are then compared with what SDL_image yields. The last tests run the font
// tool itself: on the committed glyphs it must reproduce the committed files, and on damaged
// glyphs it must fail.
constexpr int PCX_HEADER = 128;
constexpr int PCX_PLANES = 3;

std::vector<unsigned char> embedded_bytes()
{
    return std::vector<unsigned char>(font_image, font_image + font_image_length);
}

// Little-endian: bytes 0x93 0x06 give 0x0693 = 1683. The caller must make sure that offset + 1
// lies inside the bytes.
int u16_at(const std::vector<unsigned char> &bytes, int offset)
{
    return bytes[static_cast<size_t>(offset)] | bytes[static_cast<size_t>(offset) + 1] << 8;
}

struct HeaderField {
    int offset;
    int size;  // 1, 2 or, for zero-filled areas, any length
    int value;
    const char *meaning;
};

// The entries cover all 128 header bytes without gap or overlap. Last column and last row are
// inclusive, so 1683 and 22 mean 1684 columns and 23 rows. A plane's 1684 bytes per scan line
// equal the width, so no padding byte follows the pixels.
const HeaderField PCX_FIELDS[] = {
    {0, 1, 10, "PCX tag"},
    {1, 1, 5, "version"},
    {2, 1, 1, "run-length coding"},
    {3, 1, 8, "bits per pixel in each plane"},
    {4, 2, 0, "first column"},
    {6, 2, 0, "first row"},
    {8, 2, 1683, "last column"},
    {10, 2, 22, "last row"},
    {12, 2, 300, "horizontal dots per inch"},
    {14, 2, 300, "vertical dots per inch"},
    {16, 48, 0, "16-colour palette"},
    {64, 1, 0, "reserved"},
    {65, 1, 3, "colour planes"},
    {66, 2, 1684, "bytes per scan line in each plane"},
    {68, 2, 1, "palette information"},
    {70, 2, 0, "horizontal screen size"},
    {72, 2, 0, "vertical screen size"},
    {74, 54, 0, "filler"},
};

TEST(PcxHeader, HoldsEveryFieldOfTheImage)
{
    std::vector<unsigned char> bytes = embedded_bytes();
    // Fatal, because the loop below indexes the header without further bounds checks.
    ASSERT_GT(bytes.size(), static_cast<size_t>(PCX_HEADER));
    for (const HeaderField &field : PCX_FIELDS) {
        SCOPED_TRACE(field.meaning);
        if (field.size == 1)
            EXPECT_EQ(bytes[static_cast<size_t>(field.offset)], field.value);
        else if (field.size == 2)
            EXPECT_EQ(u16_at(bytes, field.offset), field.value);
        else
            for (int i = 0; i < field.size; i++)
                EXPECT_EQ(bytes[static_cast<size_t>(field.offset + i)], 0) << "offset " << field.offset + i;
    }
}

// The planes of every scan line as the stream codes them, checking the coding
// rules on the way; fault is set to the first broken rule. A lone data byte of
// 0xC0 or more would be read as a count here and break the plane lengths.
struct DecodedStream {
    std::vector<unsigned char> planes;  // line by line: red, green, blue planes
    std::string fault;
};

DecodedStream decode_stream(const std::vector<unsigned char> &bytes)
{
    DecodedStream out;
    size_t at = PCX_HEADER;
    const int plane_count = MODEL_IMAGE_HEIGHT * PCX_PLANES;
    for (int plane = 0; plane < plane_count && out.fault.empty(); plane++) {
        int filled = 0;
        while (filled < MODEL_IMAGE_WIDTH) {
            if (at >= bytes.size()) {
                out.fault = "stream ends inside plane " + std::to_string(plane);
                break;
            }
            int count = 1;
            unsigned char value = bytes[at++];
            // A byte with both top bits set is a count, held in its low six bits, and the next
            // byte is the value to repeat. So 0xC5 0x07 stands for five bytes of 0x07, while 0x07
            // alone stands for itself.
            if (value >= 0xC0) {
                count = value & 0x3F;
                if (count == 0 || at >= bytes.size()) {
                    // The position has already moved past the count byte, hence the - 1.
                    out.fault = "bad count byte at " + std::to_string(at - 1);
                    break;
                }
                value = bytes[at++];
            }
            // Tested before the insert, so no plane ever grows beyond its width. In a plane of
            // 1684 bytes, a run of 5 starting at 1680 would reach 1685 and is refused.
            if (filled + count > MODEL_IMAGE_WIDTH) {
                out.fault = "run crosses the end of plane " + std::to_string(plane);
                break;
            }
            out.planes.insert(out.planes.end(), static_cast<size_t>(count), value);
            filled += count;
        }
    }
    // Every read was checked against the size first, so the position cannot have passed the end
    // and the subtraction cannot wrap.
    if (out.fault.empty() && at != bytes.size())
        out.fault = std::to_string(bytes.size() - at) + " bytes follow the pixel data";
    return out;
}

TEST(PcxStream, FollowsTheCodingRulesAndEndsWithThePixels)
{
    DecodedStream stream = decode_stream(embedded_bytes());
    EXPECT_EQ(stream.fault, "");
    EXPECT_EQ(stream.planes.size(),
              static_cast<size_t>(MODEL_IMAGE_WIDTH * MODEL_IMAGE_HEIGHT * PCX_PLANES));
}

TEST(PcxStream, AgreesWithSdlImagePixelForPixel)
{
    DecodedStream stream = decode_stream(embedded_bytes());
    // Only a stream without faults has every plane at full length, which the indexing below relies
    // on.
    ASSERT_EQ(stream.fault, "");
    SDL_Surface *image = decode_font_image();
    ASSERT_NE(image, nullptr) << SDL_GetError();
    for (int y = 0; y < MODEL_IMAGE_HEIGHT; y++)
        for (int x = 0; x < MODEL_IMAGE_WIDTH; x++) {
            // Each scan line stores its red, green and blue planes one after the other. With a
            // width of 1684, pixel (5, 2) has red at 2 * 3 * 1684 + 5 = 10109, green at 11793 and
            // blue at 13477.
            size_t line = static_cast<size_t>(y * PCX_PLANES * MODEL_IMAGE_WIDTH + x);
            Rgb coded = {stream.planes[line], stream.planes[line + MODEL_IMAGE_WIDTH],
                         stream.planes[line + 2 * MODEL_IMAGE_WIDTH]};
            ASSERT_EQ(surface_rgb(image, x, y), coded) << "(" << x << ", " << y << ")";
        }
    SDL_FreeSurface(image);
}

// Runs the font tool in a scratch directory of its own.
class FontTool : public testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch_folder("font");
        ASSERT_NE(dir, "");
    }
    void TearDown() override
    {
        // The files go first, since a directory can only be removed when empty. A test need not
        // have made all three; removing an absent one just fails.
        for (const char *name : {"/glyphs.txt", "/font_image.pcx", "/font_image.cpp"})
            std::remove((dir + name).c_str());
        std::remove(dir.c_str());
    }
    // Passes the glyph file, then the two output paths, each quoted so that the shell keeps it as
    // one argument. Returns the exit status, or -1 if the command did not exit normally.
    int run_tool(const std::string &glyphs)
    {
        std::string command = shell_quote(FONT_TOOL) + " " + shell_quote(glyphs) + " " +
                              shell_quote(dir + "/font_image.pcx") + " " +
                              shell_quote(dir + "/font_image.cpp") + " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir;
};

TEST_F(FontTool, RemakesTheCommittedImageAndSourceByteForByte)
{
    ASSERT_EQ(run_tool(std::string(FONT_SOURCE_DIR) + "/tools/font_glyphs.txt"), 0);
    std::string committed_pcx = read_text_file(std::string(FONT_SOURCE_DIR) + "/src/font_image.pcx");
    EXPECT_EQ(read_text_file(dir + "/font_image.pcx"), committed_pcx) << "run the font_image target";
    EXPECT_EQ(read_text_file(dir + "/font_image.cpp"),
              read_text_file(std::string(FONT_SOURCE_DIR) + "/src/font_image.cpp"));
    std::vector<unsigned char> embedded = embedded_bytes();
    // Closes the chain: the tool's output equals the committed image, and that equals the bytes
    // compiled into the program.
    EXPECT_EQ(std::string(embedded.begin(), embedded.end()), committed_pcx)
        << "the program carries the committed image";
}

// One edit that breaks a single rule of the glyph format, applied to an otherwise valid file.
struct BrokenGlyphs {
    const char *name;
    const char *find;     // first occurrence is replaced
    const char *replace;
};

// "!" starts with four empty rows of six columns and then its stem.
const BrokenGlyphs BROKEN_GLYPHS[] = {
    {"short row", "char 33 ! width 6\n......\n", "char 33 ! width 6\n.....\n"},
    {"width off the table", "char 33 ! width 6\n", "char 33 ! width 7\n"},
    {"ink above row 4", "char 33 ! width 6\n......\n......\n", "char 33 ! width 6\n......\n..#...\n"},
    {"stray character", "char 33 ! width 6\n......\n", "char 33 ! width 6\n..x...\n"},
    {"block out of order", "char 33 !", "char 34 \""},
};

TEST_F(FontTool, RejectsBrokenGlyphFiles)
{
    std::string glyphs = read_text_file(std::string(FONT_SOURCE_DIR) + "/tools/font_glyphs.txt");
    for (const BrokenGlyphs &broken : BROKEN_GLYPHS) {
        SCOPED_TRACE(broken.name);
        // A fresh copy for each case, so that one edit does not carry over into the next.
        std::string text = glyphs;
        size_t at = text.find(broken.find);
        // If the glyph file's wording changes and the pattern no longer occurs, the test stops
        // here, as there would be nothing to replace.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(broken.find).size(), broken.replace);
        // The temporary stream is closed at the end of this statement, so the file is fully
        // written before the tool reads it.
        std::ofstream(dir + "/glyphs.txt", std::ios::binary) << text;
        EXPECT_NE(run_tool(dir + "/glyphs.txt"), 0);
    }
}

}  // namespace
