// Decimal texts to units, exact or rounded to the unit; units to whole hertz.
#include "exchange/Frequency.h"

#include <algorithm>
#include <cmath>

#include "exchange/Lists.h"

namespace exchange {

// Turns decimal text into the memory file's 100 Hz units, and units back into hertz and MHz text.
// UnitsFromDecimal works on the digits as strings, so moving the point costs no precision, and
// reports trouble through the fault field. FrequencyRefusal then words that fault for the user, so
// a reader calls it before using the units. In the other direction HzFromUnits gives the whole
// hertz that MHzText formats.
ListUnits UnitsFromDecimal(std::string_view text, int shift) {
    ListUnits out;
    const auto point = text.find('.');
    std::string whole(text.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view() : text.substr(point + 1));
    const auto digitsOnly = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Signs, blanks, exponents and a second point (left in the fraction) fail here, as do an empty
    // text and a lone point. "5." and ".5" pass.
    if (!digitsOnly(whole) || !digitsOnly(fraction) || whole.size() + fraction.size() == 0) {
        out.fault = ListUnits::Fault::NotANumber;
        return out;
    }
    // Move the point.
    if (shift > 0) {
        // Padding first leaves enough digits to move: "7" at shift 4 becomes 70000.
        fraction.resize(std::max(fraction.size(), static_cast<std::size_t>(shift)), '0');
        whole += fraction.substr(0, static_cast<std::size_t>(shift));
        fraction.erase(0, static_cast<std::size_t>(shift));
    } else if (shift < 0) {
        const auto n = static_cast<std::size_t>(-shift);
        // "5" at shift -2 becomes "05", which leaves an empty whole and the fraction 05.
        if (whole.size() < n) whole.insert(0, n - whole.size(), '0');
        fraction.insert(0, whole.substr(whole.size() - n));
        whole.erase(whole.size() - n);
    }
    whole.erase(
        0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
    // For all zeros the search gives npos, and adding 1 wraps to 0, so everything is erased.
    fraction.erase(fraction.find_last_not_of('0') + 1);

    if (whole.empty() && fraction.empty()) {
        out.fault = ListUnits::Fault::Zero;
        return out;
    }
    if (whole.empty()) {
        out.fault = ListUnits::Fault::BelowRange;
        return out;
    }
    long units = 0;
    // The length is tested first, so stol gets at most eight digits and cannot overflow.
    if (whole.size() > 8 || (units = std::stol(whole)) > kHighestUnits ||
        (units == kHighestUnits && !fraction.empty())) {
        out.fault = ListUnits::Fault::AboveRange;
        return out;
    }
    if (fraction.empty()) {
        out.units = static_cast<float>(units);
        return out;
    }
    // Kept as it is when it is whole hertz, which the lists write again, and
    // the float holds it (a float times 100 is exact in a double).
    if (fraction.size() <= 2) {
        const long hz = units * 100 + std::stol((fraction + "0").substr(0, 2));
        const auto value = static_cast<float>(static_cast<double>(hz) / 100.0);
        // 4460062.25 is whole hertz too, but floats lie 0.5 apart there, so it fails this test and
        // is rounded.
        if (static_cast<double>(value) * 100.0 == static_cast<double>(hz)) {
            out.units = value;
            return out;
        }
    }
    // This cannot pass kHighestUnits: that value was refused above if it had a fraction.
    out.units = static_cast<float>(units + (fraction[0] >= '5' ? 1 : 0));
    out.rounded = true;
    return out;
}

std::optional<std::string> FrequencyRefusal(const ListUnits& read, std::string_view shown,
                                            std::string_view unit) {
    const std::string frequency = "frequency " + Quoted(shown);
    switch (read.fault) {
        case ListUnits::Fault::None:
            return std::nullopt;
        case ListUnits::Fault::NotANumber:
            return frequency + " is not a number of " + std::string(unit);
        case ListUnits::Fault::Zero:
            return frequency + " is not above 0";
        case ListUnits::Fault::BelowRange:
            return frequency + " is below 100 Hz";
        case ListUnits::Fault::AboveRange:
            break;
    }
    return frequency + " is above 1677.7216 MHz, the highest the memory file holds to 100 Hz";
}

std::optional<long long> HzFromUnits(float units) {
    // A float times 100 is exact in a double (24 + 7 bits).
    const double hz = static_cast<double>(units) * 100.0;
    // Written as a negation so that NaN is turned away too.
    if (!(hz > 0) || hz >= 1e12) return std::nullopt;
    const long long whole = std::llround(hz);
    // A positive value under half a hertz rounds to 0.
    if (whole <= 0) return std::nullopt;
    return whole;
}

std::string MHzText(long long hz) {
    std::string digits = std::to_string(hz);
    // Seven digits leave one before the point: 100 becomes 0000100, then 0.000100.
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
    digits.insert(digits.size() - 6, 1, '.');
    return digits;
}

}  // namespace exchange
