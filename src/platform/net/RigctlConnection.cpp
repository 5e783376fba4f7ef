/*
 * Carries one rigctl command at a time over a TCP socket and matches it with its answer. Get, Set
 * and Extended each turn their timeout into one deadline, let Begin discard stale input and send,
 * then take lines from buffer_ through ReadLine. The protocol numbers nothing, so an answer that
 * is late, cut short or of the wrong shape leaves the stream in doubt; Broken then closes the
 * socket, and the caller must connect again before the next command.
 */
#include "platform/net/RigctlConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace net {

namespace {

// Answers are a few short lines; a server that streams more is not one.
constexpr std::size_t kMaxLine = 4096;

// Matches only at the start of the line and needs a number after it: "RPRT -11" gives -11, while
// "RPRT x" is an ordinary line and leaves `code` untouched.
bool IsRprt(const std::string& line, int& code) {
    if (line.rfind("RPRT ", 0) != 0) return false;
    char* end = nullptr;
    long value = std::strtol(line.c_str() + 5, &end, 10);
    if (end == line.c_str() + 5) return false;
    code = static_cast<int>(value);
    return true;
}

// The name rigctld echoes in front of an extended answer ("+l SQL" answers
// "get_level: SQL"); empty for a command it does not say.
std::string EchoName(const std::string& command) {
    // Worked through: "+\dump_caps" loses its plus, then its backslash, and gives "dump_caps"; "+M
    // ?" is cut at the space to "M" and gives "set_mode". An empty result makes Extended skip its
    // echo check.
    const std::string c = command.substr(command.rfind('+', 0) == 0 ? 1 : 0);
    const std::string word = c.substr(0, c.find(' '));
    if (word.size() > 1 && word[0] == '\\') return word.substr(1);
    struct Short {
        char letter;
        const char* name;
    };
    static constexpr Short kShort[] = {{'f', "get_freq"}, {'F', "set_freq"},  {'m', "get_mode"},
                                       {'M', "set_mode"}, {'l', "get_level"}, {'L', "set_level"}};
    if (word.size() != 1) return {};
    for (const auto& s : kShort)
        if (word[0] == s.letter) return s.name;
    return {};
}

}  // namespace

RigctlConnection::~RigctlConnection() { Close(); }

// Can be called again on a closed connection. The buffer goes with the socket, so half a line from
// the old stream is never joined to the first answer of a new one.
void RigctlConnection::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
}

bool RigctlConnection::Connect(const std::string& host, int port, double timeoutSeconds, std::string& error) {
    Close();
    fd_ = ConnectTcp(host, port, timeoutSeconds, error);
    if (fd_ < 0) return false;
    error.clear();
    error_.clear();
    return true;
}

// send may take only part of the data, so `done` marks where the next call goes on. MSG_NOSIGNAL
// turns a vanished peer into an error return; without it SIGPIPE could end the program.
bool RigctlConnection::Send(const std::string& line, double deadline) {
    std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, PollMs(deadline)) <= 0) {
                error_ = "the receiver takes no commands";
                return false;
            }
            continue;
        }
        error_ = std::strerror(errno);
        return false;
    }
    return true;
}

// Bytes after the newline stay in buffer_ for the next call, so one recv that brings several lines
// serves several calls. The buffer is searched before the socket is polled, otherwise a line
// already received would be waited for until the deadline.
bool RigctlConnection::ReadLine(std::string& line, double deadline) {
    for (;;) {
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        // Reached only when no newline is buffered, so it bounds an unfinished line and not the
        // total of a long answer.
        if (buffer_.size() > kMaxLine) {
            error_ = "answer too long";
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, PollMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            error_ = "no answer";
            return false;
        }
        char chunk[1024];
        ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            error_ = n == 0 ? "connection closed" : std::strerror(errno);
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Throws away whatever arrived since the last exchange, without waiting. It also finds out that
// the server has gone: end of stream closes the socket and returns false, which lets NetLink::Call
// connect anew before its job runs.
bool RigctlConnection::Drain() {
    if (fd_ < 0) return false;
    buffer_.clear();
    for (;;) {
        // Looked at first: a read of an empty socket slows rigctld's other clients.
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return true;
        char chunk[1024];
        const ssize_t n = ready > 0 ? recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) : -1;
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        error_ = n == 0 ? "connection closed" : std::strerror(errno);
        Close();
        return false;
    }
}

bool RigctlConnection::Begin(const std::string& command, double deadline) {
    if (fd_ < 0) {
        error_ = "not connected";
        return false;
    }
    return Drain() && Send(command, deadline);
}

// An empty `why` keeps the error_ set by the step that failed, such as "no answer" from ReadLine.
Reply RigctlConnection::Broken(const std::string& why) {
    if (!why.empty()) error_ = why;
    Close();
    return Reply{};
}

// For plain answers that have no end mark: the caller must know how many lines to expect. Asking
// for too many runs into the deadline and closes the connection; lines beyond `lines` are left for
// the next Begin to drain.
Reply RigctlConnection::Get(const std::string& command, int lines, double timeoutSeconds) {
    const double deadline = NowSeconds() + timeoutSeconds;
    if (!Begin(command, deadline)) return Broken("");
    Reply reply;
    std::string line;
    if (!ReadLine(line, deadline)) return Broken("");
    int code = 0;
    if (IsRprt(line, code)) {
        reply.answered = true;
        // "RPRT 0" would otherwise pass as success with no lines, and NetLink's probes read the
        // first line of a successful reply.
        reply.rprt = code == 0 ? 1 : code;  // a get that answers only RPRT gave nothing
        return reply;
    }
    reply.lines.push_back(line);
    while (static_cast<int>(reply.lines.size()) < lines) {
        if (!ReadLine(line, deadline)) return Broken("");
        reply.lines.push_back(line);
    }
    reply.answered = true;
    return reply;
}

Reply RigctlConnection::Set(const std::string& command, double timeoutSeconds) {
    const double deadline = NowSeconds() + timeoutSeconds;
    if (!Begin(command, deadline)) return Broken("");
    std::string line;
    if (!ReadLine(line, deadline)) return Broken("");
    Reply reply;
    int code = 0;
    // A set is answered by a single RPRT line, so anything else means that the stream is out of
    // step. The quoted text is cut to 40 characters to keep the message short.
    if (!IsRprt(line, code)) return Broken("unexpected answer '" + line.substr(0, 40) + "'");
    reply.answered = true;
    reply.rprt = code;
    return reply;
}

// Reads up to the closing RPRT line, so the number of lines need not be known. The echo stays in
// the reply as its first line: "+l SQL" answered by "get_level: SQL", a value and "RPRT 0" gives
// two lines, which is why NetLink's ExtendedValue wants at least two. The RPRT line counts towards
// maxLines too.
Reply RigctlConnection::Extended(const std::string& command, double timeoutSeconds, int maxLines) {
    const double deadline = NowSeconds() + timeoutSeconds;
    if (!Begin(command, deadline)) return Broken("");
    const std::string echo = EchoName(command);
    Reply reply;
    std::string line;
    for (int count = 0; count < maxLines; ++count) {
        if (!ReadLine(line, deadline)) return Broken("");
        int code = 0;
        if (IsRprt(line, code)) {
            reply.answered = true;
            // A bare "RPRT 0" as first line is taken for the late answer to some earlier command,
            // while a bare "RPRT -1" is accepted as this command's refusal.
            reply.rprt = code;
            // Only a refusal may come without the echo.
            if (count == 0 && code == 0 && !echo.empty()) return Broken("answer without its command");
            return reply;
        }
        if (count == 0 && !echo.empty() && line.rfind(echo + ":", 0) != 0)
            return Broken("answer to another command: '" + line.substr(0, 40) + "'");
        reply.lines.push_back(line);
    }
    return Broken("answer too long");
}

std::string RigctlConnection::ServedRig(double timeoutSeconds) {
    // The capability dump is long, hence the higher line limit; the timeout covers the whole dump,
    // not each line.
    const Reply r = Extended("+\\dump_caps", timeoutSeconds, 2000);
    if (!r.ok()) return {};
    std::string maker, model;
    auto value = [](const std::string& line, const char* key) -> std::optional<std::string> {
        if (line.rfind(key, 0) != 0) return std::nullopt;
        const auto start = line.find_first_not_of(" \t", std::strlen(key));
        // A key with nothing after it gives an empty string, not nullopt, so a blank maker is
        // handled below like a missing one.
        return start == std::string::npos ? std::string() : line.substr(start);
    };
    for (const auto& line : r.lines) {
        if (auto v = value(line, "Mfg name:")) maker = *v;
        if (auto v = value(line, "Model name:")) model = *v;
    }
    // The maker alone does not name a rig. "Hamlib" and "Dummy" join to "Hamlib Dummy"; without a
    // maker the model stands by itself.
    if (model.empty()) return {};
    return maker.empty() ? model : maker + " " + model;
}

}  // namespace net
