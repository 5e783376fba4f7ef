// Text without the blanks at its front and back: the one trim of every
// reader (group comparisons, names in the hit log, option and list lines).
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kBlanksAndTabs = " \t";

// A view into `text`, so it lives as long as the text does.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks = kBlank) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace platform
