// Bitmap fonts whose glyph cells are marked by coloured runs in row 0.
// The assertions guard every pixel read, whatever the build type.
#undef NDEBUG
#include "SFont.h"

#include <cassert>
#include <cstdlib>

static Uint32 font_pixel(SDL_Surface *Surface, int X, int Y)
{
    assert(X>=0);
    assert(X<Surface->w);
    const SDL_PixelFormat *format = Surface->format;
    int bytes = format->BytesPerPixel;
    const Uint8 *p = static_cast<const Uint8 *>(Surface->pixels) + Y * Surface->pitch + X * bytes;
    switch (bytes) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const Uint16 *>(p);
    case 3:  // byte order independent: read each channel where its shift puts it
        return SDL_MapRGB(Surface->format, p[format->Rshift / 8], p[format->Gshift / 8],
                          p[format->Bshift / 8]);
    case 4: return *reinterpret_cast<const Uint32 *>(p);
    default: return 0xFFFFFFFF;
    }
}

// Records each marker run's first column and the column after it. Runs past
// the table's capacity are scanned over but not recorded.
static int scan_marker_row(BitmapFont *font)
{
    SDL_Surface *surface = font->surface;
    Uint32 marker = SDL_MapRGB(surface->format, 255, 0, 255);
    int i = 0;
    int x = 0;
    for (; x < surface->w; x++) {
        if (font_pixel(surface, x, 0) != marker)
            continue;
        int start = x;
        while (x < surface->w && font_pixel(surface, x, 0) == marker)
            x++;
        if (i + 2 <= FONT_EDGE_CAPACITY) {
            font->edges[i++] = start;
            font->edges[i++] = x;
        }
    }
    font->edge_count = i;
    return x - 1;
}

BitmapFont *font_from_surface(SDL_Surface *surface)
{
    if (!surface || surface->w < 1 || surface->h < 1)  // no marker row to scan
        return nullptr;
    BitmapFont *font = static_cast<BitmapFont *>(malloc(sizeof(BitmapFont)));
    if (!font)
        return nullptr;  // the caller's panel stays black
    font->surface = surface;
    SDL_LockSurface(surface);
    font->last_column = scan_marker_row(font);
    Uint32 key = font_pixel(surface, 0, surface->h - 1);
    SDL_UnlockSurface(surface);
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY, key);
    return font;
}

void font_free(BitmapFont *font)
{
    if (!font)
        return;
    SDL_FreeSurface(font->surface);
    free(font);
}

static int space_advance(const BitmapFont *font)
{
    return font->edge_count >= 3 ? font->edges[2] - font->edges[1] : 0;
}

// The edge index of the cell of byte c, or -1 for a byte that draws nothing:
// a space, a control byte, a byte of 128 or more (negative as signed), or one
// whose cell would lie beyond the runs the scan found.
static int glyph_offset(const BitmapFont *font, signed char c)
{
    int o = 2 * c - 65;
    if (c == ' ' || o < 0 || o > font->last_column || o + 2 >= font->edge_count)
        return -1;
    return o;
}

static int advance_of(const BitmapFont *font, signed char c)
{
    int o = glyph_offset(font, c);
    return o < 0 ? space_advance(font) : font->edges[o + 1] - font->edges[o];
}

static void blit_glyph(SDL_Surface *target, const BitmapFont *font, int o, int x, int y)
{
    int a = font->edges[o - 1], b = font->edges[o], e = font->edges[o + 1], f = font->edges[o + 2];
    int source_x = (a + b) / 2;
    SDL_Rect source = {static_cast<Sint16>(source_x), 1,
                       static_cast<Uint16>((e + f) / 2 - source_x),
                       static_cast<Uint16>(font->surface->h - 1)};
    // The cell's first column lands on the pen: the glyph's source starts
    // half the run before it, so the destination starts that much earlier.
    int dest_x = static_cast<int>(static_cast<float>(x) - static_cast<float>(b - a) * 0.5f);
    SDL_Rect dest = {static_cast<Sint16>(dest_x), static_cast<Sint16>(y), source.w, source.h};
    SDL_UpperBlit(font->surface, &source, target, &dest);
}

void font_write(SDL_Surface *target, const BitmapFont *font, int x, int y, const char *text)
{
    if (!text || !font)
        return;
    for (; *text && x <= target->w; text++) {
        signed char c = static_cast<signed char>(*text);
        int o = glyph_offset(font, c);
        if (o >= 0)
            blit_glyph(target, font, o, x, y);
        x += advance_of(font, c);
    }
}

int font_text_width(const BitmapFont *font, const char *text)
{
    if (!text || !font)
        return 0;
    int width = 0;
    for (; *text; text++)
        width += advance_of(font, static_cast<signed char>(*text));
    return width;
}

int font_line_height(const BitmapFont *font)
{
    return font ? font->surface->h - 1 : 0;
}

void font_write_centered(SDL_Surface *target, const BitmapFont *font, int y, const char *text)
{
    font_write(target, font, target->w / 2 - font_text_width(font, text) / 2, y, text);
}
