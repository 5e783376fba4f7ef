/*
 * Wraps a serial port: calls go on to the inner port, and Write first stamps the block with the
 * seconds since construction and hands it to the log file and the in-memory list, where these are
 * in use. OpenLog decides whether there is a file: logFd_ is -1 until it succeeds and again after
 * LogLine fails, and Write and NoteAt test it before they call LogLine. A log failure does not
 * change what Write returns; it stays in logError_ until the next OpenLog.
 */
#include "platform/RecordingSerialPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/SafeFile.h"

namespace platform {

// Bytes 0A 14 written at 12.3454 s give "12.345 0A 14"; the caller adds the newline.
std::string SerialLogLine(const RecordedWrite& write) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", write.time);
    std::string line = buffer;
    for (const std::uint8_t b : write.bytes) {
        std::snprintf(buffer, sizeof buffer, " %02X", static_cast<unsigned>(b));
        line += buffer;
    }
    return line;
}

RecordingSerialPort::RecordingSerialPort(SerialPort& inner, Clock& clock, bool keepWrites)
    : inner_(inner), clock_(clock), start_(clock.Monotonic()), keepWrites_(keepWrites) {}

RecordingSerialPort::~RecordingSerialPort() {
    if (logFd_ >= 0) close(logFd_);
}

std::optional<std::string> RecordingSerialPort::OpenLog(const std::string& path) {
    // The earlier log ends before the new path is looked at, so a refusal leaves no log open.
    if (logFd_ >= 0) close(logFd_);
    logFd_ = -1;
    logError_.reset();
    std::string target;
    if (auto refused = WriteTarget(path, target)) return refused;
    // Not through a link swapped in since the look, and never waiting on a FIFO.
    const int fd =
        open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return std::string(std::strerror(errno));
    struct stat sb {};
    // The descriptor itself is checked, since the path may by now name something other than what
    // WriteTarget saw; old content is dropped only after that.
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return std::string("not a regular file");
    }
    logFd_ = fd;
    return std::nullopt;
}

void RecordingSerialPort::LogLine(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        // A write may take only part of the line, so the loop goes on from `done`.
        const ssize_t n = write(logFd_, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The error text is taken before close, which may change errno.
            logError_ = n < 0 ? std::strerror(errno) : "nothing written";
            close(logFd_);
            logFd_ = -1;
            return;
        }
    }
}

void RecordingSerialPort::NoteAt(double monotonic, const std::string& text) {
    if (logFd_ < 0) return;
    char buffer[32];
    // With start_ at 100, a time of 112.345 becomes "12.345 ", the scale RecordedWrite::time uses.
    std::snprintf(buffer, sizeof buffer, "%.3f ", monotonic - start_);
    LogLine(buffer + text + '\n');
}

bool RecordingSerialPort::Open(bool readWrite) { return inner_.Open(readWrite); }
void RecordingSerialPort::Close() { inner_.Close(); }
bool RecordingSerialPort::IsOpen() const { return inner_.IsOpen(); }

bool RecordingSerialPort::Write(const std::uint8_t* bytes, std::size_t count) {
    // Recorded before it is passed on, so the log shows what the program sent
    // even when the device refused it.
    ++writeCount_;
    RecordedWrite w;
    w.time = clock_.Monotonic() - start_;
    w.bytes.assign(bytes, bytes + count);
    if (logFd_ >= 0) LogLine(SerialLogLine(w) + '\n');
    // This moves w away, so the log line has to be built before it.
    if (keepWrites_) writes_.push_back(std::move(w));
    return inner_.Write(bytes, count);
}

std::optional<std::uint8_t> RecordingSerialPort::ReadByte(double timeoutSeconds) {
    return inner_.ReadByte(timeoutSeconds);
}

std::uint8_t RecordingSerialPort::ModemStatus() { return inner_.ModemStatus(); }
std::string RecordingSerialPort::Name() const { return inner_.Name(); }
std::string RecordingSerialPort::LastError() const { return inner_.LastError(); }

}  // namespace platform
