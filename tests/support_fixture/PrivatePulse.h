// A PulseAudio server of a test's own: a null sink whose monitor is the
// default input, on a socket in a folder of its own that any user may
// reach (no cookie asked), so a program started by the test (also as
// nobody) plays into it and records from it. Started and stopped by PID,
// as is every player it starts.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support_fixture/Fixture.h"

namespace testing_support {

struct PulseOptions {
    std::string sink = "tone";
    int rate = 48000;
    int channels = 0;  // 0: the server's own default
    // PULSE_SERVER set for this process while it runs, for what connects
    // through the default server.
    bool setServer = false;
};

class PrivatePulse {
public:
    explicit PrivatePulse(const PulseOptions& options = {});
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // Empty when it runs; otherwise the one line a test skips with.
    const std::string& Failure() const { return failure_; }
    // "unix:/tmp/.../native", for PULSE_SERVER.
    const std::string& Server() const { return server_; }
    // Plays a WAV file into the sink (pacat, low latency); its PID.
    pid_t Play(const std::string& wav);
    // Plays raw float32 at the sink's rate and channels (interleaved) from
    // `file` into the sink; its PID.
    pid_t PlayRaw(const std::string& file);
    // Waits until a stream plays into the sink; false after `seconds`.
    bool WaitPlaying(double seconds) const;
    // Stops a player it started; the rest stop with it.
    void Stop(pid_t player);

    // Listens to the sink's monitor (parec) from now until destroyed: when
    // the first sound above a quarter of full scale came, on the steady
    // clock, within a few tens of milliseconds.
    class Listener {
    public:
        explicit Listener(const PrivatePulse& pulse);
        ~Listener();
        Listener(const Listener&) = delete;
        Listener& operator=(const Listener&) = delete;
        // Seconds on std::chrono::steady_clock; a negative value before any.
        double FirstLoud() const { return firstLoud_.load(); }
        // Listen for the next sound from now on.
        void Again() { firstLoud_.store(-1); }

    private:
        pid_t pid_ = -1;
        int pipe_ = -1;
        std::atomic<double> firstLoud_{-1};
        std::thread reader_;
    };

private:
    pid_t Player(std::vector<std::string> args);

    PulseOptions options_;
    std::string folder_, server_, failure_;
    pid_t pid_ = -1;
    std::vector<pid_t> players_;
};

}  // namespace testing_support
