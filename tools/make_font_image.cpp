// Builds the panels' font image from the ASCII-art glyphs in
// tools/font_glyphs.txt: a 24-bit run-length coded PCX file, written both as
// itself and as a C++ source that compiles it into the program.
//
//   make_font_image GLYPHS.txt OUTPUT.pcx OUTPUT.cpp
//
// Row 0 of the image is the marker row: a magenta run before every glyph cell
// and one after the last, so the font module finds the cells without metrics.
// The output depends on the glyph file alone, byte for byte.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "font_layout.h"
#include "tool_files.h"

constexpr int IMG_BLACK = 0;
constexpr int IMG_INK = 1;
constexpr int IMG_MARKER = 2;
constexpr unsigned char IMG_RGB[3][3] = {{0, 0, 0}, {0, 153, 0}, {255, 0, 255}};

constexpr int IMG_RUN_COUNT = FONT_GLYPH_COUNT + 1;
constexpr int IMG_FIRST_RUN_WIDTH = 1;  // column 0 alone
constexpr int IMG_LAST_RUN_WIDTH = 2;   // the two columns at the right edge
constexpr int IMG_MIN_RUN_WIDTH = 4;
constexpr int IMG_MAX_RUN_WIDTH = 8;

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_PLANES = 3;
constexpr int PCX_DPI = 300;
constexpr int PCX_MAX_COUNT = 63;
constexpr unsigned char PCX_COUNT_FLAG = 0xC0;

struct Glyph {
    int width = 0;
    std::vector<std::string> rows;  // FONT_GLYPH_ROWS rows, '#' is ink
};

struct Image {
    std::vector<int> pixels;  // IMG_* colour indices, row by row
};

static void report(const char *path, int line, const char *message)
{
    std::fprintf(stderr, "%s:%d: %s\n", path, line, message);
}

static bool is_comment(const std::string &line)
{
    return line.empty() || line[0] == '#';
}

// A block header reads "char CODE GLYPH width N"; GLYPH must be CODE itself,
// so that a misplaced block is noticed by whoever reads the file.
static bool parse_header(const std::string &line, int expected_code, int *width)
{
    int code = 0;
    char glyph = 0;
    char rest = 0;
    if (std::sscanf(line.c_str(), "char %d %c width %d %c", &code, &glyph, width, &rest) != 3)
        return false;
    return code == expected_code && glyph == static_cast<char>(code);
}

static bool parse_rows(const char *path, const std::vector<std::string> &lines, size_t first,
                       Glyph *glyph)
{
    for (int row = 0; row < FONT_GLYPH_ROWS; row++) {
        size_t at = first + static_cast<size_t>(row);
        int line_number = static_cast<int>(at) + 1;
        if (at >= lines.size()) {
            report(path, line_number, "glyph block ends early");
            return false;
        }
        const std::string &text = lines[at];
        if (static_cast<int>(text.size()) != glyph->width ||
            text.find_first_not_of(".#") != std::string::npos) {
            report(path, line_number, "glyph row must be the cell width of '.' and '#'");
            return false;
        }
        // Rows 1 to 3 of the image stay empty above every glyph.
        if (row + 1 < FONT_TOP_INK_ROW && text.find('#') != std::string::npos) {
            report(path, line_number, "ink above row 4");
            return false;
        }
        glyph->rows.push_back(text);
    }
    return true;
}

static bool parse_glyphs(const char *path, std::vector<Glyph> *glyphs)
{
    std::vector<std::string> lines;
    if (!read_lines(path, &lines))
        return false;
    size_t at = 0;
    for (int code = FONT_FIRST_CODE; code <= FONT_LAST_CODE; code++) {
        while (at < lines.size() && is_comment(lines[at]))
            at++;
        Glyph glyph;
        int line_number = static_cast<int>(at) + 1;
        if (at >= lines.size() || !parse_header(lines[at], code, &glyph.width)) {
            std::fprintf(stderr, "%s:%d: expected the block of character %d\n", path,
                         line_number, code);
            return false;
        }
        if (glyph.width != FONT_CELL_WIDTHS[code - FONT_FIRST_CODE]) {
            report(path, line_number, "cell width differs from the font layout");
            return false;
        }
        if (!parse_rows(path, lines, at + 1, &glyph))
            return false;
        at += 1 + FONT_GLYPH_ROWS;
        glyphs->push_back(glyph);
    }
    while (at < lines.size() && is_comment(lines[at]))
        at++;
    if (at < lines.size()) {
        report(path, static_cast<int>(at) + 1, "text after the last glyph");
        return false;
    }
    return true;
}

// Width of inner marker run j (1 .. IMG_RUN_COUNT - 2): the columns that the
// cells leave over, spread as evenly as whole columns allow.
static int inner_run_width(int j, int slack)
{
    constexpr int inner = IMG_RUN_COUNT - 2;
    auto share = [&](int n) { return (2 * slack * n + inner) / (2 * inner); };
    return share(j) - share(j - 1);
}

static void fill_marker(Image *image, int column, int width)
{
    for (int x = column; x < column + width; x++)
        image->pixels[static_cast<size_t>(x)] = IMG_MARKER;
}

static void place_glyph(Image *image, const Glyph &glyph, int column)
{
    for (int row = 0; row < FONT_GLYPH_ROWS; row++)
        for (int x = 0; x < glyph.width; x++)
            if (glyph.rows[static_cast<size_t>(row)][static_cast<size_t>(x)] == '#')
                image->pixels[static_cast<size_t>((row + 1) * FONT_IMAGE_WIDTH + column + x)] =
                    IMG_INK;
}

static bool lay_out(const std::vector<Glyph> &glyphs, Image *image)
{
    int cells = 0;
    for (const Glyph &glyph : glyphs)
        cells += glyph.width;
    int slack = FONT_IMAGE_WIDTH - IMG_FIRST_RUN_WIDTH - IMG_LAST_RUN_WIDTH - cells;
    image->pixels.assign(static_cast<size_t>(FONT_IMAGE_WIDTH * FONT_IMAGE_HEIGHT), IMG_BLACK);
    fill_marker(image, 0, IMG_FIRST_RUN_WIDTH);
    int column = IMG_FIRST_RUN_WIDTH;
    for (size_t k = 0; k < glyphs.size(); k++) {
        place_glyph(image, glyphs[k], column);
        column += glyphs[k].width;
        bool last = k + 1 == glyphs.size();
        int run = last ? IMG_LAST_RUN_WIDTH : inner_run_width(static_cast<int>(k) + 1, slack);
        if (!last && (run < IMG_MIN_RUN_WIDTH || run > IMG_MAX_RUN_WIDTH)) {
            std::fprintf(stderr, "marker run %zu would be %d columns wide\n", k + 1, run);
            return false;
        }
        fill_marker(image, column, run);
        column += run;
    }
    return column == FONT_IMAGE_WIDTH;
}

static void put_u16(std::vector<unsigned char> *out, size_t offset, int value)
{
    (*out)[offset] = static_cast<unsigned char>(value & 0xFF);
    (*out)[offset + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

static std::vector<unsigned char> pcx_header()
{
    std::vector<unsigned char> header(PCX_HEADER_SIZE, 0);
    header[0] = 10;  // PCX tag
    header[1] = 5;   // version 3.0 and later, 24-bit capable
    header[2] = 1;   // run-length coded
    header[3] = 8;   // bits per pixel in each plane
    put_u16(&header, 8, FONT_IMAGE_WIDTH - 1);
    put_u16(&header, 10, FONT_IMAGE_HEIGHT - 1);
    put_u16(&header, 12, PCX_DPI);
    put_u16(&header, 14, PCX_DPI);
    header[65] = PCX_PLANES;
    put_u16(&header, 66, FONT_IMAGE_WIDTH);  // even already, as PCX wants
    put_u16(&header, 68, 1);                 // palette information: colour
    return header;
}

// One plane of one scan line. Runs never leave the plane, and a value that
// looks like a count byte always gets a count of its own.
static void encode_plane(const unsigned char *values, int count, std::vector<unsigned char> *out)
{
    int x = 0;
    while (x < count) {
        int run = 1;
        while (x + run < count && run < PCX_MAX_COUNT && values[x + run] == values[x])
            run++;
        if (run > 1 || values[x] >= PCX_COUNT_FLAG)
            out->push_back(static_cast<unsigned char>(PCX_COUNT_FLAG | run));
        out->push_back(values[x]);
        x += run;
    }
}

static std::vector<unsigned char> encode_pcx(const Image &image)
{
    std::vector<unsigned char> out = pcx_header();
    std::vector<unsigned char> plane(FONT_IMAGE_WIDTH);
    for (int y = 0; y < FONT_IMAGE_HEIGHT; y++)
        for (int channel = 0; channel < PCX_PLANES; channel++) {
            for (int x = 0; x < FONT_IMAGE_WIDTH; x++) {
                int colour = image.pixels[static_cast<size_t>(y * FONT_IMAGE_WIDTH + x)];
                plane[static_cast<size_t>(x)] = IMG_RGB[colour][channel];
            }
            encode_plane(plane.data(), FONT_IMAGE_WIDTH, &out);
        }
    return out;
}

static std::string cpp_source(const std::vector<unsigned char> &pcx)
{
    std::string text =
        "// The panels' font image: a complete PCX file, made by tools/make_font_image\n"
        "// from tools/font_glyphs.txt (build target font_image). Do not edit by hand.\n"
        "#include \"font_image.h\"\n"
        "\n"
        "const unsigned char font_image[] = {\n";
    char buffer[16];
    for (size_t i = 0; i < pcx.size(); i++) {
        bool line_start = i % 12 == 0;
        bool line_end = i % 12 == 11 || i + 1 == pcx.size();
        std::snprintf(buffer, sizeof buffer, "%s0x%02x,%s", line_start ? "    " : " ", pcx[i],
                      line_end ? "\n" : "");
        text += buffer;
    }
    text += "};\n\nconst int font_image_length = " + std::to_string(pcx.size()) + ";\n";
    return text;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s GLYPHS.txt OUTPUT.pcx OUTPUT.cpp\n", argv[0]);
        return 1;
    }
    std::vector<Glyph> glyphs;
    Image image;
    if (!parse_glyphs(argv[1], &glyphs))
        return 1;
    if (!lay_out(glyphs, &image))
        return 1;
    std::vector<unsigned char> pcx = encode_pcx(image);
    if (!write_file(argv[2], std::string(pcx.begin(), pcx.end())))
        return 1;
    if (!write_file(argv[3], cpp_source(pcx)))
        return 1;
    return 0;
}
