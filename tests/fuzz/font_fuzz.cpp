// libFuzzer target for the bitmap font module. Each input is read twice:
//  - its text is measured and drawn with the embedded font, and
//  - a small image is built from it (1, 2, 3 or 4 bytes per pixel, its
//    marker row raw or laid out as runs: none, one, more than the 256 the
//    edge table holds, one at the right edge) and made into a font, which
//    then measures and draws the same text.
// Besides what the sanitizers catch, a few properties must hold for any
// image: the recorded edges rise within the image, the scan stops where it
// may, and the width of a text is the sum of the widths of its bytes.
//
// Input layout (missing bytes read as zero):
//   0      flags: bits 0-1 bytes per pixel - 1; bit 2 marker row as runs;
//          bit 3 a run ends at the right edge; bit 4 draw on the 1x1 target
//   1-2    image width - 1 (little-endian, modulo FUZZ_MAX_WIDTH)
//   3      image height - 1 (modulo FUZZ_MAX_HEIGHT)
//   4-5    pen x, 6-7 row y (signed 16-bit)
//   8      text length, then the text
//   rest   pixel bytes (raw) or (gap, length) pairs of runs, repeated
#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "SFont.h"
#include "font_image.h"

namespace {

constexpr int FUZZ_MAX_WIDTH = 1100;  // room for 550 runs of one column
constexpr int FUZZ_MAX_HEIGHT = 8;
constexpr size_t FUZZ_HEADER = 9;
constexpr int FUZZ_FLAG_RUNS = 4;
constexpr int FUZZ_FLAG_EDGE_RUN = 8;
constexpr int FUZZ_FLAG_TINY_TARGET = 16;

struct Input {
    const uint8_t *data;
    size_t size;
};

uint8_t byte_at(const Input &in, size_t i)
{
    return i < in.size ? in.data[i] : 0;
}

int int16_at(const Input &in, size_t i)
{
    return static_cast<int16_t>(static_cast<uint16_t>(byte_at(in, i) | byte_at(in, i + 1) << 8));
}

void check(bool holds)
{
    if (!holds)
        abort();  // libFuzzer reports the input
}

BitmapFont *embedded_font()
{
    static BitmapFont *font = font_from_surface(IMG_Load_RW(
        SDL_RWFromMem(const_cast<unsigned char *>(font_image), font_image_length), 1));
    return font;
}

SDL_Surface *target(bool tiny)
{
    static SDL_Surface *wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 96, 40, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    static SDL_Surface *dot = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    return tiny ? dot : wide;
}

// Masks for each pixel size; 1 byte per pixel is palettised.
SDL_Surface *create_image(int bytes, int width, int height)
{
    switch (bytes) {
    case 1: {
        SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 8, 0, 0, 0, 0);
        SDL_Color colours[256];
        for (int i = 0; i < 256; i++)  // black, the marker, the ink, then greys
            colours[i] = {static_cast<Uint8>(i), static_cast<Uint8>(i), static_cast<Uint8>(i), 0};
        colours[1] = {255, 0, 255, 0};
        colours[2] = {0, 153, 0, 0};
        if (image)
            SDL_SetColors(image, colours, 0, 256);
        return image;
    }
    case 2: return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0xF800, 0x07E0, 0x001F, 0);
    case 3: return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    default: return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    }
}

void put_pixel(SDL_Surface *image, int x, int y, Uint32 value)
{
    Uint8 *p = static_cast<Uint8 *>(image->pixels) + y * image->pitch + x * image->format->BytesPerPixel;
    memcpy(p, &value, image->format->BytesPerPixel);  // little-endian: the low bytes
}

// Every byte of the pixels from the input, cycled.
void fill_raw(SDL_Surface *image, const Input &in, size_t from, int first_row)
{
    size_t n = in.size > from ? in.size - from : 0;
    size_t k = 0;
    for (int y = first_row; y < image->h; y++) {
        Uint8 *row = static_cast<Uint8 *>(image->pixels) + y * image->pitch;
        for (int i = 0; i < image->w * image->format->BytesPerPixel; i++)
            row[i] = n ? in.data[from + k++ % n] : 0;
    }
}

// Row 0 as runs of the marker colour: (gap, length) pairs from the input,
// repeated until the row is full. No pairs: a row without runs.
void lay_runs(SDL_Surface *image, const Input &in, size_t from, bool edge_run)
{
    Uint32 marker = SDL_MapRGB(image->format, 255, 0, 255);
    Uint32 background = SDL_MapRGB(image->format, 0, 0, 0);
    for (int x = 0; x < image->w; x++)
        put_pixel(image, x, 0, background);
    size_t pairs = in.size > from ? (in.size - from) / 2 : 0;
    for (int x = 0, k = 0; pairs && x < image->w; k = (k + 1) % static_cast<int>(pairs)) {
        x += byte_at(in, from + 2 * static_cast<size_t>(k)) % 16;
        int length = 1 + byte_at(in, from + 2 * static_cast<size_t>(k) + 1) % 8;
        for (int end = x + length; x < end && x < image->w; x++)
            put_pixel(image, x, 0, marker);
        x++;  // runs never touch: at least one column between them
    }
    if (edge_run)
        put_pixel(image, image->w - 1, 0, marker);
}

void check_edges(const BitmapFont *font, int width)
{
    check(font->edge_count >= 0 && font->edge_count <= FONT_EDGE_CAPACITY);
    check(font->edge_count % 2 == 0);
    for (int i = 0; i < font->edge_count; i++) {
        check(font->edges[i] >= 0 && font->edges[i] <= width);
        check(i == 0 || font->edges[i] > font->edges[i - 1]);
    }
    check(font->last_column == width - 1 || font->last_column == width);
}

// Measures and draws the text; the width is the sum over its bytes.
void use_font(const BitmapFont *font, const char *text, const Input &in)
{
    int width = font_text_width(font, text);
    int sum = 0;
    for (const char *c = text; *c; c++) {
        char one[2] = {*c, 0};
        int advance = font_text_width(font, one);
        check(advance >= 0);
        sum += advance;
    }
    check(width == sum);
    SDL_Surface *surface = target(byte_at(in, 0) & FUZZ_FLAG_TINY_TARGET);
    font_write(surface, font, int16_at(in, 4), int16_at(in, 6), text);
    font_write_centered(surface, font, int16_at(in, 6), text);
}

void fuzz_image(const Input &in, const char *text, size_t data_start)
{
    int flags = byte_at(in, 0);
    int bytes = 1 + (flags & 3);
    int width = 1 + (byte_at(in, 1) | byte_at(in, 2) << 8) % FUZZ_MAX_WIDTH;
    int height = 1 + byte_at(in, 3) % FUZZ_MAX_HEIGHT;
    SDL_Surface *image = create_image(bytes, width, height);
    if (!image)
        return;
    bool runs = flags & FUZZ_FLAG_RUNS;
    fill_raw(image, in, data_start, runs ? 1 : 0);
    if (runs)
        lay_runs(image, in, data_start, flags & FUZZ_FLAG_EDGE_RUN);
    BitmapFont *font = font_from_surface(image);
    if (!font) {
        SDL_FreeSurface(image);
        return;
    }
    check_edges(font, width);
    check(font_line_height(font) == height - 1);
    use_font(font, text, in);
    font_free(font);  // frees the image too
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in = {data, size};
    size_t length = byte_at(in, 8);
    size_t available = size > FUZZ_HEADER ? size - FUZZ_HEADER : 0;
    if (length > available)
        length = available;
    char text[256];
    if (length)
        memcpy(text, data + FUZZ_HEADER, length);  // an inner NUL ends the text early
    text[length] = 0;
    BitmapFont *embedded = embedded_font();
    check(embedded != nullptr);
    use_font(embedded, text, in);
    fuzz_image(in, text, FUZZ_HEADER + length);
    return 0;
}
