// The X server going away under the real program: closed, killed, or
// stopped so that it never answers (the compositor's loss:
// tests/desktops/weston_tests.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <unistd.h>

#include "case_name.h"
#include "test_support.h"

namespace {

constexpr int LOSS_SCREEN_WIDTH = 640;
constexpr int LOSS_SCREEN_HEIGHT = 480;
constexpr int LOSS_LIMIT_MS = 8000;  // pixgrid gives a silent server 3 s at most
constexpr double LOSS_CPU_LIMIT_S = 1.0;
constexpr int LOSS_POLL_US = 20000;

struct LossCase {
    const char *name;
    // What happens to the server: SIGTERM closes its connections, SIGKILL
    // drops them, SIGSTOP leaves them open with no one to answer; then
    // pixgrid is asked to end.
    int signal;
    const char *message;  // the whole of standard error; null: any, not empty
};

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServerLoss : public testing::TestWithParam<LossCase> {
protected:
    void TearDown() override { end_session(&session, 0); }
    WindowSession session;
};

TEST_P(ServerLoss, ProgramEndsWithAMessageAndDoesNotSpin)
{
    ASSERT_TRUE(begin_session(&session, LOSS_SCREEN_WIDTH, LOSS_SCREEN_HEIGHT, {"--window"}, {}))
        << describe(end_session(&session, 0));
    // Our own connection dies with the server too, and Xlib ends a client
    // whose connection breaks: close it first.
    close_display(session.display);
    session.display = nullptr;
    pid_t pid = session.program.pid;
    long long cpu_before = process_cpu_ticks(pid);
    bool stopped = GetParam().signal == SIGSTOP;
    if (stopped) {
        ASSERT_EQ(kill(session.server.pid, SIGSTOP), 0);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
    } else {
        ASSERT_TRUE(signal_child(session.server.pid, GetParam().signal)) << "the server lives on";
        remove_x_server_files(session.server);
        session.server.pid = -1;
    }
    long long lost = monotonic_ms();
    long long cpu_last = cpu_before;
    while (program_running(session.program) && monotonic_ms() - lost < LOSS_LIMIT_MS) {
        cpu_last = std::max(cpu_last, process_cpu_ticks(pid));
        usleep(LOSS_POLL_US);
    }
    if (stopped)
        kill(session.server.pid, SIGCONT);  // so that its stop is an ordinary one
    ProgramResult result = end_session(&session, 0);
    double cpu_seconds =
        static_cast<double>(cpu_last - cpu_before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    EXPECT_FALSE(result.timed_out) << "still running " << LOSS_LIMIT_MS
                                   << " ms after the server went away, having used "
                                   << cpu_seconds << " s of CPU time; " << describe(result);
    EXPECT_LT(cpu_seconds, LOSS_CPU_LIMIT_S) << "spun after the server went away";
    EXPECT_NE(result.err, "") << "ended without a word: " << describe(result);
    EXPECT_TRUE(result.exited && result.exit_status == 2) << describe(result);
    if (GetParam().message) {
        EXPECT_EQ(result.err, GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerLoss,
                         testing::Values(LossCase{"Terminated", SIGTERM, nullptr},
                                         LossCase{"Killed", SIGKILL, nullptr},
                                         // pixgrid's SDL_Quit would wait for ever.
                                         LossCase{"StoppedThenTerminated", SIGSTOP,
                                                  "fatal error: the X server did not answer\n"}),
                         case_name<LossCase>);

}  // namespace
