#include "platform/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace posix {

namespace {

// A 6-byte block takes about 14 ms on the line: a device that took part of
// one and not the rest within this is stuck.
constexpr int kWriteRestMs = 250;

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool ConfigureLine(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    // HUPCL off: closing (a reconnect, the end of the run) must not pulse DTR
    // and RTS, which may power the level interface.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B4800) != 0 || cfsetospeed(&tio, B4800) != 0) return false;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    // tcsetattr succeeds when any part of the request took: read it back.
    termios got{};
    if (tcgetattr(fd, &got) != 0) return false;
    const tcflag_t line = CSIZE | CSTOPB | PARENB | CRTSCTS | HUPCL | CLOCAL;
    if ((got.c_cflag & line) != (tio.c_cflag & line) || cfgetospeed(&got) != B4800 ||
        cfgetispeed(&got) != B4800) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// "ttyS10" after "ttyS9": names compared with their trailing numbers as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
        const std::string digits = s.substr(i);
        return std::pair<std::string, std::size_t>(
            s.substr(0, i), digits.empty() || digits.size() > 9 ? 0 : std::stoul(digits));
    };
    const auto x = split(a), y = split(b);
    return x != y ? x < y : a < b;
}

std::vector<std::string> Matching(const std::string& pattern) {
    std::vector<std::string> names;
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) names.emplace_back(found.gl_pathv[i]);
    }
    globfree(&found);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// Why an open failed, with what the operator can do about it.
std::string OpenFailure(int error, const std::string& devRoot) {
    std::string text = std::string("cannot open: ") + std::strerror(error);
    if (error == EACCES || error == EPERM)
        return text + " (add your user to the dialout group, then log in again)";
    if (error == EBUSY) return text + " (in use by another program)";
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        const std::string here = ExistingSerialDevices(devRoot);
        return text + (here.empty() ? " (no serial devices found)" : " (serial devices here: " + here + ")");
    }
    return text;
}

}  // namespace

std::string ExistingSerialDevices(const std::string& devRoot) {
    std::string list;
    auto add = [&](const std::string& name) { list += (list.empty() ? "" : ", ") + name; };
    for (const char* pattern : {"/ttyS*", "/ttyUSB*", "/ttyACM*", "/serial/by-id/*"}) {
        const std::vector<std::string> names = Matching(devRoot + pattern);
        // A PC lists dozens of ttyS ports; their range says enough.
        if (names.size() > 4) {
            add(names.front() + " to " + names.back());
        } else {
            for (const auto& n : names) add(n);
        }
    }
    return list;
}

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
    lastError_ = what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
}

bool PosixSerialPort::Open(bool readWrite) {
    Close();
    readWrite_ = readWrite;
    const int flags = (readWrite ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path_.c_str(), flags);
    if (fd < 0) {
        lastError_ = OpenFailure(errno, "/dev");
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        Fail("not a serial device", 0);
        return false;
    }
    // One program on the line. A lock, not TIOCEXCL: that flag outlives our
    // close on a pty, and then even our own reopen is refused to all but root;
    // the lock binds root too and goes with the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            Fail("in use by another program (close it, or give this one another --device)", 0);
        else
            Fail("cannot lock", error);
        return false;
    }
    if (!ConfigureLine(fd)) {
        const int error = errno;
        ::close(fd);
        Fail("cannot set 4800 8N2", error);
        return false;
    }
    (void)tcflush(fd, TCIFLUSH);
    fd_ = fd;
    stalled_ = false;
    lastError_.clear();
    return true;
}

void PosixSerialPort::Close() {
    if (fd_ >= 0) {
        // Blocks the receiver never took would hold the close until the
        // driver's closing wait runs out.
        if (stalled_) (void)tcflush(fd_, TCOFLUSH);
        ::close(fd_);
        fd_ = -1;
    }
    stalled_ = false;
}

bool PosixSerialPort::Writable() {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, 0);
    return r != 0;  // an error, or a hang-up, is for Write to report
}

void PosixSerialPort::DiscardInput() {
    if (fd_ >= 0) (void)tcflush(fd_, TCIFLUSH);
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
            // The caller waits for Writable() on its own clock; only the tail
            // of a block the device took in part is waited for here.
            if (done == 0) {
                stalled_ = true;
                Fail("the receiver takes no data", 0);
                return false;
            }
            pollfd p{fd_, POLLOUT, 0};
            const int r = ::poll(&p, 1, kWriteRestMs);
            if (r < 0 && errno == EINTR) continue;
            if (r > 0 && (p.revents & POLLOUT)) continue;
            if (r == 0) {
                // Stuck, not gone: the descriptor stays, and the next command
                // finds out whether the receiver takes data again.
                stalled_ = true;
                Fail("the receiver takes no data", 0);
                return false;
            }
            Fail("write failed", r < 0 ? errno : EIO);
            Close();
            return false;
        }
        Fail("write failed", n < 0 ? errno : EIO);
        Close();
        return false;
    }
    stalled_ = false;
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
