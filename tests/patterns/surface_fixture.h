// Surfaces for the renderer tests: of every depth, with SDL's own pitch or a
// wider one, framed by guard bytes so that a write outside the pixels shows,
// and a record of every SDL_UpdateRect call the renderer makes.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <string>
#include <vector>

#include "pattern_model.h"

constexpr Uint8 FIXTURE_GUARD_BYTE = 0x5A;  // in no pixel value below
constexpr size_t FIXTURE_GUARD_BYTES = 64;

// How a surface is made.
constexpr int FIXTURE_OWNED = 0;   // SDL_CreateRGBSurface: SDL's pitch and memory
constexpr int FIXTURE_FRAMED = 1;  // SDL_CreateRGBSurfaceFrom on our buffer, guarded
constexpr int FIXTURE_RLE = 2;     // owned, colour key with RLE: must be locked
constexpr int FIXTURE_SCREEN = 3;  // the dummy driver's video surface

struct SurfaceKind {
    const char *name;
    int bits;
    int make;
    int extra_pitch;  // FIXTURE_FRAMED: bytes added to the smallest 4-aligned pitch
};

struct TestSurface {
    SDL_Surface *surface = nullptr;
    std::vector<Uint8> buffer;  // FIXTURE_FRAMED: guard, the rows, guard
    int bytes_per_pixel = 0;
};

// Video must be up: SDL_UpdateRect looks at it even for other surfaces.
bool start_dummy_video();
bool make_surface(TestSurface *test, const SurfaceKind &kind, int w, int h);
void free_surface(TestSurface *test);

// A foreground and a background value of the depth, unlike in every byte.
Uint32 fixture_foreground(int bits);
Uint32 fixture_background(int bits);

// Sets every byte the test watches (guards, rows and their padding) to the
// guard byte, so that whatever the renderer leaves alone keeps it.
void fill_with_guard(TestSurface *test);
// "" when the watched bytes are exactly the frame's picture in fg on bg with
// every byte outside the pixels still the guard byte; else what is wrong.
std::string frame_mismatch(TestSurface *test, const PatternFrame &frame, Uint32 fg, Uint32 bg);

// The raw value of one pixel, read under a lock.
Uint32 read_pixel(SDL_Surface *surface, int x, int y);

struct UpdateCall {
    SDL_Surface *surface;
    Sint32 x;
    Sint32 y;
    Uint32 w;
    Uint32 h;
    bool locked;  // the surface was still locked when it was updated
};
// Every SDL_UpdateRect since the last clear_updates().
const std::vector<UpdateCall> &recorded_updates();
void clear_updates();

// Calls the frame operation that draws the frame's pattern.
void render_frame(SDL_Surface *surface, Uint32 pixel, const PatternFrame &frame);
std::string describe_frame(const PatternFrame &frame);
