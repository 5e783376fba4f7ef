// A serial port that passes everything to another one and records each write
// with the time it was made, optionally as lines of a serial log file:
// "12.345 0A 14 50 12 50 0D".
#pragma once

#include <cstdint>
#include <fstream>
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
    // Also write every write to this file, flushed line by line.
    bool OpenLog(const std::string& path);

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

    const std::vector<RecordedWrite>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }

private:
    SerialPort& inner_;
    Clock& clock_;
    double start_;
    bool keepWrites_;
    std::vector<RecordedWrite> writes_;
    std::ofstream log_;
};

}  // namespace platform
