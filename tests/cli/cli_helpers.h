// What the command-line tests share: the expected console text and runs of
// pixgrid under SDL's dummy driver, with the fault library's trace.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "case_name.h"
#include "test_support.h"

constexpr int CLI_LIMIT_MS = 10000;  // a run that should end ends long before
const std::vector<std::string> CLI_DUMMY = {"SDL_VIDEODRIVER=dummy"};

std::string usage_text();         // with the path that the tests run as the program name
std::string command_keys_text();  // a newline and then the help lines
std::string fatal(const std::string &message);

// Ended through exit with this status and exactly this standard error,
// and never wrote to standard output.
void expect_ended(const ProgramResult &result, int status, const std::string &err);

// A run that should open the screen and draw: it is stopped once the first
// frame is on the screen (the trace shows the first SDL_UpdateRect).
struct FrameRun {
    bool drew = false;     // the first frame came, with the program still running
    ProgramResult result;  // how it ended when stopped (or by itself)
    std::string trace;     // the fault library's trace of SDL calls
};

// Runs pixgrid with the fault library's trace and these settings added to env.
FrameRun run_to_first_frame(const std::vector<std::string> &options,
                            const std::vector<std::string> &env,
                            const std::vector<std::string> &fault_settings);
// Runs pixgrid to its end with the fault library; *trace gets the trace.
ProgramResult run_traced(const std::vector<std::string> &options,
                         const std::vector<std::string> &env,
                         const std::vector<std::string> &fault_settings, std::string *trace);

// The trace line of a successful SDL_SetVideoMode call, e.g.
// "SDL_SetVideoMode 620 460 32 0x00000000".
std::string set_video_mode_line(int width, int height, unsigned flags);
constexpr unsigned CLI_FULLSCREEN_FLAGS = 0x80000001;  // SDL_FULLSCREEN | SDL_HWSURFACE
