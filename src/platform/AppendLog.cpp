// Appending a line: where it may go (the link rules), opening without
// following a link swapped in since, the header check, and the one write
// that goes in whole or is taken back.
#include "platform/AppendLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/SafeFile.h"

namespace platform {

namespace {

ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

std::atomic<AppendWriteCall> writeCall{&SystemWrite};

// A short write that could not be taken back (an append-only file, another
// row after it) left part of a row at the end.
std::atomic<bool> leftOpen{false};

// A write that a signal cut, or that came back short, is tried again this
// often in all; a full disk fails every time.
constexpr int kWriteAttempts = 8;

// Only an empty file is locked, for its header; a holder that keeps the lock
// longer costs this row, never the caller's time.
constexpr auto kHeaderLockWait = std::chrono::milliseconds(100);

AppendResult Failure(const std::string& what) {
    return {AppendOutcome::Failed, what + ": " + std::strerror(errno)};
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

// Removes the `count` bytes a short write just put at the end. When another
// row came after them they stay, and the next row of ours starts on a new
// line instead.
bool TakeBack(int fd, ssize_t count) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);  // O_APPEND: the end of our write
    struct stat sb {};
    if (end < count || ::fstat(fd, &sb) != 0 || sb.st_size != end) return false;
    return ::ftruncate(fd, end - count) == 0;
}

// `text` at the end of the file in one write, or the file as it was.
bool WriteWhole(int fd, std::string_view text) {
    int why = EAGAIN;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        const ssize_t n = writeCall.load()(fd, text.data(), text.size());
        if (n >= 0 && static_cast<std::size_t>(n) == text.size()) return true;
        if (n < 0) {
            if (errno != EINTR && errno != EAGAIN) return false;
            why = errno;
            continue;
        }
        why = ENOSPC;  // what a regular file's short write means
        if (n > 0 && !TakeBack(fd, n)) {
            leftOpen = true;
            break;
        }
    }
    errno = why;
    return false;
}

bool LockEmptyFile(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kHeaderLockWait;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

bool ReadAt(int fd, char* data, std::size_t size, off_t at, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

AppendResult AppendTo(int fd, std::string_view header, std::string_view line) {
    struct stat sb {};
    if (::fstat(fd, &sb) != 0) return Failure("cannot examine");
    if (!S_ISREG(sb.st_mode)) return {AppendOutcome::Failed, "not a regular file"};
    if (sb.st_size == 0) {
        // Two programs finding the file empty at once must not both write the header.
        if (!LockEmptyFile(fd))
            return errno == EWOULDBLOCK ? AppendResult{AppendOutcome::Failed, "held by another program"}
                                        : Failure("cannot lock");
        if (::fstat(fd, &sb) != 0) return Failure("cannot examine");
        if (sb.st_size == 0) {
            std::string both(header);
            both.append(line);
            if (!WriteWhole(fd, both)) return Failure("cannot write");
            return {AppendOutcome::Written, {}};
        }
    }
    // The header went in with the first row in one write: a file that is
    // not empty holds all of it, or is not a log of ours.
    std::string first(header.size(), '\0');
    std::size_t got = 0;
    if (!ReadAt(fd, first.data(), first.size(), 0, got)) return Failure("cannot read");
    if (got != header.size() || first != header)
        return {AppendOutcome::Foreign, "its first line is not the header"};
    // What a failed row left behind ends here, not at the front of this one.
    // Only then is the end looked at: another program's row may be going in
    // at this moment, and a reader can see part of it.
    bool newLine = false;
    if (leftOpen) {
        char last = '\n';
        if (!ReadAt(fd, &last, 1, sb.st_size - 1, got)) return Failure("cannot read");
        newLine = got == 1 && last != '\n';
    }
    std::string row;
    row.reserve(line.size() + 1);
    if (newLine) row.push_back('\n');
    row.append(line);
    if (!WriteWhole(fd, row)) return Failure("cannot write");
    leftOpen = false;
    return {AppendOutcome::Written, {}};
}

}  // namespace

AppendWriteCall SetAppendWriteCall(AppendWriteCall call) {
    return writeCall.exchange(call != nullptr ? call : &SystemWrite);
}

AppendResult AppendLogLine(const std::string& path, std::string_view header, std::string_view line) {
    constexpr int kBase = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    // A file made or a link put in its place between the look and the open:
    // look again, once.
    for (int look = 0; look < 2; ++look) {
        std::string target;
        if (auto refused = WriteTarget(path, target)) return {AppendOutcome::Failed, *refused};
        int fd = ::open(target.c_str(), kBase);
        if (fd < 0 && errno == ENOENT) fd = ::open(target.c_str(), kBase | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && (errno == EEXIST || errno == ELOOP)) continue;
        if (fd < 0) return Failure("cannot open");
        Descriptor owned(fd);
        return AppendTo(fd, header, line);
    }
    return {AppendOutcome::Failed, "it changed while it was opened"};
}

}  // namespace platform
