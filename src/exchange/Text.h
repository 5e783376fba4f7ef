// Text between channel-list files (UTF-8) and the memory file (code page 437
// bytes, as the panel draws them), and the name and group forms the memory
// file and the panel can hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace exchange {

// Longest name text (behind the mark) and group the panel shows whole.
inline constexpr std::size_t kNameTextLength = 20;
inline constexpr std::size_t kGroupLength = 21;

// UTF-8 to code page 437: a character the code page lacks, and a byte that
// is not valid UTF-8, become "?"; a tab becomes a blank.
std::string Cp437FromUtf8(std::string_view text);
std::string Utf8FromCp437(std::string_view text);

// What a text field of the memory file can hold: double quotes, line ends and
// Ctrl-Z dropped (the writer would drop them anyway), then cut to `length`.
// `cut` is set when characters beyond the length were dropped.
std::string Fitted(std::string_view cp437, std::size_t length, bool& cut);

// The memory file's name field from a name text and the skip mark: a blank
// or "*" in front; an empty marked name is "*SKIP", an empty unmarked one "".
std::string MemoryName(const std::string& text, bool marked);

// The other way: the name text behind the mark, and whether it is marked. A
// name whose first character is neither mark (a hand edit) is all text.
struct NameParts {
    std::string text;
    bool marked = false;
};
NameParts SplitName(const std::string& name);

}  // namespace exchange
