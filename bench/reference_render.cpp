// The reference renderer: each frame locks where SDL says it must, clears the
// screen with one fill, draws with one fill per line or per single pixel,
// unlocks and updates the whole screen. Each primitive keeps one working
// rectangle and moves only one of its coordinates between fills.
#include "reference_render.h"

#include <cstdio>
#include <cstdlib>

// Draws whole pattern frames slowly and plainly, as a yardstick for speed and for the picture.
// Each public function calls reference_begin, then the primitives it needs, then reference_end, so
// that locks stay paired and the update follows the unlock. The surface is the only state they
// share, and a failed lock or fill ends the process with status 2. Spacings must be positive, or
// the loops would not advance, and offsets must lie in 0 to spacing - 1.
static void reference_lock(SDL_Surface *surface)
{
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) {
        fprintf(stderr, "pixgrid_bench: can't lock screen\n");
        exit(2);
    }
}

static void reference_unlock(SDL_Surface *surface)
{
    // The same test as in reference_lock, so a surface that was never locked isn't unlocked.
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

// SDL 1.2 may write the clipped rectangle back through rect. The callers' rectangles start inside
// the surface and fit in it, so their sizes survive for the next fill.
static void reference_fill(SDL_Surface *surface, SDL_Rect *rect, Uint32 pixel)
{
    if (SDL_FillRect(surface, rect, pixel) < 0) {
        fprintf(stderr, "pixgrid_bench: SDL_FillRect failed; %s\n", SDL_GetError());
        exit(2);
    }
}

static void reference_fill_screen(SDL_Surface *surface, Uint32 pixel)
{
    SDL_Rect rect = {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    reference_fill(surface, &rect, pixel);
}

static void reference_horizontal_lines(SDL_Surface *surface, Uint32 pixel, int spacing,
                                       int y_offset)
{
    SDL_Rect rect = {0, static_cast<Sint16>(y_offset), static_cast<Uint16>(surface->w), 1};
    // For height 1080, spacing 32 and offset 1, the lines fall on y = 1, 33 and so on to 1057,
    // which makes 34 fills.
    while (rect.y < surface->h) {
        reference_fill(surface, &rect, pixel);
        // The sum must stay within Sint16, up to 32767, so that y can pass the bottom edge and end
        // the loop.
        rect.y = static_cast<Sint16>(rect.y + spacing);
    }
}

static void reference_vertical_lines(SDL_Surface *surface, Uint32 pixel, int spacing,
                                     int x_offset)
{
    SDL_Rect rect = {static_cast<Sint16>(x_offset), 0, 1, static_cast<Uint16>(surface->h)};
    while (rect.x < surface->w) {
        reference_fill(surface, &rect, pixel);
        rect.x = static_cast<Sint16>(rect.x + spacing);
    }
}

// Column by column from the left, each column from the top down.
static void reference_dots(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                           int y_spacing, int y_offset)
{
    SDL_Rect rect = {static_cast<Sint16>(x_offset), 0, 1, 1};
    while (rect.x < surface->w) {
        // Goes back to the top for each column; without it only the first column would get dots.
        // At 1920x1080 with spacing 2 and offset 1 this makes 960 * 540 = 518400 fills.
        rect.y = static_cast<Sint16>(y_offset);
        while (rect.y < surface->h) {
            reference_fill(surface, &rect, pixel);
            rect.y = static_cast<Sint16>(rect.y + y_spacing);
        }
        rect.x = static_cast<Sint16>(rect.x + x_spacing);
    }
}

// Adds or subtracts one spacing at most, so phase must lie from -spacing to 2 * spacing - 1. With
// spacing 3, -1 becomes 2 and 3 becomes 0.
static int reference_correct(int phase, int spacing)
{
    if (phase < 0)
        return phase + spacing;
    if (phase >= spacing)
        return phase - spacing;
    return phase;
}

// (x, y) is set when x = x_offset + direction * (y - y_offset) modulo
// x_spacing; row by row from the top, each row from the left.
static void reference_diagonal_lines(SDL_Surface *surface, Uint32 pixel, int x_spacing,
                                     int x_offset, int y_offset, int direction)
{
    // The first x of row 0. With both offsets 1 and spacing 3, direction +1 gives 0 and direction
    // -1 gives 2.
    int phase = reference_correct(x_offset - direction * y_offset, x_spacing);
    SDL_Rect rect = {0, 0, 1, 1};
    while (rect.y < surface->h) {
        rect.x = static_cast<Sint16>(phase % x_spacing);
        while (rect.x < surface->w) {
            reference_fill(surface, &rect, pixel);
            rect.x = static_cast<Sint16>(rect.x + x_spacing);
        }
        // Shifts the next row by one pixel and wraps at the spacing: from phase 0 with spacing 3
        // and direction +1, the rows start at 0, 1, 2, 0.
        phase = reference_correct(phase + direction, x_spacing);
        rect.y = static_cast<Sint16>(rect.y + 1);
    }
}

static void reference_begin(SDL_Surface *surface, Uint32 background)
{
    reference_lock(surface);
    reference_fill_screen(surface, background);
}

static void reference_end(SDL_Surface *surface)
{
    // SDL_UpdateRect must not be called on a locked surface, so the unlock comes first.
    reference_unlock(surface);
    SDL_UpdateRect(surface, 0, 0, static_cast<Uint32>(surface->w),
                   static_cast<Uint32>(surface->h));
}

void reference_render_solid(SDL_Surface *surface, Uint32 pixel)
{
    // Passing the foreground as the background makes the clearing fill the whole picture.
    reference_begin(surface, pixel);
    reference_end(surface);
}

void reference_render_vertical_lines(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                     int spacing, int x_offset)
{
    reference_begin(surface, background);
    reference_vertical_lines(surface, pixel, spacing, x_offset);
    reference_end(surface);
}

void reference_render_horizontal_lines(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                       int spacing, int y_offset)
{
    reference_begin(surface, background);
    reference_horizontal_lines(surface, pixel, spacing, y_offset);
    reference_end(surface);
}

void reference_render_crosshatch(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                 int x_spacing, int x_offset, int y_spacing, int y_offset)
{
    reference_begin(surface, background);
    // Crossing points are filled twice in the same colour, so the order of the two calls doesn't
    // affect the picture.
    reference_horizontal_lines(surface, pixel, y_spacing, y_offset);
    reference_vertical_lines(surface, pixel, x_spacing, x_offset);
    reference_end(surface);
}

void reference_render_dots(SDL_Surface *surface, Uint32 pixel, Uint32 background, int x_spacing,
                           int x_offset, int y_spacing, int y_offset)
{
    reference_begin(surface, background);
    reference_dots(surface, pixel, x_spacing, x_offset, y_spacing, y_offset);
    reference_end(surface);
}

// The vertical spacing is ignored: the lines move one pixel per row, so they repeat after
// x_spacing rows anyway.
void reference_render_diagonal_crosshatch(SDL_Surface *surface, Uint32 pixel, Uint32 background,
                                          int x_spacing, int x_offset, int /*y_spacing*/,
                                          int y_offset)
{
    reference_begin(surface, background);
    // The two directions cross at (x_offset, y_offset), where both formulas give x = x_offset.
    reference_diagonal_lines(surface, pixel, x_spacing, x_offset, y_offset, -1);
    reference_diagonal_lines(surface, pixel, x_spacing, x_offset, y_offset, +1);
    reference_end(surface);
}
