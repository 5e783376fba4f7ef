// One TCP connection to a server of the rigctl text protocol (rigctld, gqrx,
// SDR++): one command a line, its answer read before the next is sent (gqrx
// reads one line per arrival), every wait bounded. What waits unread when a
// command is sent is dropped, and an answer that does not fit its command
// fails the call, so one stray line cannot put every later answer out of step.
#pragma once

#include <string>
#include <vector>

#include "platform/net/Tcp.h"

namespace net {

struct Reply {
    bool answered = false;  // a complete answer came in time
    int rprt = 0;           // the "RPRT n" code; 0 for a get that gave values
    std::vector<std::string> lines;
    bool ok() const { return answered && rprt == 0; }
};

class RigctlConnection {
public:
    RigctlConnection() = default;
    ~RigctlConnection();
    RigctlConnection(const RigctlConnection&) = delete;
    RigctlConnection& operator=(const RigctlConnection&) = delete;

    bool Connect(const std::string& host, int port, double timeoutSeconds, std::string& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Drop what the server sent unasked; false (and closed) when it has gone.
    bool Drain();

    // A get: `lines` lines of values, or one "RPRT n" line on refusal.
    Reply Get(const std::string& command, int lines, double timeoutSeconds);
    // A set: one "RPRT n" line.
    Reply Set(const std::string& command, double timeoutSeconds);
    // The extended form ("+f"): the echo of the command ("get_freq:"), the
    // lines up to and including "RPRT n", at most `maxLines` of them; an
    // answer that starts with another echo fails. A refusal may come alone.
    Reply Extended(const std::string& command, double timeoutSeconds, int maxLines = 64);
    // "Hamlib Dummy": the maker and model of the rig a rigctld serves, from
    // its capability dump; empty when it gives none.
    std::string ServedRig(double timeoutSeconds);

    // Why the connection last failed.
    const std::string& Error() const { return error_; }

private:
    // Drain, then send the command line.
    bool Begin(const std::string& command, double deadline);
    bool Send(const std::string& line, double deadline);
    bool ReadLine(std::string& line, double deadline);
    // A lost answer would put every later one out of step: start afresh.
    Reply Broken(const std::string& why);

    int fd_ = -1;
    std::string buffer_;
    std::string error_;
};

}  // namespace net
