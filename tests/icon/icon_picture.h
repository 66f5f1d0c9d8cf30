// An icon's pixels with their alpha, as the icon tests compare them: read
// from a PNG through SDL_image, or from the program's window icon module.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    bool operator==(const Rgba &) const = default;
};
void PrintTo(const Rgba &colour, std::ostream *out);

// The colours the icons are drawn in, all opaque.
constexpr Rgba ICON_CASE = {0x3a, 0x3f, 0x47, 0xff};
constexpr Rgba ICON_SCREEN = {0x00, 0x00, 0x00, 0xff};
constexpr Rgba ICON_LINE = {0xff, 0x20, 0x20, 0xff};
constexpr Rgba ICON_NECK = {0x5b, 0x61, 0x6b, 0xff};
constexpr Rgba ICON_LIGHT = {0x6f, 0xdc, 0x6f, 0xff};
constexpr Rgba ICON_CLEAR = {0, 0, 0, 0};  // every transparent pixel compares as this

constexpr int ICON_SIZES[] = {16, 24, 32, 48};
constexpr int ICON_WINDOW_SIZE = 32;

struct IconPicture {
    int width = 0;  // 0: could not be read
    int height = 0;
    std::vector<Rgba> pixels;  // row by row; transparent ones as ICON_CLEAR
    Rgba at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

IconPicture picture_of_surface(SDL_Surface *surface);
IconPicture load_png(const std::string &path);
// data/icons/pixgrid-N.png of the source tree, as committed.
std::string committed_icon_path(int size);
// "" when equal, else the first differing pixel.
std::string first_icon_difference(const IconPicture &expected, const IconPicture &actual);
