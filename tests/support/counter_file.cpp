// The shared counter file, from the test's side (see counter_file.h).
#include "counter_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int COUNTER_POLL_US = 50;  // short: the soak's key rate depends on it

}  // namespace

bool create_counter_file(CounterFile *file)
{
    file->path = scratch_path("counters");
    int fd = open(file->path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool sized = ftruncate(fd, sizeof(SharedCounters)) == 0;
    void *memory = sized ? mmap(nullptr, sizeof(SharedCounters), PROT_READ | PROT_WRITE,
                                MAP_SHARED, fd, 0)
                         : MAP_FAILED;
    close(fd);
    if (memory == MAP_FAILED)
        return false;
    file->counters = static_cast<SharedCounters *>(memory);
    return true;
}

void remove_counter_file(CounterFile *file)
{
    if (file->counters)
        munmap(file->counters, sizeof(SharedCounters));
    if (!file->path.empty())
        unlink(file->path.c_str());
    *file = CounterFile{};
}

std::vector<std::string> counter_env(const CounterFile &file, const char *library)
{
    // The fault library first: its update wrappers tell the counter of frames.
    return {"LD_PRELOAD=" + preload_list({fault_library_path(), library}),
            std::string(COUNTER_FILE_VARIABLE) + "=" + file.path};
}

bool wait_for_frames(const SharedCounters &counters, const RunningProgram &program,
                     int64_t frames, long long deadline)
{
    while (counters.frames.load() < frames) {
        if (!program_running(program) || monotonic_ms() > deadline)
            return false;
        usleep(COUNTER_POLL_US);
    }
    return true;
}
