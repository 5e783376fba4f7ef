// System calls that are broken off or do half their work: a signal landing
// in a wait (EINTR), a send that takes part of a line (a full socket). The
// retry loops around them are what these tests hold to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/net/RigctlConnection.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixShell.h"
#include "support_fixture/Rigctld.h"

namespace {

std::atomic<int> delivered{0};

void Count(int) { ++delivered; }

// SIGUSR1 at the thread that makes it, every 2 ms until it goes, with a
// handler that does not restart system calls: each one lands as EINTR in
// whatever that thread waits in.
class Interrupter {
public:
    Interrupter() : target_(pthread_self()) {
        struct sigaction count {};
        count.sa_handler = Count;
        sigemptyset(&count.sa_mask);
        count.sa_flags = 0;
        sigaction(SIGUSR1, &count, &old_);
        delivered = 0;
        thread_ = std::thread([this] {
            while (!stop_) {
                pthread_kill(target_, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Interrupter() {
        stop_ = true;
        thread_.join();
        sigaction(SIGUSR1, &old_, nullptr);
    }

private:
    pthread_t target_;
    struct sigaction old_ {};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Interrupted, ASleepLastsItsWholeTime) {
    posix::PosixClock clock;
    const double start = clock.Monotonic();
    {
        Interrupter signals;
        clock.Sleep(0.2);
    }
    EXPECT_GE(clock.Monotonic() - start, 0.2);
    EXPECT_GT(delivered.load(), 10);
}

TEST(Interrupted, TheShellWaitsForTheCommandsEnd) {
    posix::PosixShell shell;
    int status = 0;
    {
        Interrupter signals;
        status = shell.Run("sleep 0.2; exit 7");
    }
    EXPECT_EQ(status, 7);
    EXPECT_GT(delivered.load(), 10);
}

// An answer that comes late, while signals keep breaking the wait for it.
TEST(Interrupted, TheRigctlClientWaitsOutALateAnswer) {
    testing_support::FakeRigctlServer server([](const std::string& line) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return testing_support::RigctldAnswer(line, 0, -40);
    });
    net::RigctlConnection c;
    std::string error;
    const std::string address = server.Address();
    ASSERT_TRUE(c.Connect("127.0.0.1", std::stoi(address.substr(address.rfind(':') + 1)), 1.0, error))
        << error;
    net::Reply reply;
    {
        Interrupter signals;
        reply = c.Get("f", 1, 2.0);
    }
    ASSERT_TRUE(reply.ok()) << c.Error();
    EXPECT_EQ(reply.lines.front(), "145500000");
    EXPECT_GT(delivered.load(), 10);
}

// A command longer than the socket's buffers, to a server that starts
// reading late: the send is taken in parts, with waits between them, and the
// line arrives whole.
TEST(ShortSends, ALongCommandArrivesWhole) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    listen(listener, 1);
    std::string received;
    std::thread server([&] {
        const int c = accept(listener, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char chunk[1 << 16];
        ssize_t n;
        while (received.find('\n') == std::string::npos && (n = recv(c, chunk, sizeof chunk, 0)) > 0)
            received.append(chunk, static_cast<std::size_t>(n));
        send(c, "RPRT 0\n", 7, MSG_NOSIGNAL);
        close(c);
    });
    std::string line = "F ";
    for (int i = 0; line.size() < (16u << 20); ++i) line += std::to_string(i % 10);
    net::RigctlConnection c;
    std::string error;
    ASSERT_TRUE(c.Connect("127.0.0.1", ntohs(a.sin_port), 1.0, error)) << error;
    const net::Reply reply = c.Set(line, 5.0);
    server.join();
    close(listener);
    EXPECT_TRUE(reply.ok()) << c.Error();
    EXPECT_EQ(received.size(), line.size() + 1);
    EXPECT_TRUE(received == line + "\n");
}

}  // namespace
