// The pattern renderer. Frames lock, clear, draw, unlock and update the whole
// screen. Whole rows (the clear, horizontal lines) go through SDL_FillRect;
// everything finer is written into the locked pixels once per distinct row
// and then copied row by row, so no frame costs much more than a few clears.
#include "patterns.h"

#include <cstring>

#include "main.h"

Uint32 background_pixel;

void lock_screen(SDL_Surface *surface)
{
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0)
        report_fatal(2, "can't lock screen\n");
}

void unlock_screen(SDL_Surface *surface)
{
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

// The screen is at most MAIN_MAX_SIZE each way, so every coordinate and size
// handed to SDL fits its 16-bit rectangle fields.
static void fill_rect(SDL_Surface *surface, int x, int y, int w, int h, Uint32 pixel)
{
    SDL_Rect rect = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                     static_cast<Uint16>(h)};
    if (SDL_FillRect(surface, &rect, pixel) < 0)
        report_fatal(2, "SDL_FillRect failed; %s\n", SDL_GetError());
}

static void fill_screen(SDL_Surface *surface, Uint32 pixel)
{
    fill_rect(surface, 0, 0, surface->w, surface->h, pixel);
}

static Uint8 *row_at(SDL_Surface *surface, int y)
{
    return static_cast<Uint8 *>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
}

// Stores a pixel value as SDL_FillRect would for the surface's pixel size.
static void put_pixel(Uint8 *row, int x, int bytes, Uint32 pixel)
{
    Uint8 *p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    switch (bytes) {
    case 1: *p = static_cast<Uint8>(pixel); break;
    case 2: { Uint16 v = static_cast<Uint16>(pixel); memcpy(p, &v, 2); break; }
    case 3:
        if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
            p[0] = static_cast<Uint8>(pixel); p[1] = static_cast<Uint8>(pixel >> 8);
            p[2] = static_cast<Uint8>(pixel >> 16);
        } else {
            p[0] = static_cast<Uint8>(pixel >> 16); p[1] = static_cast<Uint8>(pixel >> 8);
            p[2] = static_cast<Uint8>(pixel);
        }
        break;
    default: memcpy(p, &pixel, 4); break;
    }
}

// Sets x = first, first + step, ... below the width in one row.
static void put_run(SDL_Surface *surface, int y, int first, int step, Uint32 pixel)
{
    Uint8 *row = row_at(surface, y);
    int bytes = surface->format->BytesPerPixel;
    if (bytes == 4) {
        Uint32 *p = reinterpret_cast<Uint32 *>(row);  // SDL aligns 32-bit rows
        for (int x = first; x < surface->w; x += step)
            p[x] = pixel;
        return;
    }
    for (int x = first; x < surface->w; x += step)
        put_pixel(row, x, bytes, pixel);
}

// Rows from..h-1, each a copy of the row period rows above it.
static void repeat_rows(SDL_Surface *surface, int from, int period)
{
    size_t length = static_cast<size_t>(surface->w) * surface->format->BytesPerPixel;
    for (int y = from; y < surface->h; y++)
        memcpy(row_at(surface, y), row_at(surface, y - period), length);
}

// Contract: spacing >= 1 and 0 <= offset; an offset at or past the size
// draws nothing. Anything else draws nothing rather than looping.
static bool lines_start(int spacing, int offset, int size)
{
    return spacing >= 1 && offset >= 0 && offset < size;
}

static void draw_horizontal_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int y_offset)
{
    if (!lines_start(spacing, y_offset, surface->h))
        return;
    for (int y = y_offset; y < surface->h; y += spacing)
        fill_rect(surface, 0, y, surface->w, 1, pixel);
}

// Every row of a cleared screen is alike, so one row is drawn and copied.
static void draw_vertical_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int x_offset)
{
    if (!lines_start(spacing, x_offset, surface->w))
        return;
    put_run(surface, 0, x_offset, spacing, pixel);
    repeat_rows(surface, 1, 1);  // the row just above is still in the cache
}

static void draw_dots(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                      int y_spacing, int y_offset)
{
    if (!lines_start(x_spacing, x_offset, surface->w) ||
        !lines_start(y_spacing, y_offset, surface->h))
        return;
    put_run(surface, y_offset, x_offset, x_spacing, pixel);
    size_t length = static_cast<size_t>(surface->w) * surface->format->BytesPerPixel;
    for (int y = y_offset + y_spacing; y < surface->h; y += y_spacing)
        memcpy(row_at(surface, y), row_at(surface, y_offset), length);
}

static int wrap_phase(int phase, int spacing)
{
    phase %= spacing;
    return phase < 0 ? phase + spacing : phase;
}

// One family of 45-degree lines: (x, y) with x = x_offset + direction *
// (y - y_offset) modulo x_spacing, over rows 0..rows-1 only. The y spacing
// has no effect: the lines repeat every x_spacing pixels along each row.
static void draw_diagonal_lines(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                                int /*y_spacing*/, int y_offset, int direction, int rows)
{
    if (x_spacing < 1)
        return;
    int phase = wrap_phase(x_offset - direction * y_offset, x_spacing);
    for (int y = 0; y < rows; y++) {
        put_run(surface, y, phase, x_spacing, pixel);
        phase = wrap_phase(phase + direction, x_spacing);
    }
}

void render_solid(SDL_Surface *surface, Uint32 pixel)
{
    lock_screen(surface);
    fill_screen(surface, pixel);
    unlock_screen(surface);
    SDL_UpdateRect(surface, 0, 0, static_cast<Uint32>(surface->w), static_cast<Uint32>(surface->h));
}

static void begin_frame(SDL_Surface *surface)
{
    lock_screen(surface);
    fill_screen(surface, background_pixel);
}

static void end_frame(SDL_Surface *surface)
{
    unlock_screen(surface);
    SDL_UpdateRect(surface, 0, 0, static_cast<Uint32>(surface->w), static_cast<Uint32>(surface->h));
}

void render_vertical_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int x_offset)
{
    begin_frame(surface);
    draw_vertical_lines(surface, pixel, spacing, x_offset);
    end_frame(surface);
}

void render_horizontal_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int y_offset)
{
    begin_frame(surface);
    draw_horizontal_lines(surface, pixel, spacing, y_offset);
    end_frame(surface);
}

// The vertical lines go first, as they copy whole rows; the horizontal lines
// then fill over them in the same colour, so the picture is the same.
void render_crosshatch(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                       int y_spacing, int y_offset)
{
    begin_frame(surface);
    draw_vertical_lines(surface, pixel, x_spacing, x_offset);
    draw_horizontal_lines(surface, pixel, y_spacing, y_offset);
    end_frame(surface);
}

void render_dots(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset, int y_spacing,
                 int y_offset)
{
    begin_frame(surface);
    draw_dots(surface, pixel, x_spacing, x_offset, y_spacing, y_offset);
    end_frame(surface);
}

// Both families move by one column per row in opposite directions, so row
// y + x_spacing equals row y: draw the first x_spacing rows, copy the rest.
void render_diagonal_crosshatch(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                                int y_spacing, int y_offset)
{
    begin_frame(surface);
    if (x_spacing >= 1) {
        int rows = x_spacing < surface->h ? x_spacing : surface->h;
        draw_diagonal_lines(surface, pixel, x_spacing, x_offset, y_spacing, y_offset, -1, rows);
        draw_diagonal_lines(surface, pixel, x_spacing, x_offset, y_spacing, y_offset, +1, rows);
        repeat_rows(surface, rows, x_spacing);
    }
    end_frame(surface);
}
