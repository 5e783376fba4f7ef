// The headless script reader: any text either parses or names a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = headless::ParseScript(text, error);
    if (!script && error.find("line") == std::string::npos) std::abort();
    return 0;
}
