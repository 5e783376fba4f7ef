/*
 * Translates between rtl_tcp's wire bytes and plain structs, in both directions and without any
 * I/O. Callers gather the bytes themselves and must cope with partial input: a short header parses
 * to nothing, and unfinished commands are left unconsumed.
 */
#include "platform/sdr/RtlTcpProtocol.h"

namespace sdr::rtltcp {

namespace {

std::uint32_t BigEndian(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

void PutBigEndian(std::uint8_t* b, std::uint32_t v) {
    b[0] = static_cast<std::uint8_t>(v >> 24);
    b[1] = static_cast<std::uint8_t>(v >> 16);
    b[2] = static_cast<std::uint8_t>(v >> 8);
    b[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::optional<Header> ParseHeader(const std::uint8_t* bytes, std::size_t count) {
    if (count < kHeaderBytes || bytes[0] != 'R' || bytes[1] != 'T' || bytes[2] != 'L' || bytes[3] != '0')
        return std::nullopt;
    return Header{BigEndian(bytes + 4), BigEndian(bytes + 8)};
}

std::array<std::uint8_t, kHeaderBytes> EncodeHeader(const Header& header) {
    std::array<std::uint8_t, kHeaderBytes> out{'R', 'T', 'L', '0'};
    PutBigEndian(out.data() + 4, header.tunerType);
    PutBigEndian(out.data() + 8, header.gainCount);
    return out;
}

std::array<std::uint8_t, kCommandBytes> EncodeCommand(const Command& command) {
    // The initialiser sets only the code; the value follows at offset 1, unaligned, which is why
    // it is written byte by byte.
    std::array<std::uint8_t, kCommandBytes> out{command.code};
    PutBigEndian(out.data() + 1, command.value);
    return out;
}

std::vector<Command> ParseCommands(const std::uint8_t* bytes, std::size_t count, std::size_t* used) {
    std::vector<Command> out;
    std::size_t at = 0;
    // The subtraction cannot wrap, because `at` advances only while five bytes remain. With 12
    // bytes, two commands come out and `used` is 10.
    for (; count - at >= kCommandBytes; at += kCommandBytes)
        out.push_back({bytes[at], BigEndian(bytes + at + 1)});
    if (used) *used = at;
    return out;
}

std::string TunerName(std::uint32_t tunerType) {
    static const char* const kNames[] = {"unknown tuner", "E4000", "FC0012", "FC0013",
                                         "FC2580",        "R820T", "R828D"};
    // Type 0 and numbers past the table both give "unknown tuner".
    return tunerType < std::size(kNames) ? kNames[tunerType] : "unknown tuner";
}

}  // namespace sdr::rtltcp
