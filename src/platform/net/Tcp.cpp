/*
 * Resolves a host and tries its addresses in turn until one accepts, measuring every wait against
 * a single deadline. Each attempt starts a non-blocking connect and polls for its outcome, with
 * PollMs turning the time left into the wait. The caller owns the descriptor it gets back; those
 * of failed attempts are closed here.
 */
#include "platform/net/Tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace net {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int PollMs(double deadline) {
    const double left = deadline - NowSeconds();
    if (left <= 0) return 0;
    // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and make a caller's
    // poll loop spin until the deadline.
    return static_cast<int>(std::ceil(left * 1000.0));
}

int ConnectTcp(const std::string& host, int port, double timeoutSeconds, std::string& error) {
    const double deadline = NowSeconds() + timeoutSeconds;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = host + ": " + gai_strerror(rc);
        return -1;
    }
    int result = -1;
    error = "cannot connect";
    for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int connected = connect(fd, a->ai_addr, a->ai_addrlen);
        if (connected != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // Stands as the reason when the poll runs out. Once the socket is writable, SO_ERROR
            // replaces it: 0 for connected, otherwise why the attempt failed.
            int soError = ETIMEDOUT;
            socklen_t len = sizeof soError;
            if (poll(&p, 1, PollMs(deadline)) > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            connected = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (connected == 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            result = fd;
        } else {
            error = std::strerror(errno);
            close(fd);
        }
    }
    freeaddrinfo(found);
    return result;
}

}  // namespace net
