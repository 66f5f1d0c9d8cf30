// Builds pixgrid's raster icons from the pixel art in tools/icon_pixels.txt:
// a PNG for every size, for the icon theme's NxN folders, and the C++ source
// of the window icon that the program carries, from the 32-pixel drawing.
//
//   make_icons ICON_PIXELS.txt OUTPUT_DIR WINDOW_ICON.cpp
//
// writes OUTPUT_DIR/pixgrid-N.png for each size N of the file. The output
// depends on the art alone (and, for the PNGs' bytes, on zlib's coding).
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool_files.h"

constexpr int ICON_WINDOW_SIZE = 32;  // the size the program carries
constexpr int ICON_MAX_SIZE = 256;
constexpr char ICON_TRANSPARENT = '.';

struct IconColour {
    char key;
    unsigned rgb;  // 0xRRGGBB
};

struct IconArt {
    int size = 0;
    std::vector<std::string> rows;  // size rows of size keys
};

struct IconFile {
    std::vector<IconColour> palette;
    std::vector<IconArt> icons;
};

static void report(const char *path, size_t line, const char *message)
{
    std::fprintf(stderr, "%s:%zu: %s\n", path, line + 1, message);
}

static const IconColour *find_colour(const IconFile &file, char key)
{
    for (const IconColour &colour : file.palette)
        if (colour.key == key)
            return &colour;
    return nullptr;
}

// "colour KEY RRGGBB", any words after it being a comment.
static bool parse_colour(const std::string &line, IconFile *file)
{
    char key = 0;
    unsigned rgb = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "colour %c %6x%n", &key, &rgb, &used) != 2 || used != 15)
        return false;
    if (key == ICON_TRANSPARENT || find_colour(*file, key))
        return false;
    file->palette.push_back({key, rgb});
    return true;
}

static bool parse_rows(const char *path, const std::vector<std::string> &lines, size_t first,
                       IconFile *file, IconArt *art)
{
    for (int row = 0; row < art->size; row++) {
        size_t at = first + static_cast<size_t>(row);
        if (at >= lines.size()) {
            report(path, at, "icon ends early");
            return false;
        }
        const std::string &text = lines[at];
        if (static_cast<int>(text.size()) != art->size) {
            report(path, at, "a row must be as long as the icon is wide");
            return false;
        }
        for (char key : text)
            if (key != ICON_TRANSPARENT && !find_colour(*file, key)) {
                report(path, at, "key without a colour");
                return false;
            }
        art->rows.push_back(text);
    }
    return true;
}

static bool parse_file(const char *path, IconFile *file)
{
    std::vector<std::string> lines;
    if (!read_lines(path, &lines))
        return false;
    size_t at = 0;
    while (at < lines.size()) {
        const std::string &line = lines[at];
        if (line.empty() || line[0] == '#') {
            at++;
            continue;
        }
        if (line.rfind("colour ", 0) == 0) {
            if (!file->icons.empty() || !parse_colour(line, file)) {
                report(path, at, "expected \"colour KEY RRGGBB\", a new key, before the icons");
                return false;
            }
            at++;
            continue;
        }
        IconArt art;
        char rest = 0;
        if (std::sscanf(line.c_str(), "size %d %c", &art.size, &rest) != 1 || art.size < 1 ||
            art.size > ICON_MAX_SIZE) {
            report(path, at, "expected \"size N\"");
            return false;
        }
        for (const IconArt &other : file->icons)
            if (other.size == art.size) {
                report(path, at, "a second icon of this size");
                return false;
            }
        if (!parse_rows(path, lines, at + 1, file, &art))
            return false;
        at += 1 + static_cast<size_t>(art.size);
        file->icons.push_back(art);
    }
    return true;
}

static const IconArt *find_icon(const IconFile &file, int size)
{
    for (const IconArt &art : file.icons)
        if (art.size == size)
            return &art;
    return nullptr;
}

// Eight-bit RGBA rows; transparent pixels are all zero.
static std::vector<png_byte> rgba_pixels(const IconFile &file, const IconArt &art)
{
    std::vector<png_byte> pixels;
    for (const std::string &row : art.rows)
        for (char key : row) {
            const IconColour *colour = find_colour(file, key);
            unsigned rgb = colour ? colour->rgb : 0;
            pixels.push_back(static_cast<png_byte>(rgb >> 16 & 0xFF));
            pixels.push_back(static_cast<png_byte>(rgb >> 8 & 0xFF));
            pixels.push_back(static_cast<png_byte>(rgb & 0xFF));
            pixels.push_back(colour ? 0xFF : 0);
        }
    return pixels;
}

static bool write_png(const std::string &path, const IconFile &file, const IconArt &art)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> pixels = rgba_pixels(file, art);
    bool ok = info != nullptr;
    // libpng reports its failures by a long jump back to here.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, static_cast<png_uint_32>(art.size),
                     static_cast<png_uint_32>(art.size), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < art.size; y++)
            png_write_row(png, pixels.data() + static_cast<size_t>(y * art.size * 4));
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// The window icon as the program keeps it: the drawing's rows and the colours
// of the keys it uses.
static std::string window_icon_source(const IconFile &file, const IconArt &art)
{
    std::string size = std::to_string(art.size);
    std::string text =
        "// pixgrid's window icon, " + size + " x " + size + ": made by tools/make_icons from\n"
        "// tools/icon_pixels.txt (build target icons). Do not edit by hand.\n"
        "#include \"window_icon_image.h\"\n"
        "\n"
        "const char *const window_icon_rows[] = {\n";
    for (const std::string &row : art.rows)
        text += "    \"" + row + "\",\n";
    text += "};\n\nconst WindowIconColour window_icon_colours[] = {\n";
    char buffer[48];
    for (const IconColour &colour : file.palette) {
        std::snprintf(buffer, sizeof buffer, "    {'%c', 0x%02x, 0x%02x, 0x%02x},\n", colour.key,
                      colour.rgb >> 16 & 0xFF, colour.rgb >> 8 & 0xFF, colour.rgb & 0xFF);
        text += buffer;
    }
    text += "    {0, 0, 0, 0},\n};\n";
    return text;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON_PIXELS.txt OUTPUT_DIR WINDOW_ICON.cpp\n", argv[0]);
        return 1;
    }
    IconFile file;
    if (!parse_file(argv[1], &file))
        return 1;
    const IconArt *window = find_icon(file, ICON_WINDOW_SIZE);
    if (!window) {
        std::fprintf(stderr, "%s: no icon of size %d for the window\n", argv[1], ICON_WINDOW_SIZE);
        return 1;
    }
    for (const IconArt &art : file.icons)
        if (!write_png(std::string(argv[2]) + "/pixgrid-" + std::to_string(art.size) + ".png",
                       file, art))
            return 1;
    return write_file(argv[3], window_icon_source(file, *window)) ? 0 : 1;
}
