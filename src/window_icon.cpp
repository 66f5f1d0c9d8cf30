// pixgrid's window icon: the 32-pixel drawing of the installed raster icons.
#include "window_icon.h"

#include <cstring>

constexpr int ICON_ROW_BYTES = (WINDOW_ICON_SIZE + 7) / 8;

// Null for a transparent key.
static const WindowIconColour *icon_colour(char key)
{
    for (const WindowIconColour *colour = window_icon_colours; colour->key; colour++)
        if (colour->key == key)
            return colour;
    return nullptr;
}

SDL_Surface *make_window_icon()
{
    SDL_Surface *icon = SDL_CreateRGBSurface(SDL_SWSURFACE, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE,
                                             32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (!icon)
        return nullptr;
    // A software surface without RLE needs no lock.
    for (int y = 0; y < WINDOW_ICON_SIZE; y++) {
        Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(icon->pixels) +
                                                 y * icon->pitch);
        for (int x = 0; x < WINDOW_ICON_SIZE; x++) {
            const WindowIconColour *colour = icon_colour(window_icon_rows[y][x]);
            row[x] = colour ? SDL_MapRGB(icon->format, colour->r, colour->g, colour->b) : 0;
        }
    }
    return icon;
}

void make_window_icon_mask(Uint8 mask[WINDOW_ICON_MASK_BYTES])
{
    std::memset(mask, 0, WINDOW_ICON_MASK_BYTES);
    for (int y = 0; y < WINDOW_ICON_SIZE; y++)
        for (int x = 0; x < WINDOW_ICON_SIZE; x++)
            if (icon_colour(window_icon_rows[y][x]))
                mask[y * ICON_ROW_BYTES + x / 8] |= static_cast<Uint8>(0x80 >> (x % 8));
}

// Classic SDL's X11 driver puts the icon on the window that it makes at
// SDL_Init, and only before the first SDL_SetVideoMode; sdl12-compat keeps
// it for the window that the mode opens. Both copy the pixels, so the
// surface can go at once. An explicit mask, since the documented rule for
// none is "all opaque". Without an icon the window manager shows one of its
// own, which is no reason to stop.
void set_window_icon()
{
    SDL_Surface *icon = make_window_icon();
    if (!icon)
        return;
    Uint8 mask[WINDOW_ICON_MASK_BYTES];
    make_window_icon_mask(mask);
    SDL_WM_SetIcon(icon, mask);
    SDL_FreeSurface(icon);
}
