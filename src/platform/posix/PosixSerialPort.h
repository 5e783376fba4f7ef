// The receiver's serial line on a POSIX terminal device: 4800 baud, 8 data
// bits, no parity, 2 stop bits, raw, no flow control, HUPCL off. Modem lines
// come from TIOCMGET; a device that has none (a pty) reads 0. An exclusive
// flock keeps a second program off the line. A write that fails closes the
// device, and the next write opens it again first, so an unplugged adapter
// costs a message, never the run; a receiver that only stops taking data
// keeps its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace posix {

class PosixSerialPort : public platform::SerialPort {
public:
    explicit PosixSerialPort(std::string devicePath);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    bool Open(bool readWrite) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    bool Write(const std::uint8_t* bytes, std::size_t count) override;
    bool Writable() override;
    void DiscardInput() override;
    std::optional<std::uint8_t> ReadByte(double timeoutSeconds) override;
    std::uint8_t ModemStatus() override;
    std::string Name() const override { return path_; }
    std::string LastError() const override { return lastError_; }

    // The open descriptor, for tests that read the line settings back; -1 when closed.
    int Descriptor() const { return fd_; }

private:
    void Fail(const std::string& what, int error);

    std::string path_;
    int fd_ = -1;
    bool readWrite_ = false;
    bool stalled_ = false;  // the last write found the output queue stuck
    std::string lastError_;
};

// The modem-status byte of the UART for a TIOCMGET line mask:
// RI 0x40, DCD 0x80, DSR 0x20, CTS 0x10.
std::uint8_t ModemStatusByte(int tiocmBits);

// The serial devices under `devRoot` ("/dev") that an operator would pick
// from: ttyS*, ttyUSB*, ttyACM* and serial/by-id/*, comma-separated; empty
// when there are none.
std::string ExistingSerialDevices(const std::string& devRoot);

}  // namespace posix
