// The servers the SDR tests and benchmarks start, each stopped by its
// process id: the tests' rtl_tcp server, and a private PulseAudio whose null
// sink's monitor carries IQ to SoapySDR's audio driver.
#pragma once

#include <sys/types.h>

#include <string>

namespace sdrtest {

bool Have(const std::string& program);

class RtlTcpServer {
public:
    // Serves the plan (IqSynth's text form); `port` 0 picks a free one.
    RtlTcpServer(const std::string& server, const std::string& planFile, const std::string& logFile,
                 int port = 0);
    ~RtlTcpServer();
    RtlTcpServer(const RtlTcpServer&) = delete;
    RtlTcpServer& operator=(const RtlTcpServer&) = delete;
    bool Running() const { return pid_ > 0 && port_ > 0; }
    int Port() const { return port_; }
    std::string Source() const { return "rtl_tcp:127.0.0.1:" + std::to_string(port_); }
    void Stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A PulseAudio of its own (its own runtime folder), with a stereo null sink
// "iq" at `rate` whose monitor is the default input. PULSE_SERVER is set
// for this process while it runs.
class PrivatePulse {
public:
    PrivatePulse(const std::string& folder, int rate);
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;
    // Why it could not start ("" when it runs).
    const std::string& Failure() const { return failure_; }
    // Plays raw float32 stereo from `file` into the sink (pacat), until Stop.
    bool Play(const std::string& file);

private:
    std::string folder_;
    int rate_;
    std::string failure_;
    pid_t pid_ = -1;
    pid_t player_ = -1;
};

}  // namespace sdrtest
