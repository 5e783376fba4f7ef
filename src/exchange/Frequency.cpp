// Decimal texts to units with one rounding, and units to whole hertz.
#include "exchange/Frequency.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace exchange {

std::optional<float> ScaledDecimal(std::string_view text, int shift) {
    std::size_t digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    // from_chars rounds the exact decimal value, exponent included, once.
    std::string number(text);
    number += 'e';
    number += std::to_string(shift);
    float value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> HzFromUnits(float units) {
    // A float times 100 is exact in a double (24 + 7 bits).
    const double hz = static_cast<double>(units) * 100.0;
    if (!(hz > 0) || hz >= 1e12) return std::nullopt;
    const long long whole = std::llround(hz);
    if (whole <= 0) return std::nullopt;
    return whole;
}

std::string MHzText(long long hz) {
    std::string digits = std::to_string(hz);
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
    digits.insert(digits.size() - 6, 1, '.');
    return digits;
}

}  // namespace exchange
