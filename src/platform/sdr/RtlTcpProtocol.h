// The rtl_tcp protocol: the server opens with a 12-byte header ("RTL0", the
// tuner type and the number of gain steps, both big-endian), then streams
// unsigned 8-bit I/Q; the client sends five-byte commands, a code and a
// big-endian 32-bit value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdr::rtltcp {

inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::size_t kCommandBytes = 5;

enum Code : std::uint8_t {
    kFrequency = 0x01,            // Hz
    kSampleRate = 0x02,           // samples a second
    kGainMode = 0x03,             // 0 automatic, 1 manual
    kGain = 0x04,                 // tenths of a dB
    kFrequencyCorrection = 0x05,  // ppm, signed
    kAgc = 0x08,                  // the RTL2832's digital AGC: 1 on, 0 off
};

struct Header {
    std::uint32_t tunerType = 0;  // 5: R820T
    std::uint32_t gainCount = 0;
};

std::optional<Header> ParseHeader(const std::uint8_t* bytes, std::size_t count);
std::array<std::uint8_t, kHeaderBytes> EncodeHeader(const Header& header);

struct Command {
    std::uint8_t code = 0;
    std::uint32_t value = 0;
    bool operator==(const Command&) const = default;
};

std::array<std::uint8_t, kCommandBytes> EncodeCommand(const Command& command);
// The whole commands in `bytes`, in order; `used` tells how many bytes they
// took (a partial command at the end waits for the rest).
std::vector<Command> ParseCommands(const std::uint8_t* bytes, std::size_t count, std::size_t* used = nullptr);

// "R820T" for the tuner types rtl_tcp sends.
std::string TunerName(std::uint32_t tunerType);

}  // namespace sdr::rtltcp
