/*
 * Builds the console text that the command-line tests compare against, and runs pixgrid with the
 * fault library tracing its SDL calls to a scratch file. Both runners get their environment from
 * traced_env, read the trace back after the program has ended and then remove the file.
 * run_to_first_frame polls that file while the program runs and stops it, whereas run_traced lets
 * it run to its end or the time limit.
 */
#include "cli_helpers.h"

#include <cstdio>
#include <unistd.h>

#include "program_texts.h"

namespace {

constexpr int CLI_POLL_US = 2000;

std::vector<std::string> traced_env(const std::vector<std::string> &env,
                                    const std::vector<std::string> &fault_settings,
                                    const std::string &trace_path)
{
    // The trace path is one more fault setting, so it has to join the others before fault_env
    // turns them into environment entries.
    std::vector<std::string> settings = fault_settings;
    settings.push_back(fault_trace_setting(trace_path));
    std::vector<std::string> result = env;
    std::vector<std::string> fault = fault_env(settings);
    result.insert(result.end(), fault.begin(), fault.end());
    return result;
}

}  // namespace


std::string usage_text()
{
    return std::string("pixgrid ") + PIXGRID_VERSION +
           ", Copyright (C) 2026 the pixgrid developers\n" + PIXGRID_HOME_PAGE + "\n" +
           "usage:  " + pixgrid_path() + " [options]\n" +
           "options:\n"
           "    --help         show usage and command keys\n"
           "    --window       display in a window rather than full screen\n"
           "    -x <count>     use a video mode with the specified horizontal resolution\n"
           "    -y <count>     use a video mode with the specified vertical resolution\n"
           "    --list-modes   list available video modes (including resolution)\n";
}

std::string command_keys_text()
{
    std::string text = "\n";
    for (const char *const *line = SUPPORT_HELP_LINES; *line; line++)
        text += std::string(*line) + "\n";
    return text;
}

std::string fatal(const std::string &message)
{
    return "fatal error: " + message;
}

void expect_ended(const ProgramResult &result, int status, const std::string &err)
{
    // A failed ASSERT returns from this function only: the status and texts are then not compared,
    // but the calling test carries on.
    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.exit_status, status) << describe(result);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, "") << "nothing belongs on standard output";
}

FrameRun run_to_first_frame(const std::vector<std::string> &options,
                            const std::vector<std::string> &env,
                            const std::vector<std::string> &fault_settings)
{
    FrameRun run;
    std::string path = scratch_path("cli-trace");
    RunningProgram program;
    if (!start_program(&program, pixgrid_argv(options), traced_env(env, fault_settings, path)))
        return run;
    // Only the sleeps are counted, not the time spent reading the trace: 10000 ms at 2000 us a
    // turn gives at most 5000 polls, and the real wait is somewhat longer.
    for (int waited_us = 0; waited_us < CLI_LIMIT_MS * 1000; waited_us += CLI_POLL_US) {
        bool running = program_running(program);  // before the trace: a late exit is no frame
        run.trace = read_text_file(path);
        if (running && run.trace.find("SDL_UpdateRect") != std::string::npos) {
            run.drew = true;
            break;
        }
        if (!running)
            break;
        usleep(CLI_POLL_US);
    }
    run.result = kill_program(&program);
    // Read again now that the program has ended, since it may have traced more calls after the
    // poll that saw the first frame.
    run.trace = read_text_file(path);
    unlink(path.c_str());
    return run;
}

ProgramResult run_traced(const std::vector<std::string> &options,
                         const std::vector<std::string> &env,
                         const std::vector<std::string> &fault_settings, std::string *trace)
{
    std::string path = scratch_path("cli-trace");
    ProgramResult result =
        run_program(pixgrid_argv(options), traced_env(env, fault_settings, path), CLI_LIMIT_MS);
    *trace = read_text_file(path);
    unlink(path.c_str());
    return result;
}

std::string set_video_mode_line(int width, int height, unsigned flags)
{
    char line[128];
    // Flags are padded to eight hex digits to match the trace: 0 becomes 0x00000000.
    snprintf(line, sizeof line, "SDL_SetVideoMode %d %d 32 0x%08x", width, height, flags);
    return line;
}
