// The pattern renderer. Frames lock, paint every row once, unlock and update
// the whole screen. Rows of one colour (background runs, horizontal lines)
// go through SDL_FillRect; a row with finer detail is built once and copied
// to the other rows like it from a small buffer that stays in the cache, so
// that a copy reads nothing of the frame itself. No row is cleared first.
#include "patterns.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "main.h"
#include "present.h"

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

// Sets x = first, first + step, ... below the surface's width in a row of
// its pixels (in the frame or in the row buffer).
static void put_run(SDL_Surface *surface, Uint8 *row, int first, int step, Uint32 pixel)
{
    int bytes = surface->format->BytesPerPixel;
    if (bytes == 4) {
        Uint32 *p = reinterpret_cast<Uint32 *>(row);  // SDL and the buffer align 32-bit rows
        for (int x = first; x < surface->w; x += step)
            p[x] = pixel;
        return;
    }
    for (int x = first; x < surface->w; x += step)
        put_pixel(row, x, bytes, pixel);
}

static size_t row_length(SDL_Surface *surface)
{
    return static_cast<size_t>(surface->w) * surface->format->BytesPerPixel;
}

// Where detail rows come every few rows, a fill for each short run of
// plain rows between copies costs more than the copy it replaces (SDL's
// fills and the copies each run best on their own), so such a frame is
// built as one period of rows in the row buffer and every row copied out.
constexpr int ROW_PERIOD_MAX = 8;
constexpr size_t DIAGONAL_PERIOD_BYTES = 1024 * 1024;  // rows kept for a short period

// The rows that frames copy from: one process-wide block, sized by the first
// frame for everything a frame of that row length can use (a background row
// and either a kept period or a work row), and replaced only for a screen
// with longer rows, so that the frames of one screen allocate nothing. Its
// contents last only within one frame. It starts on a cache line, as the
// rows of SDL's surfaces do: string copies between unlike alignments run at
// half speed on some CPUs.
constexpr size_t ROW_BUFFER_ALIGNMENT = 64;
static Uint8 *row_buffer;
static size_t row_buffer_size;

static Uint8 *row_buffer_for(SDL_Surface *surface)
{
    size_t length = row_length(surface);
    size_t periods = static_cast<size_t>(ROW_PERIOD_MAX) * length;
    size_t bytes = length + (periods > DIAGONAL_PERIOD_BYTES ? periods : DIAGONAL_PERIOD_BYTES);
    if (bytes > row_buffer_size) {
        free(row_buffer);
        void *block = nullptr;
        if (posix_memalign(&block, ROW_BUFFER_ALIGNMENT, bytes) != 0)
            report_fatal(2, "can't allocate %zu bytes for the pattern rows\n", bytes);
        row_buffer = static_cast<Uint8 *>(block);
        row_buffer_size = bytes;
    }
    return row_buffer;
}

// A frame of more than STREAM_FRAME_BYTES (a 4K frame: about twice the
// last-level cache of most CPUs) goes out with streaming stores where the
// CPU has them, as the large fills and copies of SDL 2 and of the C library
// do: ordinary stores would first read every line they write in from
// memory. A smaller frame is better left in the cache for the update that
// reads it next.
constexpr size_t STREAM_FRAME_BYTES = 16 * 1024 * 1024;
static bool streaming_frame;  // for the frame being drawn

static void begin_frame(SDL_Surface *surface)
{
    lock_screen(surface);
    size_t frame = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    streaming_frame = frame > STREAM_FRAME_BYTES;
}

static void stream_row(Uint8 *to, const Uint8 *from, size_t length)
{
#ifdef __SSE2__
    size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
    if (head > length)
        head = length;
    memcpy(to, from, head);
    size_t i = head;
    for (; i + 16 <= length; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i *>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
    memcpy(to + i, from + i, length - i);
#else
    memcpy(to, from, length);
#endif
}

static void copy_row_from(SDL_Surface *surface, int to, const Uint8 *from)
{
    if (streaming_frame)
        stream_row(row_at(surface, to), from, row_length(surface));
    else
        memcpy(row_at(surface, to), from, row_length(surface));
}

// Streaming stores are weakly ordered: they must all have landed before
// SDL, or the X server, reads the frame.
static void finish_rows()
{
#ifdef __SSE2__
    if (streaming_frame)
        _mm_sfence();
#endif
}

static void fill_rows(SDL_Surface *surface, int y, int count, Uint32 pixel)
{
    if (count > 0)
        fill_rect(surface, 0, y, surface->w, count, pixel);
}

// Contract: spacing >= 1 and 0 <= offset; an offset at or past the size
// draws nothing. Anything else draws nothing rather than looping.
static bool lines_start(int spacing, int offset, int size)
{
    return spacing >= 1 && offset >= 0 && offset < size;
}

// Row or column y of the lines offset, offset + spacing, ... (lines_start holds).
static bool on_line(int y, int spacing, int offset)
{
    return y >= offset && (y - offset) % spacing == 0;
}

static int wrap_phase(int phase, int spacing)
{
    phase %= spacing;
    return phase < 0 ? phase + spacing : phase;
}

// Row y: the background with pixels at first, first + step, ... (step >= 1).
static void build_row(SDL_Surface *surface, int y, Uint32 pixel, int first, int step)
{
    fill_rows(surface, y, 1, background_pixel);
    if (first >= 0 && first < surface->w)
        put_run(surface, row_at(surface, y), first, step, pixel);
}

static void end_frame(SDL_Surface *surface)
{
    finish_rows();
    unlock_screen(surface);
    present_rect(surface, 0, 0, surface->w, surface->h);
}

constexpr int ROW_GAP = 0;     // background only
constexpr int ROW_FULL = 1;    // a horizontal line: the pixel all along
constexpr int ROW_DETAIL = 2;  // background with the plan's columns set

// How a frame of lines or dots paints its rows. A spacing of 0 leaves that
// kind of row out; a full row wins over a detail row.
struct RowPlan {
    int full_spacing, full_offset;
    int detail_spacing, detail_offset;
    int column_spacing, column_offset;
};

static int row_kind(const RowPlan *plan, int y)
{
    if (plan->full_spacing && on_line(y, plan->full_spacing, plan->full_offset))
        return ROW_FULL;
    if (plan->detail_spacing && on_line(y, plan->detail_spacing, plan->detail_offset))
        return ROW_DETAIL;
    return ROW_GAP;
}

// Paints every row once: the first detail row is built in the frame and
// kept in the row buffer, and the later ones are copies of it; each run of
// gap rows is one fill.
static void paint_rows(SDL_Surface *surface, Uint32 pixel, const RowPlan *plan)
{
    const Uint8 *model = nullptr;
    for (int y = 0; y < surface->h;) {
        int kind = row_kind(plan, y);
        if (kind == ROW_FULL) {
            fill_rows(surface, y, 1, pixel);
        } else if (kind == ROW_DETAIL && !model) {
            build_row(surface, y, pixel, plan->column_offset, plan->column_spacing);
            Uint8 *kept = row_buffer_for(surface);
            memcpy(kept, row_at(surface, y), row_length(surface));
            model = kept;
        } else if (kind == ROW_DETAIL) {
            copy_row_from(surface, y, model);
        } else {
            int end = y + 1;
            while (end < surface->h && row_kind(plan, end) == ROW_GAP)
                end++;
            fill_rows(surface, y, end - y, background_pixel);
            y = end;
            continue;
        }
        y++;
    }
}

// The rows repeat every `period` rows when both offsets lie below their
// spacings; 0 when the plan has no detail rows or a period too long to keep.
static int short_period(const RowPlan *plan)
{
    if (!plan->detail_spacing || plan->detail_offset >= plan->detail_spacing)
        return 0;
    int period = plan->detail_spacing;
    if (plan->full_spacing) {
        if (plan->full_offset >= plan->full_spacing)
            return 0;
        period = std::lcm(period, plan->full_spacing);
    }
    return period <= ROW_PERIOD_MAX ? period : 0;
}

// Row 0 is cleared by a fill and kept in the row buffer as the background
// row that the frame's other rows are built from; returns the buffer.
static Uint8 *keep_background_row(SDL_Surface *surface)
{
    Uint8 *background = row_buffer_for(surface);
    fill_rows(surface, 0, 1, background_pixel);
    memcpy(background, row_at(surface, 0), row_length(surface));
    return background;
}

// Every row of the frame from the `period` rows built one after another at
// `rows`: row y is a copy of row y % period.
static void copy_period(SDL_Surface *surface, const Uint8 *rows, int period)
{
    size_t length = row_length(surface);
    for (int y = 0; y < surface->h; y++)
        copy_row_from(surface, y, rows + static_cast<size_t>(y % period) * length);
}

// The period's rows are built from the background row in the buffer.
static void paint_period(SDL_Surface *surface, Uint32 pixel, const RowPlan *plan, int period)
{
    size_t length = row_length(surface);
    Uint8 *background = keep_background_row(surface);
    Uint8 *cycle = background + length;
    for (int y = 0; y < period; y++) {
        Uint8 *row = cycle + static_cast<size_t>(y) * length;
        int kind = row_kind(plan, y);
        memcpy(row, background, length);
        if (kind == ROW_FULL)
            put_run(surface, row, 0, 1, pixel);
        else if (kind == ROW_DETAIL)
            put_run(surface, row, plan->column_offset, plan->column_spacing, pixel);
    }
    copy_period(surface, cycle, period);
}

static void render_plan(SDL_Surface *surface, Uint32 pixel, const RowPlan *plan)
{
    begin_frame(surface);
    int period = short_period(plan);
    if (period > 1)
        paint_period(surface, pixel, plan, period);
    else
        paint_rows(surface, pixel, plan);
    end_frame(surface);
}

void render_solid(SDL_Surface *surface, Uint32 pixel)
{
    begin_frame(surface);
    fill_rows(surface, 0, surface->h, pixel);
    end_frame(surface);
}

void render_vertical_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int x_offset)
{
    bool columns = lines_start(spacing, x_offset, surface->w);
    RowPlan plan = {0, 0, columns ? 1 : 0, 0, spacing, x_offset};
    render_plan(surface, pixel, &plan);
}

void render_horizontal_lines(SDL_Surface *surface, Uint32 pixel, int spacing, int y_offset)
{
    bool rows = lines_start(spacing, y_offset, surface->h);
    RowPlan plan = {rows ? spacing : 0, y_offset, 0, 0, 0, 0};
    render_plan(surface, pixel, &plan);
}

void render_crosshatch(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                       int y_spacing, int y_offset)
{
    bool rows = lines_start(y_spacing, y_offset, surface->h);
    bool columns = lines_start(x_spacing, x_offset, surface->w);
    RowPlan plan = {rows ? y_spacing : 0, y_offset, columns ? 1 : 0, 0, x_spacing, x_offset};
    render_plan(surface, pixel, &plan);
}

void render_dots(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset, int y_spacing,
                 int y_offset)
{
    bool dots = lines_start(x_spacing, x_offset, surface->w) &&
                lines_start(y_spacing, y_offset, surface->h);
    RowPlan plan = {0, 0, dots ? y_spacing : 0, y_offset, x_spacing, x_offset};
    render_plan(surface, pixel, &plan);
}

// The rising family (direction -1) and the falling one (+1) of row y, set
// in a row of the buffer.
static void put_diagonals(SDL_Surface *surface, Uint8 *row, int y, Uint32 pixel,
                          int x_spacing, int rising, int falling)
{
    put_run(surface, row, wrap_phase(rising - y, x_spacing), x_spacing, pixel);
    put_run(surface, row, wrap_phase(falling + y, x_spacing), x_spacing, pixel);
}

// Both families move by one column per row in opposite directions, so row
// y + x_spacing equals row y. (x, y) is set when x = x_offset + direction *
// (y - y_offset) modulo x_spacing, for direction -1 and +1; the y spacing
// has no effect. Row 0 is cleared by a fill and kept as the background row;
// then every row is copied out of the row buffer. A short period is built
// there once; with a longer one a single row is kept, and each row's two
// runs are set in it, copied out and put back to the background.
static void paint_diagonals(SDL_Surface *surface, Uint32 pixel, int x_spacing, int rising,
                            int falling)
{
    size_t length = row_length(surface);
    int period = x_spacing < surface->h ? x_spacing : surface->h;
    bool kept = static_cast<size_t>(period) * length <= DIAGONAL_PERIOD_BYTES;
    Uint8 *background = keep_background_row(surface);
    Uint8 *work = background + length;
    if (kept) {
        for (int y = 0; y < period; y++) {
            Uint8 *row = work + static_cast<size_t>(y) * length;
            memcpy(row, background, length);
            put_diagonals(surface, row, y, pixel, x_spacing, rising, falling);
        }
        copy_period(surface, work, period);
        return;
    }
    memcpy(work, background, length);
    for (int y = 0; y < surface->h; y++) {
        put_diagonals(surface, work, y, pixel, x_spacing, rising, falling);
        copy_row_from(surface, y, work);
        put_diagonals(surface, work, y, background_pixel, x_spacing, rising, falling);
    }
}

void render_diagonal_crosshatch(SDL_Surface *surface, Uint32 pixel, int x_spacing, int x_offset,
                                int /*y_spacing*/, int y_offset)
{
    begin_frame(surface);
    if (x_spacing >= 1)
        paint_diagonals(surface, pixel, x_spacing, wrap_phase(x_offset + y_offset, x_spacing),
                        wrap_phase(x_offset - y_offset, x_spacing));
    else
        fill_rows(surface, 0, surface->h, background_pixel);
    end_frame(surface);
}

void render_pattern(SDL_Surface *surface, int pattern, Uint32 pixel, int x_spacing, int x_offset,
                    int y_spacing, int y_offset)
{
    switch (pattern) {
    case PATTERN_SOLID: render_solid(surface, pixel); break;
    case PATTERN_VERTICAL: render_vertical_lines(surface, pixel, x_spacing, x_offset); break;
    case PATTERN_HORIZONTAL: render_horizontal_lines(surface, pixel, y_spacing, y_offset); break;
    case PATTERN_CROSSHATCH:
        render_crosshatch(surface, pixel, x_spacing, x_offset, y_spacing, y_offset);
        break;
    case PATTERN_DOTS: render_dots(surface, pixel, x_spacing, x_offset, y_spacing, y_offset); break;
    case PATTERN_DIAGONAL:
        render_diagonal_crosshatch(surface, pixel, x_spacing, x_offset, y_spacing, y_offset);
        break;
    }
}
