// The gqrx bookmarks reader: as the CHIRP one, nothing may crash, what it
// makes the memory file holds, and a write and a read give it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzExchange.h"
#include "exchange/Gqrx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto reading = exchange::ReadGqrx(text, {});
    fuzz_exchange::CheckReading(reading, text);
    fuzz_exchange::CheckRoundTrip(reading, [](const auto& records) {
        return exchange::ReadGqrx(exchange::WriteGqrx(records).text, {});
    });
    fuzz_exchange::CheckMerge(text, reading);
    return 0;
}
