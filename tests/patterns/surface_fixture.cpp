// Test surfaces, their expected bytes from the picture model, and the record
// of screen updates.
#include "surface_fixture.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "patterns.h"
#include "surface_pixels.h"

namespace {

// Appended to by the SDL_UpdateRect below and emptied only by clear_updates, so a test that counts
// updates must clear it first.
std::vector<UpdateCall> updates;

struct Masks {
    Uint32 r, g, b;
};

// Every depth other than 16 and 8 gets the 8-8-8 layout, so 24 and 32 bits share masks. Callers
// pass 0 as the alpha mask.
Masks masks_for(int bits)
{
    if (bits == 16)
        return {0xF800, 0x07E0, 0x001F};
    if (bits == 8)
        return {0, 0, 0};  // palettised: values are indices, never mapped here
    return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

int aligned_pitch(int w, int bytes_per_pixel)
{
    // Rounds a row up to a multiple of four bytes: 5 pixels of 3 bytes make 15, (15 + 3) / 4 * 4 =
    // 16.
    return (w * bytes_per_pixel + 3) / 4 * 4;
}

// A must-lock surface: the colour key with RLE, encoded by a first blit.
// Classic SDL then frees the pixels until the surface is locked again.
SDL_Surface *make_rle_surface(int w, int h, int bits)
{
    Masks m = masks_for(bits);
    SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, m.r, m.g, m.b, 0);
    if (!surface)
        return nullptr;
    SDL_SetColorKey(surface, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0x00ABCDEF);
    SDL_Surface *target = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, m.r, m.g, m.b, 0);
    if (target) {
        // The copied picture does not matter; the blit is what triggers the encoding. Without a
        // target the surface is still returned, keyed but not yet encoded.
        SDL_BlitSurface(surface, nullptr, target, nullptr);
        SDL_FreeSurface(target);
    }
    return surface;
}

// The bytes that SDL_FillRect itself stores for the value in this format:
// the renderer's own row writing must store the same.
std::vector<Uint8> stored_bytes(const SDL_PixelFormat *format, Uint32 value)
{
    SDL_Surface *one = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, format->BitsPerPixel,
                                            format->Rmask, format->Gmask, format->Bmask,
                                            format->Amask);
    // The length is the pixel size even when no surface can be made; the bytes are then zeros.
    std::vector<Uint8> bytes(format->BytesPerPixel, 0);
    if (!one)
        return bytes;
    SDL_FillRect(one, nullptr, value);
    SDL_LockSurface(one);
    memcpy(bytes.data(), one->pixels, bytes.size());
    SDL_UnlockSurface(one);
    SDL_FreeSurface(one);
    return bytes;
}

// Where the watched bytes start and how many there are.
size_t watched_size(const TestSurface *test)
{
    // A non-empty buffer marks a framed surface, and its size includes both guards. Otherwise only
    // the rows with their padding are watched.
    if (!test->buffer.empty())
        return test->buffer.size();
    return static_cast<size_t>(test->surface->pitch) * static_cast<size_t>(test->surface->h);
}

size_t pixels_start(const TestSurface *test)
{
    // Offset of row 0 within the watched bytes, not within the surface's own pixels.
    return test->buffer.empty() ? 0 : FIXTURE_GUARD_BYTES;
}

std::vector<Uint8> watched_bytes(TestSurface *test)
{
    if (!test->buffer.empty())
        return test->buffer;
    std::vector<Uint8> bytes(watched_size(test));
    // The pixels pointer may only be used between lock and unlock, since an RLE surface has no
    // plain pixels outside them.
    SDL_LockSurface(test->surface);
    memcpy(bytes.data(), test->surface->pixels, bytes.size());
    SDL_UnlockSurface(test->surface);
    return bytes;
}

std::vector<Uint8> expected_bytes(TestSurface *test, const PatternFrame &frame, Uint32 fg,
                                  Uint32 bg)
{
    SDL_Surface *s = test->surface;
    std::vector<Uint8> fg_bytes = stored_bytes(s->format, fg);
    std::vector<Uint8> bg_bytes = stored_bytes(s->format, bg);
    // Everything starts as the guard byte and the loop overwrites only w * bpp bytes of each row.
    // Guards and padding therefore match only if fill_with_guard ran before the drawing.
    std::vector<Uint8> bytes(watched_size(test), FIXTURE_GUARD_BYTE);
    size_t bpp = fg_bytes.size();
    for (int y = 0; y < s->h; y++) {
        Uint8 *row = bytes.data() + pixels_start(test) + static_cast<size_t>(y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            const std::vector<Uint8> &value = model_foreground(frame, x, y) ? fg_bytes : bg_bytes;
            memcpy(row + static_cast<size_t>(x) * bpp, value.data(), bpp);
        }
    }
    return bytes;
}

// Names the place of a wrong byte: a guard, a row's padding, or a pixel.
std::string place_of(const TestSurface *test, size_t index, const PatternFrame &frame)
{
    std::ostringstream out;
    size_t start = pixels_start(test);
    size_t pitch = static_cast<size_t>(test->surface->pitch);
    size_t rows = pitch * static_cast<size_t>(test->surface->h);
    // Both guards are ruled out first: index - start is unsigned and would wrap for a byte before
    // the rows.
    if (index < start)
        return "a byte before the first row was written";
    if (index >= start + rows)
        return "a byte after the last row was written";
    size_t y = (index - start) / pitch;
    // With start 64, pitch 16 and 5 pixels of 3 bytes, index 95 gives y = 31 / 16 = 1 and x = 15 /
    // 3 = 5. That is not below the width, so it is padding of row 1.
    size_t x = (index - start) % pitch / static_cast<size_t>(test->bytes_per_pixel);
    if (x >= static_cast<size_t>(test->surface->w)) {
        out << "the padding of row " << y << " was written";
        return out.str();
    }
    bool set = model_foreground(frame, static_cast<int>(x), static_cast<int>(y));
    out << "pixel (" << x << "," << y << ") is not " << (set ? "foreground" : "background");
    return out.str();
}

}  // namespace

// The renderer's calls land here (the executable's definition wins over the
// library's) and go on to SDL, so the tests see every update it makes.
extern "C" void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    using UpdateFunction = void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32);
    // RTLD_NEXT looks past this definition, so the call reaches SDL instead of recursing. The
    // lookup happens once, on the first call.
    static UpdateFunction real =
        reinterpret_cast<UpdateFunction>(dlsym(RTLD_NEXT, "SDL_UpdateRect"));
    // Recorded before the call is passed on, so the lock state is the one the renderer left.
    updates.push_back({screen, x, y, w, h, screen->locked != 0});
    if (real)
        real(screen, x, y, w, h);
}

const std::vector<UpdateCall> &recorded_updates()
{
    // This is the live record, not a copy: later updates and clear_updates change what the caller
    // sees.
    return updates;
}

void clear_updates()
{
    updates.clear();
}

bool start_dummy_video()
{
    static bool started = false;
    if (!started) {
        // Replaces any driver already in the environment, and must precede SDL_Init, which reads
        // it.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // A failed start leaves the flag false, so the next call tries again.
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    return started;
}

bool make_surface(TestSurface *test, const SurfaceKind &kind, int w, int h)
{
    *test = TestSurface{};
    // Whole bytes, rounded up: 8 bits give 1, 24 give 31 / 8 = 3.
    test->bytes_per_pixel = (kind.bits + 7) / 8;
    Masks m = masks_for(kind.bits);
    if (kind.make == FIXTURE_OWNED) {
        test->surface = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, kind.bits, m.r, m.g, m.b, 0);
    } else if (kind.make == FIXTURE_RLE) {
        test->surface = make_rle_surface(w, h, kind.bits);
    } else if (kind.make == FIXTURE_SCREEN) {
        // No masks are passed here: SDL chooses the screen's format, which the check at the end
        // then compares.
        test->surface = SDL_SetVideoMode(w, h, kind.bits, SDL_SWSURFACE);
    } else {
        int pitch = aligned_pitch(w, test->bytes_per_pixel) + kind.extra_pitch;
        // The buffer gets its final size before the surface is made, because the surface points
        // into it; resizing it later would leave that pointer dangling. For 5 by 4 pixels at 24
        // bits with 8 extra bytes, the pitch is 24 and the size 128 + 96 = 224.
        test->buffer.assign(2 * FIXTURE_GUARD_BYTES + static_cast<size_t>(pitch * h),
                            FIXTURE_GUARD_BYTE);
        test->surface = SDL_CreateRGBSurfaceFrom(test->buffer.data() + FIXTURE_GUARD_BYTES, w, h,
                                                 kind.bits, pitch, m.r, m.g, m.b, 0);
    }
    // False can also mean a surface of another pixel size, which the test still holds until
    // free_surface.
    return test->surface && test->surface->format->BytesPerPixel == test->bytes_per_pixel;
}

void free_surface(TestSurface *test)
{
    // The video surface belongs to SDL; SDL_SetVideoMode of the next test replaces it.
    if (test->surface && test->surface != SDL_GetVideoSurface())
        SDL_FreeSurface(test->surface);
    *test = TestSurface{};
}

Uint32 fixture_foreground(int bits)
{
    constexpr Uint32 value = 0xC3E7F011;
    // Shifting a 32-bit one by 32 is undefined, so the full depth skips the mask. At 16 bits the
    // mask is 0xFFFF and the value 0xF011.
    return bits == 32 ? value : value & ((1u << bits) - 1);
}

Uint32 fixture_background(int bits)
{
    constexpr Uint32 value = 0x2B3C4D6E;
    // Masked like the foreground: 0x4D6E at 16 bits, 0x6E at 8.
    return bits == 32 ? value : value & ((1u << bits) - 1);
}

void fill_with_guard(TestSurface *test)
{
    if (!test->buffer.empty()) {
        // Written in place, so the surface's pointer into the buffer stays valid.
        memset(test->buffer.data(), FIXTURE_GUARD_BYTE, test->buffer.size());
        return;
    }
    SDL_LockSurface(test->surface);
    memset(test->surface->pixels, FIXTURE_GUARD_BYTE, watched_size(test));
    SDL_UnlockSurface(test->surface);
}

std::string frame_mismatch(TestSurface *test, const PatternFrame &frame, Uint32 fg, Uint32 bg)
{
    std::vector<Uint8> expected = expected_bytes(test, frame, fg, bg);
    std::vector<Uint8> actual = watched_bytes(test);
    // Both vectors have watched_size bytes, so the loop below can index them together.
    if (expected == actual)
        return "";
    size_t first = 0;
    size_t wrong = 0;
    // Runs from the end so that the last assignment leaves the lowest wrong index: errors at 70
    // and 65 give first = 65, wrong = 2. Testing before the decrement keeps the unsigned index
    // from wrapping at zero.
    for (size_t i = expected.size(); i-- > 0;)
        if (expected[i] != actual[i]) {
            first = i;
            wrong++;
        }
    std::ostringstream out;
    out << describe_frame(frame) << ": " << place_of(test, first, frame) << " (" << wrong
        << " wrong bytes)";
    return out.str();
}

Uint32 read_pixel(SDL_Surface *surface, int x, int y)
{
    SDL_LockSurface(surface);
    Uint32 value = surface_pixel(surface, x, y);
    SDL_UnlockSurface(surface);
    return value;
}

void render_frame(SDL_Surface *surface, Uint32 pixel, const PatternFrame &f)
{
    // Spacing goes before offset, and x before y.
    render_pattern(surface, f.pattern, pixel, f.x_spacing, f.x_offset, f.y_spacing, f.y_offset);
}

std::string describe_frame(const PatternFrame &f)
{
    // Indexed by the frame's pattern, so the names must stay in the order of the pattern
    // constants, and the pattern must lie from 0 to PATTERN_COUNT - 1.
    static const char *const names[PATTERN_COUNT] = {
        "render_solid", "render_vertical_lines", "render_horizontal_lines",
        "render_crosshatch", "render_dots", "render_diagonal_crosshatch"};
    std::ostringstream out;
    // Each axis reads spacing/offset: pattern 0 with x 4 and 1, y 8 and 0 gives "render_solid x
    // 4/1 y 8/0".
    out << names[f.pattern] << " x " << f.x_spacing << "/" << f.x_offset << " y " << f.y_spacing
        << "/" << f.y_offset;
    return out.str();
}
