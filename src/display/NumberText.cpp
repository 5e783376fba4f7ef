#include "display/NumberText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace display {

std::string ScreenNumber(float value) {
    if (value == 0) return " 0";  // also -0
    // %.7g keeps 7 significant digits and switches to an exponent exactly
    // where plain digits would need more than 7 of them.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    std::string text = buffer;
    for (char& c : text) {
        if (c == 'e') c = 'E';
    }
    const bool negative = text[0] == '-';
    std::string body = negative ? text.substr(1) : text;
    if (body.size() > 1 && body[0] == '0' && body[1] == '.') body.erase(0, 1);  // ".5", not "0.5"
    return (negative ? "-" : " ") + body;
}

}  // namespace display
