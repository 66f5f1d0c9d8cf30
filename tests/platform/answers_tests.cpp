// Whether a server answers, in-process: the addresses read from DISPLAY and
// from D-Bus addresses, the answers of real sockets that stay silent, close
// at once or belong to a real X server, each within its deadline; and the
// status a quit event gets from its connection's answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "answers.h"
#include "case_name.h"
#include "hostile_socket.h"
#include "ending.h"
#include "test_support.h"

namespace {

// ---- addresses ----

struct DisplayCase {
    const char *name;
    const char *display;
    const char *path;  // null: not a local display
};

class XDisplaySockets : public testing::TestWithParam<DisplayCase> {};

TEST_P(XDisplaySockets, LocalNamesOnly)
{
    const DisplayCase &c = GetParam();
    SocketAddress abstract = {};
    SocketAddress file = {};
    bool local = x_display_sockets(c.display, &abstract, &file);
    ASSERT_EQ(local, c.path != nullptr);
    if (!local)
        return;
    EXPECT_TRUE(abstract.abstract);
    EXPECT_FALSE(file.abstract);
    EXPECT_STREQ(abstract.path, c.path);
    EXPECT_STREQ(file.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XDisplaySockets,
    testing::Values(DisplayCase{"Plain", ":0", "/tmp/.X11-unix/X0"},
                    DisplayCase{"WithScreen", ":12.1", "/tmp/.X11-unix/X12"},
                    DisplayCase{"UnixHost", "unix:3", "/tmp/.X11-unix/X3"},
                    DisplayCase{"RemoteHost", "example.org:0", nullptr},
                    DisplayCase{"Localhost", "localhost:10.0", nullptr},
                    DisplayCase{"NoNumber", ":", nullptr},
                    DisplayCase{"Junk", ":0x", nullptr},
                    DisplayCase{"NoColon", "0", nullptr},
                    DisplayCase{"Empty", "", nullptr},
                    DisplayCase{"Null", nullptr, nullptr}),
    case_name<DisplayCase>);

struct TcpCase {
    const char *name;
    const char *display;
    const char *host;  // null: not a TCP display
    int port;
};

class XDisplayTcp : public testing::TestWithParam<TcpCase> {};

TEST_P(XDisplayTcp, HostAndPortAsXlibReadsThem)
{
    const TcpCase &c = GetParam();
    char host[ANSWER_HOST_SIZE] = "";
    int port = 0;
    bool tcp = x_display_tcp(c.display, host, sizeof host, &port);
    ASSERT_EQ(tcp, c.host != nullptr);
    if (!tcp)
        return;
    EXPECT_STREQ(host, c.host);
    EXPECT_EQ(port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XDisplayTcp,
    testing::Values(TcpCase{"Address", "127.0.0.1:57", "127.0.0.1", 6057},
                    TcpCase{"NameWithScreen", "localhost:10.0", "localhost", 6010},
                    TcpCase{"Protocol", "tcp/example.org:0", "example.org", 6000},
                    TcpCase{"Inet6", "inet6/[::1]:2", "::1", 6002},
                    TcpCase{"Bracketed", "[::1]:3", "::1", 6003},
                    TcpCase{"LargestPort", "h:59535", "h", 65535},
                    TcpCase{"BeyondThePorts", "h:59536", nullptr, 0},
                    TcpCase{"Local", ":0", nullptr, 0},
                    TcpCase{"UnixHost", "unix:3", nullptr, 0},
                    TcpCase{"UnixProtocol", "unix/host:3", nullptr, 0},
                    TcpCase{"DecnetDoubleColon", "node::0", nullptr, 0},
                    TcpCase{"NoNumber", "host:", nullptr, 0},
                    TcpCase{"Junk", "host:0x", nullptr, 0},
                    TcpCase{"Null", nullptr, nullptr, 0}),
    case_name<TcpCase>);

struct BusCase {
    const char *name;
    const char *address;
    bool abstract;
    const char *path;  // null: not a local socket
};

class DbusSocket : public testing::TestWithParam<BusCase> {};

TEST_P(DbusSocket, FirstEntryIfLocal)
{
    const BusCase &c = GetParam();
    SocketAddress socket = {};
    bool local = dbus_socket(c.address, &socket);
    ASSERT_EQ(local, c.path != nullptr);
    if (!local)
        return;
    EXPECT_EQ(socket.abstract, c.abstract);
    EXPECT_STREQ(socket.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbusSocket,
    testing::Values(BusCase{"Path", "unix:path=/run/user/1000/bus", false, "/run/user/1000/bus"},
                    BusCase{"AbstractWithGuid", "unix:abstract=/tmp/dbus-x,guid=0123", true,
                            "/tmp/dbus-x"},
                    BusCase{"GuidFirst", "unix:guid=0123,path=/b", false, "/b"},
                    BusCase{"Escaped", "unix:path=/tmp/a%20b", false, "/tmp/a b"},
                    BusCase{"OnlyTheFirstEntry", "unix:path=/a;unix:path=/b", false, "/a"},
                    BusCase{"Tcp", "tcp:host=localhost,port=1234", false, nullptr},
                    BusCase{"NoPath", "unix:tmpdir=/tmp", false, nullptr},
                    BusCase{"BadEscape", "unix:path=/a%zz", false, nullptr},
                    BusCase{"Null", nullptr, false, nullptr}),
    case_name<BusCase>);

// ---- real sockets ----

constexpr int ASK_LIMIT_MS = 300;
// The deadline is pixgrid's: a silent socket takes it, a live one far less.
constexpr int ASK_SLACK_MS = 2000;

std::string bus_address(const std::string &name)
{
    return "unix:abstract=" + name;
}

constexpr int KIND_SILENT = 0;
constexpr int KIND_CLOSING = 1;
constexpr int KIND_ABSENT = 2;

struct SocketCase {
    const char *name;
    int kind;
    int answer;
};

class SocketAnswer : public testing::TestWithParam<SocketCase> {
protected:
    void TearDown() override { close_hostile(&listener); }
    HostileSocket listener;  // in the abstract namespace at a name of this process's own
};

// The bus's question on a socket that plays each part; the X server's
// question is the same on its own sockets (below, with a real server).
TEST_P(SocketAnswer, WithinTheDeadline)
{
    const SocketCase &c = GetParam();
    std::string name = "pixgrid-answers-" + std::to_string(getpid()) + "-" + c.name;
    if (c.kind != KIND_ABSENT) {
        ASSERT_TRUE(listen_on(&listener, name, true));
        if (c.kind == KIND_CLOSING)
            close_each_connection(&listener);
    }
    long long started = monotonic_ms();
    EXPECT_EQ(bus_answer(bus_address(name).c_str(), ASK_LIMIT_MS), c.answer);
    long long took = monotonic_ms() - started;
    EXPECT_LT(took, ASK_LIMIT_MS + ASK_SLACK_MS);
    if (c.answer == ANSWER_SILENT) {
        EXPECT_GE(took, ASK_LIMIT_MS) << "gave up before the deadline";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketAnswer,
                         testing::Values(SocketCase{"Silent", KIND_SILENT, ANSWER_SILENT},
                                         SocketCase{"Closing", KIND_CLOSING, ANSWER_CLOSED},
                                         SocketCase{"Absent", KIND_ABSENT, ANSWER_CLOSED}),
                         case_name<SocketCase>);

// A real X server answers the connection set-up, running or not asked for
// authorisation; stopped, it is silent.
TEST(XServerAnswer, RunningAnswersStoppedIsSilent)
{
    XvfbServer server;
    ASSERT_TRUE(start_xvfb(&server, 320, 240));
    int running = x_server_answer(server.display.c_str(), ASK_LIMIT_MS + ASK_SLACK_MS);
    kill(server.pid, SIGSTOP);
    int stopped = x_server_answer(server.display.c_str(), ASK_LIMIT_MS);
    kill(server.pid, SIGCONT);
    stop_xvfb(&server);
    EXPECT_EQ(running, ANSWER_YES);
    EXPECT_EQ(stopped, ANSWER_SILENT);
    // No display name at all: left to Xlib.
    EXPECT_EQ(x_server_answer("junk", ASK_LIMIT_MS), ANSWER_YES);
}

// Over TCP the same question, and the cause of a refusal as errno gives it.
TEST_P(SocketAnswer, OverTcpWithinTheDeadline)
{
    const SocketCase &c = GetParam();
    int port = c.kind == KIND_ABSENT ? refused_tcp_port() : -1;
    if (c.kind != KIND_ABSENT) {
        ASSERT_TRUE(listen_on_tcp(&listener, &port));
        if (c.kind == KIND_CLOSING)
            close_each_connection(&listener);
    }
    ASSERT_GT(port, 6000);
    std::string display = "127.0.0.1:" + std::to_string(port - 6000);
    long long started = monotonic_ms();
    int error = -2;
    EXPECT_EQ(x_server_answer(display.c_str(), ASK_LIMIT_MS, &error), c.answer);
    long long took = monotonic_ms() - started;
    EXPECT_LT(took, ASK_LIMIT_MS + ASK_SLACK_MS);
    if (c.answer == ANSWER_SILENT) {
        EXPECT_GE(took, ASK_LIMIT_MS) << "gave up before the deadline";
    } else {
        EXPECT_EQ(error, c.kind == KIND_ABSENT ? ECONNREFUSED : 0);
    }
}

// ---- the quit event ----

struct VerdictCase {
    const char *name;
    int answer;
    int status;
    const char *message;
};

class QuitVerdictRule : public testing::TestWithParam<VerdictCase> {};

// A close request or a signal comes from a compositor that answers: 0. A
// connection that broke, or a compositor that no longer answers: 2.
TEST_P(QuitVerdictRule, FromTheConnectionsAnswer)
{
    const VerdictCase &c = GetParam();
    QuitVerdict verdict = quit_verdict(c.answer);
    EXPECT_EQ(verdict.status, c.status);
    if (c.message) {
        EXPECT_STREQ(verdict.message, c.message);
    } else {
        EXPECT_EQ(verdict.message, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitVerdictRule,
    testing::Values(
        VerdictCase{"Answers", ANSWER_YES, 0, nullptr},
        VerdictCase{"Broken", ANSWER_CLOSED, 2, "lost the connection to the Wayland compositor\n"},
        VerdictCase{"Silent", ANSWER_SILENT, 2, "the Wayland compositor did not answer\n"}),
    case_name<VerdictCase>);

}  // namespace
