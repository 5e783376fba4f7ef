// A real mosquitto broker on a free localhost port, for the tests of
// publishing and collecting; stopped (and started again) by its process id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class Mosquitto {
public:
    // `user`/`password`: a broker that takes only that login; else anyone.
    explicit Mosquitto(const std::filesystem::path& dir, const std::string& user = "",
                       const std::string& password = "");
    // A TLS listener with a certificate for localhost from a CA of its own (CaFile()).
    struct Tls {};
    Mosquitto(const std::filesystem::path& dir, Tls);
    std::filesystem::path CaFile() const { return dir_ / "ca.pem"; }
    ~Mosquitto();
    Mosquitto(const Mosquitto&) = delete;
    Mosquitto& operator=(const Mosquitto&) = delete;

    // Empty when it runs; else why not (for a skip).
    const std::string& Problem() const { return problem_; }
    int Port() const { return port_; }
    std::string Url(const std::string& topic, const std::string& login = "") const;
    void Stop();
    bool Start();

private:
    void Configure(const std::string& user, const std::string& password, bool tls);
    std::filesystem::path dir_;
    std::string problem_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A mosquitto_sub on `filter` writing "topic payload" lines to `out`, with a
// session the broker keeps across its restarts; subscribed when made.
class Subscription {
public:
    Subscription(const Mosquitto& broker, const std::string& filter, const std::filesystem::path& out);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    bool Ready() const { return ready_; }
    std::vector<std::string> Lines() const;
    // Waits up to `seconds` until `count` lines match `pred` text; the lines then.
    std::vector<std::string> WaitFor(std::size_t count, const std::string& containing, double seconds) const;

private:
    std::filesystem::path out_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// mosquitto_pub of one message; true when it went out.
bool PublishOne(const Mosquitto& broker, const std::string& topic, const std::string& payload,
                bool retain = false);
// The retained message of `topic` (empty when none came within `seconds`).
std::string Retained(const Mosquitto& broker, const std::string& topic, double seconds = 3);

}  // namespace testing_support
