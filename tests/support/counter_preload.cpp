// Preloaded into pixgrid (LD_PRELOAD) by the tests, after the
// fault library, whose update wrappers tell it of each frame. It counts the
// complete frames that pixgrid shows, so that a test can send keys no faster
// than the program takes them and knows when the last one has been drawn.
// Built with COUNTER_HEAP it also counts every call of malloc and its kin,
// by whom it was made, and the bytes in use, so that a long session shows
// whether the test loop allocates per key or grows. Everything is published
// in the file that PIXGRID_COUNTER_FILE names (see counters.h); without that
// variable nothing is counted.
//
// The heap wrappers call glibc's own __libc_ functions, so no dlsym lookup
// can recurse into them. They cannot share a process with a sanitizer's
// allocator, so the sanitizer build makes only the frame counter.
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "counters.h"

namespace {

constexpr int COUNTER_MAX_RANGES = 64;

SharedCounters *shared_counters;  // null until the constructor has mapped the file
std::atomic<int64_t> frame_count;
std::atomic<int64_t> allocation_calls;
std::atomic<int64_t> own_allocation_calls;
std::atomic<int64_t> bytes_in_use;

#ifdef COUNTER_HEAP
// The code of pixgrid, of the SDL 1.2 interface and of SDL_image, noted once
// at start: every library they need is loaded by then. The C++ runtime is
// not in it: operator new is counted by its own caller below, as Mesa's
// shader compiler allocates through it too.
struct CodeRange {
    uintptr_t start;
    uintptr_t end;
};
CodeRange own_ranges[COUNTER_MAX_RANGES];
int own_range_count;

bool own_object(const char *name, bool program)
{
    return program || strstr(name, "libSDL-1.2.so") || strstr(name, "libSDL_image");
}

int note_object(dl_phdr_info *info, size_t, void *data)
{
    bool *program = static_cast<bool *>(data);  // the first object is the program itself
    if (own_object(info->dlpi_name, *program))
        for (int i = 0; i < info->dlpi_phnum && own_range_count < COUNTER_MAX_RANGES; i++) {
            const ElfW(Phdr) &segment = info->dlpi_phdr[i];
            uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X))
                own_ranges[own_range_count++] = {start, start + segment.p_memsz};
        }
    *program = false;
    return 0;
}

bool own_code(const void *address)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < own_range_count; i++)
        if (at >= own_ranges[i].start && at < own_ranges[i].end)
            return true;
    return false;
}
#endif

__attribute__((constructor)) void map_counters()
{
    const char *path = getenv(COUNTER_FILE_VARIABLE);
    if (!path || !*path)
        return;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *memory = mmap(nullptr, sizeof(SharedCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return;
    shared_counters = static_cast<SharedCounters *>(memory);
#ifdef COUNTER_HEAP
    bool program = true;
    dl_iterate_phdr(note_object, &program);
    shared_counters->heap_counted.store(1);
#endif
}

void publish_frame()
{
    SharedCounters *shared = shared_counters;
    if (!shared)
        return;
    int64_t frame = ++frame_count;
    int64_t allocations = allocation_calls.load();
    int64_t own = own_allocation_calls.load();
    int64_t live = bytes_in_use.load();
    shared->allocations.store(allocations);
    shared->own_allocations.store(own);
    shared->live_bytes.store(live);
    if (frame == 1) {
        shared->allocations_first.store(allocations);
        shared->own_allocations_first.store(own);
        shared->live_first.store(live);
    } else if (live > shared->live_peak.load()) {
        shared->live_peak.store(live);
    }
    if (frame == 1 + COUNTER_SHORT_KEYS)
        shared->live_short.store(live);
    shared->frames.store(frame);  // last: a reader that sees the frame sees its figures
}

}  // namespace

// Called by the fault library's update wrappers (tests/fault/fault.cpp),
// preloaded beside this one, for every complete frame pixgrid shows.
extern "C" void pixgrid_counter_frame_shown()
{
    publish_frame();
}

#ifdef COUNTER_HEAP

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *old, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *memory);
}

namespace {

void count_call(const void *caller)
{
    allocation_calls.fetch_add(1, std::memory_order_relaxed);
    if (own_code(caller))
        own_allocation_calls.fetch_add(1, std::memory_order_relaxed);
}

void *counted(const void *caller, void *memory)
{
    count_call(caller);
    if (memory)
        bytes_in_use.fetch_add(static_cast<int64_t>(malloc_usable_size(memory)),
                               std::memory_order_relaxed);
    return memory;
}

void uncount(void *memory)
{
    if (memory)
        bytes_in_use.fetch_sub(static_cast<int64_t>(malloc_usable_size(memory)),
                               std::memory_order_relaxed);
}

bool valid_alignment(size_t alignment)
{
    return alignment >= sizeof(void *) && (alignment & (alignment - 1)) == 0;
}

}  // namespace

extern "C" {

void *malloc(size_t size)
{
    return counted(__builtin_return_address(0), __libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
    return counted(__builtin_return_address(0), __libc_calloc(count, size));
}

void *realloc(void *old, size_t size)
{
    size_t before = old ? malloc_usable_size(old) : 0;
    void *memory = __libc_realloc(old, size);
    count_call(__builtin_return_address(0));
    if (memory || (old && size == 0))  // moved, resized or freed; a failure keeps the old block
        bytes_in_use.fetch_sub(static_cast<int64_t>(before), std::memory_order_relaxed);
    if (memory)
        bytes_in_use.fetch_add(static_cast<int64_t>(malloc_usable_size(memory)),
                               std::memory_order_relaxed);
    return memory;
}

void *memalign(size_t alignment, size_t size)
{
    return counted(__builtin_return_address(0), __libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__builtin_return_address(0), __libc_memalign(alignment, size));
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    if (!valid_alignment(alignment))
        return EINVAL;
    void *memory = counted(__builtin_return_address(0), __libc_memalign(alignment, size));
    if (!memory)
        return ENOMEM;
    *result = memory;
    return 0;
}

void free(void *memory)
{
    uncount(memory);
    __libc_free(memory);
}

}  // extern "C"

// operator delete frees with free(), so these need no partner.
void *operator new(size_t size)
{
    void *memory = counted(__builtin_return_address(0), __libc_malloc(size ? size : 1));
    if (!memory)
        abort();  // out of memory in a test run: nothing to recover
    return memory;
}

void *operator new[](size_t size)
{
    void *memory = counted(__builtin_return_address(0), __libc_malloc(size ? size : 1));
    if (!memory)
        abort();
    return memory;
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return counted(__builtin_return_address(0), __libc_malloc(size ? size : 1));
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return counted(__builtin_return_address(0), __libc_malloc(size ? size : 1));
}

#endif
