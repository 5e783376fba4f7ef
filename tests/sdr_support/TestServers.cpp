/*
 * Starts the test server as a child process and takes its port from the first line it prints, so
 * the object is running when both a process id and a port are known.
 */
#include "sdr_support/TestServers.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace sdrtest {

RtlTcpServer::RtlTcpServer(const std::string& server, const std::string& planFile, const std::string& logFile,
                           int port) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    pid_ =
        testing_support::Spawn({server, "--plan", planFile, "--log", logFile, "--port", std::to_string(port)},
                               testing_support::SpawnOptions().OutTo(pipeFds[1]).Err("/dev/null"));
    // With this copy left open, a child that exits early would not show as end of file.
    close(pipeFds[1]);
    std::string line;
    pollfd p{pipeFds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&p, 1, 5000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFds[0]);
    // "port 4711" gives 4711; other text leaves port_ at 0.
    if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
}

RtlTcpServer::~RtlTcpServer() { Stop(); }

void RtlTcpServer::Stop() { testing_support::StopPid(pid_, 2); }

}  // namespace sdrtest
