// Frequencies between channel-list text (MHz, kHz, Hz) and the memory file's
// single-precision 100 Hz units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace exchange {

// The range a list's frequency may have: from the unit, 100 Hz, up to 2^24
// units (1677.7216 MHz), the highest below which the memory file's number
// holds every whole unit exactly.
inline constexpr long kLowestUnits = 1;
inline constexpr long kHighestUnits = 16777216;

// A frequency read from a list, in units: its exact value when it is whole
// hertz and the memory file's number holds it (446.00625 MHz is 4460062.5),
// else its value rounded to the whole unit, half up (118.008333 MHz is
// 1180083, `rounded`).
struct ListUnits {
    enum class Fault { None, NotANumber, Zero, BelowRange, AboveRange };
    Fault fault = Fault::None;
    float units = 0;
    bool rounded = false;
};

// A plain decimal text ("118.008333", "118100000": digits with at most one
// point) times 10^`shift` units, the point moved in the text.
ListUnits UnitsFromDecimal(std::string_view text, int shift);

// The reason a list's frequency is refused, `shown` as the list has it and
// `unit` the unit its numbers are in ("MHz", "Hz"); nothing when it is taken.
std::optional<std::string> FrequencyRefusal(const ListUnits& read, std::string_view shown,
                                            std::string_view unit);

// Whole hertz of a frequency in units, rounded half away from zero; nothing
// for values that are not a positive frequency below 1 THz.
std::optional<long long> HzFromUnits(float units);

// "118.100000": hertz written as MHz with six decimals.
std::string MHzText(long long hz);

}  // namespace exchange
