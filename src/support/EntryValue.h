// What a typed frequency or step means, in 100 Hz units. A pure reading of
// the text: the handlers decide which of its values their field takes.
#pragma once

#include <optional>
#include <string_view>

namespace support {

// Every frequency field keeps its value within 20 MHz and 950 MHz.
inline constexpr float kAbsoluteFloor = 200000;
inline constexpr float kAbsoluteCeiling = 9500000;

struct EntryReading {
    // The number at the start of the text, as any entry reads it; when the
    // rest of the text is a unit ("k", "kHz", "M", "MHz", any case, blanks
    // around it allowed), scaled by that unit.
    float value = 0;
    bool unitWritten = false;
    // A bare decimal number from 20 to 950 read as MHz: the frequency
    // fields take this when they would refuse `value`.
    std::optional<float> asMegahertz;
};

EntryReading ReadEntryNumber(std::string_view text);

// The value a frequency field takes: the MHz reading of a bare number only
// where the field would refuse the number in 100 Hz units, so every value
// the field took before keeps its meaning.
template <typename Accepts>
float FrequencyValue(const EntryReading& reading, Accepts accepts) {
    if (reading.asMegahertz && !accepts(reading.value)) return *reading.asMegahertz;
    return reading.value;
}

}  // namespace support
