// pixgrid_bench: times the six frame operations of src/patterns.cpp, and the
// same frames drawn by the plain reference renderer (one fill per line, dot
// or diagonal pixel), against one whole-screen SDL_FillRect of the same
// 32-bit screen surface. Without --display it runs on SDL's dummy video
// driver, whose screen surface is real but costs nothing to show; with
// --display it opens a window on the X server in DISPLAY and also times what
// SDL_UpdateRect adds there, with SDL's own default display path or, with
// --pixgrid-settings, with the settings pixgrid makes before SDL_Init on this
// platform. It prints figures only; it asserts nothing.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "main.h"
#include "patterns.h"
#include "platform.h"
#include "reference_render.h"

// note_worst and both result tables index this array with the pattern code, so its order must
// follow the codes. The longest names have 10 characters, which just fills the "%-10s" column of
// the tables.
constexpr const char *BENCH_PATTERN_NAMES[PATTERN_COUNT] = {  // by PATTERN_ code
    "solid", "vertical", "horizontal", "crosshatch", "dots", "diagonal"};

// run_frame compares only with BENCH_RENDERER_CURRENT, so any other value draws with the reference
// renderer.
constexpr int BENCH_RENDERER_REFERENCE = 0;
constexpr int BENCH_RENDERER_CURRENT = 1;

constexpr int BENCH_SIZE_COUNT = 2;
constexpr int BENCH_WIDTHS[BENCH_SIZE_COUNT] = {1920, 3840};
constexpr int BENCH_HEIGHTS[BENCH_SIZE_COUNT] = {1080, 2160};
constexpr int BENCH_SPACING_COUNT = 3;
// The position here is also the second index of the result tables in bench_size. The first entry
// serves the solid pattern and every case of bench_display_size, whose table prints a literal "2",
// so the two must change together.
constexpr int BENCH_SPACINGS[BENCH_SPACING_COUNT] = {2, 3, 32};
// run_frame reduces both offsets modulo the spacing. With 1 and the spacings 2, 3 and 32 the
// offset stays 1 in each case.
constexpr int BENCH_X_OFFSET = 1;
constexpr int BENCH_Y_OFFSET = 1;
// A case counts as over only when its ratio is strictly greater, so exactly 4.0 is still within
// the limit.
constexpr double BENCH_RATIO_LIMIT = 4.0;

// Each timing repeats until it has at least BENCH_MIN_REPS samples and has
// run for its budget, or has BENCH_MAX_REPS samples; the median is reported.
constexpr int BENCH_MIN_REPS = 3;
// This is also the length of bench_samples, so the cap in keep_going is what keeps the timing
// loops inside the array. Being odd, it gives a true middle sample at the cap: index 150, with 150
// samples on either side.
constexpr int BENCH_MAX_REPS = 301;
constexpr double BENCH_CASE_BUDGET = 0.1;   // seconds per frame case
constexpr double BENCH_FILL_BUDGET = 0.3;   // seconds per fill baseline
constexpr double BENCH_DISPLAY_BUDGET = 0.4;  // seconds per case shown in a window

// Returned by value, so a result stays valid after the next timing overwrites the shared samples.
struct BenchTiming {
    double median;   // seconds
    double minimum;  // seconds
    int reps;
};

// The worst ratio seen so far, and the cases over the limit, for the summary.
struct BenchWorst {
    double ratio;
    // Filled by snprintf with the size of the array, so a longer description would be cut short
    // and not overrun it.
    char where[96];
    int over_limit;
};

// White as a pixel value of the current screen format. open_screen sets it, so nothing may be
// drawn or timed before that call.
static Uint32 bench_foreground;
// One buffer for all the timings, which therefore can't be nested or run in parallel. Each loop
// fills it from index 0, and summarise reads only the entries of that run.
static double bench_samples[BENCH_MAX_REPS];

// The monotonic clock is not moved by changes to the time of day, so differences between two calls
// are usable as durations. The absolute value has no meaning here.
static double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sorts the first reps samples in place, so their order in time is lost. It needs at least one
// sample, which keep_going ensures by asking for BENCH_MIN_REPS.
static BenchTiming summarise(int reps)
{
    std::sort(bench_samples, bench_samples + reps);
    BenchTiming timing;
    // For an even count this is the upper of the two middle samples: with 4 runs it is index 2,
    // the third fastest.
    timing.median = bench_samples[reps / 2];
    timing.minimum = bench_samples[0];
    timing.reps = reps;
    return timing;
}

static bool keep_going(int reps, double started, double budget)
{
    // The cap is tested before the minimum and the budget, so neither of them can carry a loop
    // past the end of bench_samples.
    if (reps >= BENCH_MAX_REPS)
        return false;
    // The budget is looked at only between runs and only once the minimum is reached. With frames
    // of 80 ms and a budget of 0.1 s, two runs already take 0.16 s, but a third is still made
    // before the loop ends.
    return reps < BENCH_MIN_REPS || now_seconds() - started < budget;
}

// Decides how many cases a pattern gets and whether a spacing is printed. The loops that time the
// cases and the loops that print them must both use it, or the table would show cases that were
// never timed.
static bool has_spacing(int pattern)
{
    return pattern != PATTERN_SOLID;
}

static void run_frame(SDL_Surface *surface, int renderer, int pattern, int spacing)
{
    Uint32 pixel = bench_foreground;
    Uint32 back = background_pixel;
    // The remainder is taken before the pattern is looked at, so spacing must not be 0 even for
    // the solid pattern, which makes no other use of it in the reference branch.
    int xo = BENCH_X_OFFSET % spacing;
    int yo = BENCH_Y_OFFSET % spacing;
    // render_pattern chooses the operation from the pattern code itself and is not handed the
    // background, while the reference functions below take it as an argument.
    if (renderer == BENCH_RENDERER_CURRENT) {
        render_pattern(surface, pattern, pixel, spacing, xo, spacing, yo);
        return;
    }
    switch (pattern) {
    case PATTERN_SOLID: reference_render_solid(surface, pixel); break;
    // Vertical lines depend only on the x offset and horizontal lines only on the y offset. The
    // other patterns take a spacing and an offset for each axis, and here both axes share one
    // spacing.
    case PATTERN_VERTICAL:
        reference_render_vertical_lines(surface, pixel, back, spacing, xo);
        break;
    case PATTERN_HORIZONTAL:
        reference_render_horizontal_lines(surface, pixel, back, spacing, yo);
        break;
    case PATTERN_CROSSHATCH:
        reference_render_crosshatch(surface, pixel, back, spacing, xo, spacing, yo);
        break;
    case PATTERN_DOTS:
        reference_render_dots(surface, pixel, back, spacing, xo, spacing, yo);
        break;
    case PATTERN_DIAGONAL:
        reference_render_diagonal_crosshatch(surface, pixel, back, spacing, xo, spacing, yo);
        break;
    default: break;
    }
}

// There is no warm-up inside, so callers draw the same case once on the same surface beforehand.
// Otherwise the first sample would include first-use costs such as cold caches.
static BenchTiming time_frame(SDL_Surface *surface, int renderer, int pattern, int spacing,
                              double budget)
{
    int reps = 0;
    double started = now_seconds();
    while (keep_going(reps, started, budget)) {
        double t0 = now_seconds();
        run_frame(surface, renderer, pattern, spacing);
        bench_samples[reps++] = now_seconds() - t0;
    }
    return summarise(reps);
}

// One whole-screen SDL_FillRect in one colour, nothing else: no lock, no
// update. The colour matters on sdl12-compat, where black (every byte alike)
// takes a faster path than white.
static BenchTiming time_fill(SDL_Surface *surface, Uint32 pixel, double budget)
{
    // SDL 1.2 rectangles hold 16-bit sizes, hence the casts from the surface's int fields.
    SDL_Rect rect = {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    SDL_FillRect(surface, &rect, pixel);  // warm-up
    int reps = 0;
    double started = now_seconds();
    while (keep_going(reps, started, budget)) {
        double t0 = now_seconds();
        if (SDL_FillRect(surface, &rect, pixel) < 0)
            report_fatal(2, "SDL_FillRect failed; %s\n", SDL_GetError());
        bench_samples[reps++] = now_seconds() - t0;
    }
    return summarise(reps);
}

// One whole-screen SDL_UpdateRect, after a frame has been drawn.
static BenchTiming time_update(SDL_Surface *surface, double budget)
{
    // Drawn before the clock starts, so the samples hold the update alone. Nothing is drawn
    // between the repeats, so each one updates the same picture.
    render_dots(surface, bench_foreground, 2, 1, 2, 1);
    int reps = 0;
    double started = now_seconds();
    while (keep_going(reps, started, budget)) {
        double t0 = now_seconds();
        SDL_UpdateRect(surface, 0, 0, static_cast<Uint32>(surface->w),
                       static_cast<Uint32>(surface->h));
        bench_samples[reps++] = now_seconds() - t0;
    }
    return summarise(reps);
}

static double ms(double seconds)
{
    return seconds * 1e3;
}

static void copy_pixels(SDL_Surface *surface, std::vector<Uint8> &into)
{
    // Counts only the visible bytes of a row, 1920 * 4 = 7680 for the smaller default width.
    // Padding up to the pitch is left out, so its content can't make two equal pictures differ.
    size_t row = static_cast<size_t>(surface->w) * surface->format->BytesPerPixel;
    // Resizing to the same length keeps the storage, so the two vectors that bench_size passes in
    // are allocated once per screen size and reused for every case.
    into.resize(row * static_cast<size_t>(surface->h));
    // The pixels pointer is read only after the lock, because SDL need not provide a valid one
    // before that on a surface that must be locked.
    lock_screen(surface);
    for (int y = 0; y < surface->h; y++)
        memcpy(into.data() + row * static_cast<size_t>(y),
               static_cast<Uint8 *>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
               row);
    unlock_screen(surface);
}

// Draws the frame with both renderers and compares the pictures; this is
// also the warm-up of both timings.
static bool same_picture(SDL_Surface *surface, int pattern, int spacing,
                         std::vector<Uint8> &reference, std::vector<Uint8> &current)
{
    run_frame(surface, BENCH_RENDERER_REFERENCE, pattern, spacing);
    copy_pixels(surface, reference);
    run_frame(surface, BENCH_RENDERER_CURRENT, pattern, spacing);
    copy_pixels(surface, current);
    // Compares every byte, including those bits of a 32-bit pixel that carry no colour, so a
    // difference there counts as a different picture too.
    return reference == current;
}

static void note_worst(BenchWorst *worst, double ratio, int width, int height, int pattern,
                       int spacing)
{
    // Counted before the early return below, so cases that are over the limit without being the
    // worst are included. Ratios of 5.0, 4.5 and 5.0 give a count of 3, and the first 5.0 keeps
    // its place as the worst.
    if (ratio > BENCH_RATIO_LIMIT)
        worst->over_limit++;
    if (ratio <= worst->ratio)
        return;
    // ratio and where change together, so the printed description belongs to the printed figure.
    worst->ratio = ratio;
    if (has_spacing(pattern))
        snprintf(worst->where, sizeof worst->where, "%dx%d %s spacing %d", width, height,
                 BENCH_PATTERN_NAMES[pattern], spacing);
    else
        snprintf(worst->where, sizeof worst->where, "%dx%d %s", width, height,
                 BENCH_PATTERN_NAMES[pattern]);
}

static void print_worst(const char *what, const BenchWorst *worst)
{
    // The limit is printed without decimals, so 4.0 reads "4x"; a fractional limit would appear
    // rounded.
    printf("   worst %-28s %6.2f (%s); frames over %.0fx the fill: %d\n", what, worst->ratio,
           worst->where, BENCH_RATIO_LIMIT, worst->over_limit);
}

static void check_surface(SDL_Surface *surface, int width, int height, const char *what)
{
    // The tests that follow use surface without another null check, so this relies on report_fatal
    // not returning.
    if (!surface)
        report_fatal(2, "can't make the %s %dx%d: %s\n", what, width, height, SDL_GetError());
    if (surface->w != width || surface->h != height || surface->format->BitsPerPixel != 32 ||
        surface->format->BytesPerPixel != 4)
        report_fatal(2, "the %s is %dx%d of %d bits per pixel, not %dx%d of 32\n", what,
                     surface->w, surface->h, surface->format->BitsPerPixel, width, height);
    // Only a note, as nothing here depends on tight rows: copy_pixels steps by the pitch.
    if (surface->pitch != surface->w * 4)
        printf("   note: the pitch of the %s is %d, not width * 4\n", what, surface->pitch);
}

static SDL_Surface *open_screen(int width, int height)
{
    // SDL owns the screen surface, so callers don't free it. A second call, for the next size,
    // replaces the screen, and the surface from the earlier call must no longer be used.
    SDL_Surface *surface = SDL_SetVideoMode(width, height, 32, 0);
    if (!surface)
        report_fatal(2, "can't set video mode %dx%d: %s\n", width, height, SDL_GetError());
    // Both pixel values depend on the screen's format, so they are mapped anew after each mode
    // change and before anything is drawn.
    background_pixel = SDL_MapRGB(surface->format, 0, 0, 0);
    bench_foreground = SDL_MapRGB(surface->format, 255, 255, 255);
    // The "?" is what gets printed if SDL has no driver name to write into the buffer.
    char driver[64] = "?";
    SDL_VideoDriverName(driver, sizeof driver);
    printf("\n-- %dx%d screen surface: %d bits per pixel, pitch %d (width * 4 = %d), flags 0x%x, "
           "must lock %s; video driver %s\n",
           surface->w, surface->h, surface->format->BitsPerPixel, surface->pitch, surface->w * 4,
           static_cast<unsigned>(surface->flags), SDL_MUSTLOCK(surface) ? "yes" : "no", driver);
    // Checked after the line above is printed, so the actual format is on record even when the
    // check ends the run.
    check_surface(surface, width, height, "screen surface");
    return surface;
}

// An off-screen surface of the screen's size and format, on which a frame's
// SDL_UpdateRect does nothing: what the drawing alone costs.
static SDL_Surface *make_twin(SDL_Surface *screen)
{
    const SDL_PixelFormat *f = screen->format;
    // Taking over the screen's masks lets background_pixel and bench_foreground, which were mapped
    // for the screen, stand for the same colours on the twin. The caller frees the twin.
    SDL_Surface *twin = SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 32, f->Rmask,
                                             f->Gmask, f->Bmask, f->Amask);
    check_surface(twin, screen->w, screen->h, "off-screen twin");
    return twin;
}

static void print_fill(const char *what, BenchTiming timing)
{
    printf("   %-44s %8.3f ms median, %8.3f ms min, %3d runs\n", what, ms(timing.median),
           ms(timing.minimum), timing.reps);
}

static void bench_size(int width, int height, bool with_reference, BenchWorst *worst_frame,
                       BenchWorst *worst_drawing, BenchWorst *worst_drawing_white,
                       BenchWorst *worst_reference)
{
    // The screen comes first because the twin copies its format and the fills use the pixel values
    // set there. All cases are timed before any row is printed, since the ratios need the fill
    // that is repeated at the end.
    SDL_Surface *surface = open_screen(width, height);
    SDL_Surface *twin = make_twin(surface);
    BenchTiming fill = time_fill(surface, background_pixel, BENCH_FILL_BUDGET);
    BenchTiming fill_white = time_fill(surface, bench_foreground, BENCH_FILL_BUDGET / 2);
    BenchTiming twin_fill = time_fill(twin, background_pixel, BENCH_FILL_BUDGET / 2);
    BenchTiming update = time_update(surface, BENCH_CASE_BUDGET);
    print_fill("whole-screen SDL_FillRect, black", fill);
    print_fill("whole-screen SDL_FillRect, white", fill_white);
    print_fill("whole-surface SDL_FillRect, black, twin", twin_fill);
    print_fill("whole-screen SDL_UpdateRect (in every frame)", update);
    // Flushed so that the baselines are visible during the long timing loops, even when the output
    // goes to a pipe or a file.
    fflush(stdout);

    std::vector<Uint8> reference_pixels;
    std::vector<Uint8> current_pixels;
    BenchTiming cases_reference[PATTERN_COUNT][BENCH_SPACING_COUNT] = {};
    BenchTiming cases_frame[PATTERN_COUNT][BENCH_SPACING_COUNT] = {};
    BenchTiming cases_drawing[PATTERN_COUNT][BENCH_SPACING_COUNT] = {};
    bool same[PATTERN_COUNT][BENCH_SPACING_COUNT] = {};
    for (int pattern = 0; pattern < PATTERN_COUNT; pattern++) {
        // The solid pattern looks alike at every spacing, so it has one case, stored at index 0.
        // Its other entries stay zero and are never printed.
        int spacings = has_spacing(pattern) ? BENCH_SPACING_COUNT : 1;
        for (int i = 0; i < spacings; i++) {
            int spacing = BENCH_SPACINGS[i];
            if (with_reference) {
                // Besides comparing, this draws the case once with each renderer, so neither
                // timing below starts cold.
                same[pattern][i] =
                    same_picture(surface, pattern, spacing, reference_pixels, current_pixels);
                cases_reference[pattern][i] = time_frame(surface, BENCH_RENDERER_REFERENCE,
                                                         pattern, spacing, BENCH_CASE_BUDGET);
            } else {
                run_frame(surface, BENCH_RENDERER_CURRENT, pattern, spacing);  // warm-up
            }
            cases_frame[pattern][i] =
                time_frame(surface, BENCH_RENDERER_CURRENT, pattern, spacing, BENCH_CASE_BUDGET);
            run_frame(twin, BENCH_RENDERER_CURRENT, pattern, spacing);  // warm-up
            cases_drawing[pattern][i] =
                time_frame(twin, BENCH_RENDERER_CURRENT, pattern, spacing, BENCH_CASE_BUDGET);
        }
    }
    // The fill again after the frames, so that a change in the machine's load
    // shows; the ratios use the faster of the two medians.
    BenchTiming fill_after = time_fill(surface, background_pixel, BENCH_FILL_BUDGET);
    print_fill("whole-screen SDL_FillRect, black, again", fill_after);
    // Taking the faster fill gives the higher ratio. With fills of 0.80 and 0.95 ms, a frame of
    // 2.40 ms is reported as 3.00 and not as 2.53.
    double base = std::min(fill.median, fill_after.median);
    printf("   ratio = frame median / %.3f ms (the faster black fill); offsets x %d, y %d "
           "(modulo the spacing)\n",
           ms(base), BENCH_X_OFFSET, BENCH_Y_OFFSET);
    printf("   before: reference renderer on the screen; after: src/patterns.cpp on the screen; "
           "drawing: the same on the twin, no update\n\n");

    // The column widths here are repeated in the row formats below, and the optional reference
    // columns hang on the same flag in both, so header and rows must be changed together.
    printf("   %-10s %7s |", "pattern", "spacing");
    if (with_reference)
        printf(" %11s %7s |", "before ms", "ratio");
    printf(" %10s %7s | %10s %7s", "after ms", "ratio", "drawing ms", "ratio");
    printf(with_reference ? " | same picture\n" : "\n");
    for (int pattern = 0; pattern < PATTERN_COUNT; pattern++) {
        int spacings = has_spacing(pattern) ? BENCH_SPACING_COUNT : 1;
        for (int i = 0; i < spacings; i++) {
            int spacing = BENCH_SPACINGS[i];
            // The dash stays for the solid pattern, where a number would suggest that the spacing
            // matters.
            char spacing_text[16] = "-";
            if (has_spacing(pattern))
                snprintf(spacing_text, sizeof spacing_text, "%d", spacing);
            double frame_ratio = cases_frame[pattern][i].median / base;
            double drawing_ratio = cases_drawing[pattern][i].median / base;
            note_worst(worst_frame, frame_ratio, width, height, pattern, spacing);
            note_worst(worst_drawing, drawing_ratio, width, height, pattern, spacing);
            // Measured against the single white fill taken before the frames, not against base, so
            // its worst case may be another one than for the black ratio.
            note_worst(worst_drawing_white, cases_drawing[pattern][i].median / fill_white.median,
                       width, height, pattern, spacing);
            printf("   %-10s %7s |", BENCH_PATTERN_NAMES[pattern], spacing_text);
            if (with_reference) {
                double ref_ratio = cases_reference[pattern][i].median / base;
                note_worst(worst_reference, ref_ratio, width, height, pattern, spacing);
                printf(" %11.3f %7.2f |", ms(cases_reference[pattern][i].median), ref_ratio);
            }
            printf(" %10.3f %7.2f | %10.3f %7.2f", ms(cases_frame[pattern][i].median),
                   frame_ratio, ms(cases_drawing[pattern][i].median), drawing_ratio);
            if (with_reference)
                printf(" | %s", same[pattern][i] ? "yes" : "NO");
            // Marks a row for the two current-renderer ratios against black only. The reference
            // ratio and the white ratio go into their own summaries without marking the row.
            if (frame_ratio > BENCH_RATIO_LIMIT || drawing_ratio > BENCH_RATIO_LIMIT)
                printf("  <-- over %.0fx", BENCH_RATIO_LIMIT);
            printf("\n");
        }
    }
    // Only the twin is released, as the screen surface belongs to SDL.
    SDL_FreeSurface(twin);
    fflush(stdout);
}

static const char *variable_or_unset(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "(unset)";
}

// How the frame reaches the screen, as far as it is known without SDL 2's
// internals: the video driver, and under sdl12-compat the two variables
// that choose the SDL 2 renderer which presents the screen surface and what
// stands behind the window's framebuffer.
static void print_display_path(const Platform *platform)
{
    // The two environment variables are read by SDL 2, so they say nothing under classic SDL and
    // are printed only for the compat case.
    if (!platform->compat) {
        printf("   display path: classic SDL's own (its %s driver puts the screen surface)\n",
               platform->driver_name);
        return;
    }
    printf("   display path: SDL 2's %s driver, SDL_RENDER_DRIVER=%s "
           "SDL_FRAMEBUFFER_ACCELERATION=%s\n",
           platform->driver_name, variable_or_unset("SDL_RENDER_DRIVER"),
           variable_or_unset("SDL_FRAMEBUFFER_ACCELERATION"));
}

// The display path: the frames as they are shown in a window, the
// whole-screen update on its own, and the drawing alone on an off-screen
// twin. Longer budgets here: on sdl12-compat an update is a copy through an
// SDL 2 renderer, dearer than any frame.
static void bench_display_size(int width, int height, const Platform *platform)
{
    SDL_Surface *surface = open_screen(width, height);
    SDL_WM_SetCaption("pixgrid_bench", nullptr);
    SDL_Surface *twin = make_twin(surface);
    BenchTiming fill = time_fill(surface, background_pixel, BENCH_FILL_BUDGET);
    BenchTiming update = time_update(surface, BENCH_DISPLAY_BUDGET);
    print_display_path(platform);
    print_fill("whole-screen SDL_FillRect, black", fill);
    print_fill("whole-screen SDL_UpdateRect, after a frame", update);
    // Here the base is the one fill taken before the frames. Unlike bench_size, this function does
    // not repeat it afterwards, so a change of load during the run would not show.
    printf("   the update alone is %.2f x the fill; ratio = median / %.3f ms\n\n",
           update.median / fill.median, ms(fill.median));
    printf("   %-10s %7s | %10s %7s | %10s %7s\n", "pattern", "spacing", "frame ms", "ratio",
           "drawing ms", "ratio");
    for (int pattern = 0; pattern < PATTERN_COUNT; pattern++) {
        // One spacing per pattern, which keeps the run short despite the longer budget for frames
        // in a window.
        int spacing = BENCH_SPACINGS[0];
        run_frame(surface, BENCH_RENDERER_CURRENT, pattern, spacing);  // warm-up
        BenchTiming frame =
            time_frame(surface, BENCH_RENDERER_CURRENT, pattern, spacing, BENCH_DISPLAY_BUDGET);
        run_frame(twin, BENCH_RENDERER_CURRENT, pattern, spacing);  // warm-up
        // The shorter budget is enough here because the twin has no display update in its samples.
        BenchTiming drawing =
            time_frame(twin, BENCH_RENDERER_CURRENT, pattern, spacing, BENCH_CASE_BUDGET);
        printf("   %-10s %7s | %10.3f %7.2f | %10.3f %7.2f\n", BENCH_PATTERN_NAMES[pattern],
               has_spacing(pattern) ? "2" : "-", ms(frame.median), frame.median / fill.median,
               ms(drawing.median), drawing.median / fill.median);
    }
    SDL_FreeSurface(twin);
    fflush(stdout);
}

static void print_usage()
{
    printf("usage: pixgrid_bench [--display [--pixgrid-settings]] [--size WxH] [--no-reference]\n"
           "  (default)        time every frame on SDL's dummy video driver, with the reference\n"
           "                   renderer's figures beside the current ones\n"
           "  --display        time the frames and SDL_UpdateRect in a window on DISPLAY\n"
           "  --pixgrid-settings  make the settings that pixgrid makes before SDL starts\n"
           "  --size WxH       only this size (default: 1920x1080, then 3840x2160)\n"
           "  --no-reference   skip the reference renderer\n");
}

int main(int argc, char **argv)
{
    bool display = false;
    bool pixgrid_settings = false;
    bool with_reference = true;
    // Zero means that no --size was given. The option accepts only positive numbers, so width
    // alone can later tell the two situations apart.
    int width = 0;
    int height = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--display") == 0) {
            display = true;
        } else if (strcmp(argv[i], "--pixgrid-settings") == 0) {
            pixgrid_settings = true;
        } else if (strcmp(argv[i], "--no-reference") == 0) {
            with_reference = false;
        } else if (strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                   sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width > 0 &&
                   height > 0 && width <= MAIN_MAX_SIZE && height <= MAIN_MAX_SIZE) {
            // Skips the value, which the condition above has already parsed: for "--size 800x600"
            // it set width to 800 and height to 600. A size that fails one of the tests lands in
            // the usage branch, which ends the program.
            i++;
        } else {
            print_usage();
            // --help has no branch of its own: it prints the same text as an unknown option and
            // differs only in the exit status.
            return strcmp(argv[i], "--help") == 0 ? 0 : 1;
        }
    }
    program_name = argv[0];
    // Has to happen before SDL_Init, which picks the driver. The last argument overwrites a value
    // that the caller may have set, while with --display the variable is left as it was found.
    if (!display)
        setenv("SDL_VIDEODRIVER", "dummy", 1);  // a real screen surface, no window
    else if (!getenv("DISPLAY"))
        report_fatal(2, "--display needs an X server in DISPLAY\n");
    Platform platform = read_platform();
    // Must stay between read_platform, which fills the structure, and SDL_Init, because SDL reads
    // its environment settings when it starts.
    if (pixgrid_settings)
        apply_sdl_settings(&platform);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        report_fatal(2, "SDL initialization error %s\n", SDL_GetError());
    // Registered only once SDL has started, so SDL is also shut down when the program later ends
    // through exit.
    atexit(SDL_Quit);
    // The driver in use is settled only by SDL_Init, so this can't move up to read_platform.
    // print_display_path reads the structure later.
    note_video_driver(&platform);

    // This is the version of the library loaded at run time, which can differ from the headers
    // used for the build.
    const SDL_version *linked = SDL_Linked_Version();
    printf("pixgrid_bench: SDL %d.%d.%d%s, %s\n", linked->major, linked->minor, linked->patch,
           platform.compat ? " (sdl12-compat)" : " (classic)",
           display ? "display path: a window on DISPLAY" : "dummy video driver");
    if (pixgrid_settings && platform.compat && platform.gpu)
        printf("   (a GPU device is present: pixgrid keeps SDL's default display path here)\n");

    // The four records live outside the loop, so each summary covers all sizes. Starting at 0.0
    // lets the first case with a positive ratio take the place.
    BenchWorst worst_frame = {0.0, "", 0};
    BenchWorst worst_drawing = {0.0, "", 0};
    BenchWorst worst_drawing_white = {0.0, "", 0};
    BenchWorst worst_reference = {0.0, "", 0};
    for (int i = 0; i < BENCH_SIZE_COUNT; i++) {
        // With --size both dimensions come from the option and the break below ends the loop after
        // one pass; without it, i selects a pair from the two arrays.
        int w = width ? width : BENCH_WIDTHS[i];
        int h = width ? height : BENCH_HEIGHTS[i];
        if (display)
            bench_display_size(w, h, &platform);
        else
            bench_size(w, h, with_reference, &worst_frame, &worst_drawing, &worst_drawing_white,
                       &worst_reference);
        if (width)
            break;
    }
    // The display runs never touch the four records, so a summary there would show only their
    // initial values.
    if (!display) {
        printf("\n");
        print_worst("after (frame) ratio:", &worst_frame);
        print_worst("after (drawing only) ratio:", &worst_drawing);
        print_worst("drawing vs the white fill:", &worst_drawing_white);
        if (with_reference)
            print_worst("before ratio:", &worst_reference);
    }
    return 0;
}
