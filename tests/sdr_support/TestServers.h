// The tests' rtl_tcp server, which the SDR tests and benchmarks start and
// stop by its process id.
#pragma once

#include <sys/types.h>

#include <string>

#include "support_fixture/Processes.h"

namespace sdrtest {

using testing_support::Have;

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

}  // namespace sdrtest
