// A colour as the tests compare pixels: 8 bits a channel, whatever the
// surface or the X visual stores. The one Rgb of every test program.
#pragma once
#include <cstdint>
#include <iosfwd>

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb &) const = default;
};
void PrintTo(const Rgb &colour, std::ostream *out);  // for gtest messages
