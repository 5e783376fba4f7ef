// The stations reader of the simulated receiver.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sim/SimReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto stations = sim::ParseStations(text, error);
    // Text that is refused must leave an error that names a line.
    if (!stations && error.find("line") == std::string::npos) std::abort();
    // Every station of an accepted plan must have a level from 0 to 63, both ends included.
    if (stations)
        for (const auto& s : *stations)
            if (s.level < 0 || s.level > 63) std::abort();
    return 0;
}
