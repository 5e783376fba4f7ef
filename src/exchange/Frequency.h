// Frequencies between channel-list text (MHz, Hz) and the memory file's
// single-precision 100 Hz units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace exchange {

// The value of a plain decimal text ("118.008333", "118100000") times
// 10^`shift`, rounded once to the nearest single-precision value: the point
// is moved in the text, not by a multiplication. Nothing for anything but
// digits with at most one point, and for a value too large for a float.
std::optional<float> ScaledDecimal(std::string_view text, int shift);

inline std::optional<float> UnitsFromMHz(std::string_view text) { return ScaledDecimal(text, 4); }
inline std::optional<float> UnitsFromHz(std::string_view text) { return ScaledDecimal(text, -2); }

// Whole hertz of a frequency in units, rounded half away from zero; nothing
// for values that are not a positive frequency below 1 THz.
std::optional<long long> HzFromUnits(float units);

// "118.100000": hertz written as MHz with six decimals.
std::string MHzText(long long hz);

}  // namespace exchange
