// What mok collect takes from the network: a station's JSON message, and a
// broker address. A collected row is one whole line ending in its station;
// a refused address never repeats its password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "log/CollectedHit.h"
#include "platform/mqtt/BrokerAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto hit = hitlog::CollectHit(text, "roof", error)) {
        const std::string& row = hit->row;
        if (hit->isClose) {
            if (row.size() < 6 || row.compare(row.size() - 6, 6, ",roof\n") != 0) std::abort();
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
                if (static_cast<unsigned char>(row[i]) < 0x20) std::abort();
        } else if (!row.empty()) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    std::string why;
    const std::string url = "mqtt://ann:Zq9@" + text;
    if (!mqtt::ParseBrokerAddress(url, why) && why.find("Zq9") != std::string::npos) std::abort();
    return 0;
}
