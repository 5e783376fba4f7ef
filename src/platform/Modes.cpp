/*
 * Linear searches of kModes; the result points into that constant table, or is null without a
 * match.
 */
#include "platform/Modes.h"

namespace platform {

const Mode* FindMode(std::string_view word) {
    for (const auto& m : kModes)
        if (m.word == word) return &m;
    return nullptr;
}

const Mode* ModeOfCode(std::uint8_t code) {
    for (const auto& m : kModes)
        if (m.code == code) return &m;
    return nullptr;
}

}  // namespace platform
