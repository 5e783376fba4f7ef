#include "platform/AppendLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

AppendResult Failure(const std::string& what) {
    return {AppendOutcome::Failed, what + ": " + std::strerror(errno)};
}

// Whole-or-nothing as far as the kernel allows: a regular file on O_APPEND
// takes the line in one write, or a short count when the disk is full.
bool WriteOnce(int fd, std::string_view text) {
    ssize_t n;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && static_cast<std::size_t>(n) != text.size()) errno = ENOSPC;
    return n >= 0 && static_cast<std::size_t>(n) == text.size();
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

AppendResult AppendLogLine(const std::string& path, std::string_view header, std::string_view line) {
    Descriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
    if (fd.get() < 0) return Failure("cannot open");
    struct stat sb {};
    if (::fstat(fd.get(), &sb) != 0) return Failure("cannot examine");
    if (!S_ISREG(sb.st_mode)) return {AppendOutcome::Failed, "not a regular file"};
    // Two programs finding the file empty at once must not both write the header.
    int locked;
    do {
        locked = ::flock(fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return Failure("cannot lock");
    if (::fstat(fd.get(), &sb) != 0) return Failure("cannot examine");
    if (sb.st_size == 0) {
        std::string both(header);
        both.append(line);
        if (!WriteOnce(fd.get(), both)) return Failure("cannot write");
        return {AppendOutcome::Written, {}};
    }
    std::string first(header.size(), '\0');
    std::size_t got = 0;
    while (got < first.size()) {
        const ssize_t n = ::pread(fd.get(), first.data() + got, first.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failure("cannot read");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got != header.size() || first != header)
        return {AppendOutcome::Foreign, "its first line is not the header"};
    if (!WriteOnce(fd.get(), line)) return Failure("cannot write");
    return {AppendOutcome::Written, {}};
}

}  // namespace platform
