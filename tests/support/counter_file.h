// The test's side of the counters that counter_preload.cpp keeps inside a
// running pixgrid: the shared file, the environment that preloads the
// counter, and waiting for frames.
#pragma once
#include <string>
#include <vector>

#include "counters.h"
#include "test_support.h"

struct CounterFile {
    std::string path;
    SharedCounters *counters = nullptr;
};

// A zeroed file of SharedCounters, mapped here; the counter maps it too.
bool create_counter_file(CounterFile *file);
void remove_counter_file(CounterFile *file);
// LD_PRELOAD of the fault library and the given counter library, and the
// variable naming the file.
std::vector<std::string> counter_env(const CounterFile &file, const char *library);

// Waits until the program has shown `frames` frames; false if it ended or
// the deadline (of monotonic_ms, test_support.h) passed first.
bool wait_for_frames(const SharedCounters &counters, const RunningProgram &program,
                     int64_t frames, long long deadline);
