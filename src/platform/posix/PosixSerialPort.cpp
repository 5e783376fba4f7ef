#include "platform/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace posix {

namespace {

// A 6-byte block takes about 14 ms on the line; a device that takes this long
// to accept one is stuck, and the program must not hang on it.
constexpr int kWriteStallMs = 2000;

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool ConfigureLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS | HUPCL);
    // HUPCL stays off so the reopen of each level reading does not pulse DTR
    // and RTS, which may power the level interface.
    tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B4800) != 0 || cfsetospeed(&tio, B4800) != 0) return false;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    // tcsetattr succeeds when any part of the request took: read it back.
    termios got{};
    if (tcgetattr(fd, &got) != 0) return false;
    const tcflag_t line = CSIZE | CSTOPB | PARENB | CRTSCTS;
    if ((got.c_cflag & line) != (tio.c_cflag & line) || cfgetospeed(&got) != B4800 ||
        cfgetispeed(&got) != B4800) {
        errno = EINVAL;
        return false;
    }
    return true;
}

}  // namespace

std::uint8_t ModemStatusByte(int bits) {
    std::uint8_t status = 0;
    if (bits & TIOCM_RNG) status |= 0x40;
    if (bits & TIOCM_CAR) status |= 0x80;
    if (bits & TIOCM_DSR) status |= 0x20;
    if (bits & TIOCM_CTS) status |= 0x10;
    return status;
}

PosixSerialPort::PosixSerialPort(std::string devicePath) : path_(std::move(devicePath)) {}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::Fail(const std::string& what, int error) {
    lastError_ =
        path_ + ": " + what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
}

bool PosixSerialPort::Open(bool readWrite) {
    Close();
    readWrite_ = readWrite;
    const int flags = (readWrite ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path_.c_str(), flags);
    if (fd < 0) {
        Fail("cannot open", errno);
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        Fail("not a serial device", 0);
        return false;
    }
    if (!ConfigureLine(fd)) {
        const int error = errno;
        ::close(fd);
        Fail("cannot set 4800 8N2", error);
        return false;
    }
    // Keep a second program off the line; a driver without it is fine.
    (void)ioctl(fd, TIOCEXCL);
    // A reopened channel delivers what arrives from now on, not old bytes.
    (void)tcflush(fd, TCIFLUSH);
    fd_ = fd;
    lastError_.clear();
    return true;
}

void PosixSerialPort::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool PosixSerialPort::Write(const std::uint8_t* bytes, std::size_t count) {
    if (fd_ < 0 && !Open(true)) return false;
    if (!readWrite_) {
        Fail("open for input only", 0);
        return false;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            const int r = ::poll(&p, 1, kWriteStallMs);
            if (r < 0 && errno == EINTR) continue;
            if (r > 0 && (p.revents & POLLOUT)) continue;
            Fail(r == 0 ? "the device accepts no data" : "write failed", r < 0 ? errno : r > 0 ? EIO : 0);
            Close();
            return false;
        }
        Fail("write failed", n < 0 ? errno : EIO);
        Close();
        return false;
    }
    return true;
}

std::optional<std::uint8_t> PosixSerialPort::ReadByte(double timeoutSeconds) {
    if (fd_ < 0) return std::nullopt;
    const double deadline = NowSeconds() + (timeoutSeconds > 0 ? timeoutSeconds : 0);
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail("read failed", errno);
            Close();
            return std::nullopt;
        }
        const double left = deadline - NowSeconds();
        if (left <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        // Capped so that a long limit cannot overflow the millisecond count.
        const int r = ::poll(&p, 1, static_cast<int>(std::min(std::ceil(left * 1000.0), 1e9)));
        if (r < 0 && errno != EINTR) {
            Fail("read failed", errno);
            Close();
            return std::nullopt;
        }
        if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            Fail("the device went away", 0);
            Close();
            return std::nullopt;
        }
    }
}

std::uint8_t PosixSerialPort::ModemStatus() {
    if (fd_ < 0) return 0;
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
    return ModemStatusByte(bits);
}

}  // namespace posix
