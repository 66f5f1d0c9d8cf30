/*
 * Turns a surface or PNG file into a plain list of RGBA pixels and describes in words where two
 * such pictures first differ. Files are decoded to a surface first, so both sources go through the
 * same conversion. A failed load comes out as a 0 x 0 picture.
 */
#include "icon_picture.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <ostream>

#include "surface_pixels.h"

// The casts matter: a uint8_t streams as a character, so 65 would print as A.
void PrintTo(const Rgba &colour, std::ostream *out)
{
    *out << "rgba(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", "
         << int(colour.a) << ")";
}

IconPicture picture_of_surface(SDL_Surface *surface)
{
    IconPicture picture;
    if (!surface)
        return picture;
    picture.width = surface->w;
    picture.height = surface->h;
    SDL_LockSurface(surface);
    // Row order must match at(): with width 32, pixel (3, 2) is entry 67.
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++) {
            Rgba colour;
            SDL_GetRGBA(surface_pixel(surface, x, y), surface->format, &colour.r, &colour.g,
                        &colour.b, &colour.a);
            // Colour under zero alpha is dropped, so (255, 255, 255, 0) equals ICON_CLEAR.
            picture.pixels.push_back(colour.a == 0 ? ICON_CLEAR : colour);
        }
    SDL_UnlockSurface(surface);
    return picture;
}

IconPicture load_png(const std::string &path)
{
    SDL_Surface *surface = IMG_Load(path.c_str());
    IconPicture picture = picture_of_surface(surface);
    // SDL accepts null here, so a failed load needs no branch.
    SDL_FreeSurface(surface);
    return picture;
}

std::string committed_icon_path(int size)
{
    return std::string(ICON_SOURCE_DIR) + "/data/icons/pixgrid-" + std::to_string(size) + ".png";
}

std::string first_icon_difference(const IconPicture &expected, const IconPicture &actual)
{
    // Equal sizes keep at() within both pixel lists below.
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) +
               ", not " + std::to_string(expected.width) + " x " + std::to_string(expected.height);
    for (int y = 0; y < expected.height; y++)
        for (int x = 0; x < expected.width; x++)
            if (!(expected.at(x, y) == actual.at(x, y)))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       testing::PrintToString(actual.at(x, y)) + ", not " + testing::PrintToString(expected.at(x, y));
    return "";
}
