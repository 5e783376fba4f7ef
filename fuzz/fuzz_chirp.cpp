// The CHIRP CSV reader: nothing may crash; every memory it makes is one the
// memory file holds as it is, and writing those memories out and reading
// them back gives them again. The merge keeps every existing record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzExchange.h"
#include "exchange/Chirp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto reading = exchange::ReadChirp(text, {});
    fuzz_exchange::CheckReading(reading, text);
    fuzz_exchange::CheckRoundTrip(reading, [](const auto& records) {
        return exchange::ReadChirp(exchange::WriteChirp(records).text, {});
    });
    fuzz_exchange::CheckMerge(text, reading);
    return 0;
}
