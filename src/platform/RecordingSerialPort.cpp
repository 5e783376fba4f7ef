#include "platform/RecordingSerialPort.h"

#include <cstdio>

namespace platform {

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

bool RecordingSerialPort::OpenLog(const std::string& path) {
    log_.close();
    log_.clear();
    log_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    return log_.is_open();
}

bool RecordingSerialPort::Open(bool readWrite) { return inner_.Open(readWrite); }
void RecordingSerialPort::Close() { inner_.Close(); }
bool RecordingSerialPort::IsOpen() const { return inner_.IsOpen(); }

bool RecordingSerialPort::Write(const std::uint8_t* bytes, std::size_t count) {
    // Recorded before it is passed on, so the log shows what the program sent
    // even when the device refused it.
    RecordedWrite w;
    w.time = clock_.Monotonic() - start_;
    w.bytes.assign(bytes, bytes + count);
    if (log_.is_open()) {
        log_ << SerialLogLine(w) << '\n';
        log_.flush();
    }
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
