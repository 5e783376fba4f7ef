// A real rigctld with Hamlib's dummy rig on a free localhost port, for the
// tests of the rig links; stopped by its process id.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support_fixture/Processes.h"

namespace testing_support {

class Rigctld {
public:
    // The dummy rig with its STRENGTH fixed at -12 dB.
    Rigctld();
    ~Rigctld();
    Rigctld(const Rigctld&) = delete;
    Rigctld& operator=(const Rigctld&) = delete;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // What the rig holds, read back by Hamlib's own rigctl ("f", "m").
    std::string Ask(const std::string& command) const;
    // Stop it and start a fresh one on the same port (the rig as it starts).
    void Restart();

private:
    void Start();
    void Stop();

    int port_;
    pid_t pid_ = -1;
};

// What a rigctld answers, in its plain and extended forms, to the commands
// the rig links send: a rig "Test Fake" with carrier detect `dcd` (none when
// empty), a STRENGTH of `strength` dB and its squelch knob at 0.
std::string RigctldAnswer(const std::string& line, std::optional<int> dcd, double strength);

// A server of the text protocol for the dialects that cannot run here
// (gqrx, SDR++): one command a line, answered through `answer` (an empty
// answer is no answer at all).
class FakeRigctlServer {
public:
    using Answer = std::function<std::string(const std::string&)>;
    explicit FakeRigctlServer(Answer answer) : answer_(std::move(answer)) {
        listen_ = BindLoopback(port_);
        listen(listen_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeRigctlServer() {
        stop_ = true;
        DropClient();  // a client still connected would hold the thread
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        thread_.join();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // How many commands came that start with `prefix`.
    std::size_t Count(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& c : commands_) n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Hang up on the client, as a server that restarts does.
    void DropClient() {
        const int c = client_.load();
        if (c >= 0) shutdown(c, SHUT_RDWR);
    }
    std::atomic<bool> silent{false};

private:
    void Serve() {
        while (!stop_) {
            int c = accept(listen_, nullptr, nullptr);
            if (c < 0) return;
            client_ = c;
            std::string buffer;
            char chunk[256];
            ssize_t n;
            while (!stop_ && (n = recv(c, chunk, sizeof chunk, 0)) > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                std::size_t end;
                while ((end = buffer.find('\n')) != std::string::npos) {
                    std::string line = buffer.substr(0, end);
                    buffer.erase(0, end + 1);
                    {
                        std::lock_guard lock(mutex_);
                        commands_.push_back(line);
                    }
                    if (silent) continue;
                    std::string reply = answer_(line);
                    if (!reply.empty()) send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
            client_ = -1;
            close(c);
        }
    }
    Answer answer_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> client_{-1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> commands_;
};

}  // namespace testing_support
