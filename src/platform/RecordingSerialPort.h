// A serial port that passes everything to another one and records each write
// with the time it was made, optionally as lines of a serial log file:
// "12.345 0A 14 50 12 50 0D".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

struct RecordedWrite {
    double time = 0;  // seconds since the recorder was made
    std::vector<std::uint8_t> bytes;
};

std::string SerialLogLine(const RecordedWrite& write);

class RecordingSerialPort : public SerialPort {
public:
    // `keepWrites` false records nothing in memory (a long run keeps only the
    // log file), so the program does not grow with its run time.
    RecordingSerialPort(SerialPort& inner, Clock& clock, bool keepWrites = true);
    ~RecordingSerialPort() override;
    RecordingSerialPort(const RecordingSerialPort&) = delete;
    RecordingSerialPort& operator=(const RecordingSerialPort&) = delete;
    // Also write every write to this file, one line a write(2) as it
    // happens. The file is a regular file written under ReplaceFile's link
    // rules (a FIFO would hold the program up for ever); why not, when it
    // cannot be opened.
    std::optional<std::string> OpenLog(const std::string& path);
    // Why the log stopped being written ("No space left on device"); the
    // first failure ends the log, the port goes on.
    const std::optional<std::string>& LogError() const { return logError_; }
    // A line of the log that is not a write: "<seconds> <text>", the time
    // given on the clock's scale (LoggedLink's tunings and readings).
    void NoteAt(double monotonic, const std::string& text);

    bool Open(bool readWrite) override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    bool Writable() override { return inner_.Writable(); }
    void DiscardInput() override { inner_.DiscardInput(); }
    std::optional<std::uint8_t> ReadByte(double timeoutSeconds) override;
    std::uint8_t ModemStatus() override;
    std::string Name() const override;
    std::string LastError() const override;
    double NextChange(double seconds) const override { return inner_.NextChange(seconds); }

    const std::vector<RecordedWrite>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }
    // Writes made so far, kept or not.
    std::uint64_t WriteCount() const { return writeCount_; }

private:
    void LogLine(const std::string& line);

    SerialPort& inner_;
    Clock& clock_;
    double start_;
    bool keepWrites_;
    std::vector<RecordedWrite> writes_;
    std::uint64_t writeCount_ = 0;
    int logFd_ = -1;
    std::optional<std::string> logError_;
};

}  // namespace platform
