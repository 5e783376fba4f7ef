// The rtl_tcp header a server opens with and the commands a client sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/sdr/RtlTcpProtocol.h"

namespace rt = sdr::rtltcp;

// The checks run both ways: what parses must encode back to the same bytes, and what looks like a
// header must parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto header = rt::ParseHeader(data, size);
    if (header) {
        const auto bytes = rt::EncodeHeader(*header);
        if (std::memcmp(bytes.data(), data, bytes.size()) != 0) std::abort();
    } else if (size >= rt::kHeaderBytes && std::memcmp(data, "RTL0", 4) == 0) {
        // A buffer as long as a header that begins with RTL0 must not be refused.
        std::abort();
    }
    std::size_t used = 0;
    const auto commands = rt::ParseCommands(data, size, &used);
    // Only whole commands may be used up, and the rest must be shorter than one command, so no
    // complete command is left behind.
    if (used % rt::kCommandBytes != 0 || used > size || size - used >= rt::kCommandBytes ||
        commands.size() != used / rt::kCommandBytes)
        std::abort();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto bytes = rt::EncodeCommand(commands[i]);
        if (std::memcmp(bytes.data(), data + i * rt::kCommandBytes, bytes.size()) != 0) std::abort();
    }
    (void)rt::TunerName(header ? header->tunerType : 0);
    return 0;
}
