/*
 * Translates between the program's terms and a rig's: mode words become rig mode names and
 * passbands through FindMode, decibel readings go through Linear onto one scale, and an address
 * text is split into host and port.
 */
#include "platform/RigModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/Modes.h"

namespace platform {

namespace {

bool Has(const std::vector<std::string>& modes, const std::string& name) {
    return modes.empty() || std::find(modes.begin(), modes.end(), name) != modes.end();
}

float Linear(double value, double low, double high) {
    // NaN and infinities read as 0; clamp would let a NaN through to the cast.
    if (!std::isfinite(value)) return 0;
    double level = (value - low) * 63.0 / (high - low);
    return static_cast<float>(std::clamp(std::round(level), 0.0, 63.0));
}

}  // namespace

std::optional<RigMode> RigModeFor(const std::string& modeWord, const std::vector<std::string>& rigModes) {
    const Mode* mode = FindMode(modeWord);
    if (!mode) return std::nullopt;
    // Has accepts any name when the list is empty, so the list is tested separately: the rig's own
    // name is used only when the rig has listed it.
    if (!mode->rigOwn.empty() && !rigModes.empty() && Has(rigModes, std::string(mode->rigOwn)))
        return RigMode{std::string(mode->rigOwn), 0};
    return RigMode{std::string(mode->rig), mode->narrow ? -1 : 0};
}

int ExplicitPassbandHz(const std::string& modeWord) {
    const Mode* mode = FindMode(modeWord);
    return mode ? mode->bandwidthHz : 0;
}

// The default squelch of -24 dB gives 30 * 63 / 114 = 16.6, so 17.
float LevelFromStrengthDb(double db) { return Linear(db, -54.0, 60.0); }

float LevelFromDbfs(double dbfs) { return Linear(dbfs, -100.0, -20.0); }

bool SplitHostPort(const std::string& text, int defaultPort, std::string& host, int& port) {
    std::string rest;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        auto colon = text.rfind(':');
        // "pc:4532" has one colon and splits before it; "::1" has two and is all host.
        if (colon == std::string::npos || text.find(':') != colon) {
            // No port, or a bare IPv6 address.
            host = text;
            rest.clear();
        } else {
            host = text.substr(0, colon);
            rest = text.substr(colon);
        }
    }
    if (host.empty()) host = "localhost";
    port = defaultPort;
    if (rest.empty()) return true;
    // From here on, false leaves host and the default port already stored. "pc:" fails for want of
    // digits.
    if (rest.size() < 2 || rest.front() != ':') return false;
    char* end = nullptr;
    long value = std::strtol(rest.c_str() + 1, &end, 10);
    // An overflowing number comes back from strtol as a limit of long and fails the range test.
    if (*end != '\0' || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace platform
