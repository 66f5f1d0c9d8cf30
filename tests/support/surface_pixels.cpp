/*
 * Fetches one pixel's raw value by its byte size, then has SDL turn it into 8-bit channels through
 * the surface's format.
 */
#include "surface_pixels.h"

#include <cstring>
#include <ostream>

void PrintTo(const Rgb &colour, std::ostream *out)
{
    *out << "rgb(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ")";
}

Uint32 surface_pixel(SDL_Surface *surface, int x, int y)
{
    // The pitch is in bytes and may include row padding; x and y are not range-checked.
    const Uint8 *p = static_cast<const Uint8 *>(surface->pixels) + y * surface->pitch +
                     x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
    case 1: return *p;
    case 2: { Uint16 v; memcpy(&v, p, 2); return v; }
    case 3:
        // Bytes 11 22 33 (hex) give 0x332211 on a little-endian host, 0x112233 on a big-endian
        // one.
        return SDL_BYTEORDER == SDL_LIL_ENDIAN
                   ? static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16)
                   : static_cast<Uint32>(p[2] | p[1] << 8 | p[0] << 16);
    default: { Uint32 v; memcpy(&v, p, 4); return v; }
    }
}

Rgb surface_rgb(SDL_Surface *surface, int x, int y)
{
    Uint8 r, g, b;
    SDL_GetRGB(surface_pixel(surface, x, y), surface->format, &r, &g, &b);
    return {r, g, b};
}
