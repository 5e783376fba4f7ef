// Lines for the operator's terminal that may quote outside files: their
// control bytes would move the cursor, change colours or retitle the window.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every byte the terminal would not simply print written as
// \xNN: control characters (C0, DEL and the UTF-8 forms of C1), bytes that
// are not well-formed UTF-8, and the backslash itself (as \\) so that an
// escape in the line always means one. Printable UTF-8 passes unchanged.
std::string TerminalSafe(std::string_view text);

inline constexpr std::size_t kEchoedCharacters = 80;

// Outside input quoted in a message, cut after its first `most` characters
// with "\xE2\x80\xA6" (an ellipsis) when it is longer, so a huge value
// makes no huge line. Bytes stay as they are: TerminalSafe goes where the
// line is printed.
std::string Echoed(std::string_view text, std::size_t most = kEchoedCharacters);

}  // namespace platform
