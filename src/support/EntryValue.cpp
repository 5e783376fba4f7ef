// Frequency and step texts: the number, then an optional unit. Scaling is
// done on the decimal text (its exponent moved), never by multiplying the
// float, so "145.8" in MHz is exactly 1458000 and "118.0083M" the float
// nearest 1180083.
#include "support/EntryValue.h"

#include <cstddef>
#include <string>

#include "platform/Trimmed.h"
#include "support/TextForm.h"

namespace support {

namespace {

constexpr float kLowestMegahertz = 20;
constexpr float kHighestMegahertz = 950;
// Powers of ten from the unit to 100 Hz.
constexpr int kKilohertzShift = 1;
constexpr int kMegahertzShift = 4;
constexpr long kExponentCap = 1000000;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The unit's shift when `rest` (what follows the number) is a unit and nothing else.
std::optional<int> UnitShift(std::string_view rest) {
    std::string unit;
    for (char c : platform::Trimmed(rest, platform::kBlanksAndTabs)) unit += Lower(c);
    if (unit == "k" || unit == "khz") return kKilohertzShift;
    if (unit == "m" || unit == "mhz") return kMegahertzShift;
    return std::nullopt;
}

bool IsHex(std::string_view number) {
    const std::string_view t = platform::Trimmed(number, platform::kBlanksAndTabs);
    return t.size() >= 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h');
}

// The decimal number `number` (as the entry reader took it) times 10^shift.
float Scaled(std::string_view number, int shift) {
    std::size_t letter = number.find_first_of("EeDd");
    long exponent = 0;
    if (letter != std::string_view::npos) {
        std::size_t i = letter + 1;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        for (; i < number.size(); ++i) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative) exponent = -exponent;
    } else {
        letter = number.size();
    }
    const std::string text = std::string(number.substr(0, letter)) + "e" + std::to_string(exponent + shift);
    return support::NumericValue(text);
}

}  // namespace

EntryReading ReadEntryNumber(std::string_view text) {
    EntryReading reading;
    std::size_t used = 0;
    if (!support::ParseLeadingNumber(text, reading.value, used)) return reading;
    const std::string_view number = text.substr(0, used);
    // Hexadecimal stays what it always was: whole 100 Hz units.
    if (IsHex(number)) return reading;

    if (const auto shift = UnitShift(text.substr(used))) {
        reading.value = Scaled(number, *shift);
        reading.unitWritten = true;
    } else if (reading.value >= kLowestMegahertz && reading.value <= kHighestMegahertz) {
        reading.asMegahertz = Scaled(number, kMegahertzShift);
    }
    return reading;
}

}  // namespace support
