// The counters that counter_preload.cpp keeps inside a running pixgrid and
// publishes in a shared file, so that a test can follow the program's frames
// while it runs and read its heap figures once it has ended.
#pragma once
#include <atomic>
#include <cstdint>

// The environment variable that names the shared file; the test creates it.
constexpr const char *COUNTER_FILE_VARIABLE = "PIXGRID_COUNTER_FILE";
// Frames after which the heap figures are also kept: the first frame, and
// the frame after COUNTER_SHORT_KEYS key codes, for a short against a long run.
constexpr int64_t COUNTER_SHORT_KEYS = 100;

struct SharedCounters {
    // Complete frames: whole-screen updates by pixgrid (SDL_UpdateRect, or on
    // sdl12-compat SDL 2's window-surface update; see tests/fault/fault.cpp).
    std::atomic<int64_t> frames;
    // Whether malloc and its kin are counted (only the heap build counts them).
    std::atomic<int64_t> heap_counted;
    // Calls of malloc, calloc, realloc, memalign and the like so far, and the
    // bytes in use (as malloc_usable_size gives them), as of the latest frame.
    std::atomic<int64_t> allocations;
    std::atomic<int64_t> live_bytes;
    // Of those calls (and of operator new), the ones made by pixgrid itself,
    // by the SDL 1.2 interface (classic SDL or the compatibility layer) or by
    // SDL_image; the rest are the X connection's and the rendering backends'
    // (Xlib and xcb read every event and reply into a new block).
    std::atomic<int64_t> own_allocations;
    // The same at the first frame and at frame 1 + COUNTER_SHORT_KEYS.
    std::atomic<int64_t> allocations_first;
    std::atomic<int64_t> own_allocations_first;
    std::atomic<int64_t> live_first;
    std::atomic<int64_t> live_short;
    // The largest live_bytes seen at any frame after the first.
    std::atomic<int64_t> live_peak;
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the counters are shared between processes");
