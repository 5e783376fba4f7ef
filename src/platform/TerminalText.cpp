/*
 * Prepares outside text for messages in two independent steps: one shortens it by characters, the
 * other escapes what a terminal would act on. The escaping walks the bytes, copies whole each
 * sequence that its UTF-8 check accepts, and writes other bytes one at a time as hex.
 */
#include "platform/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace platform {

std::string Echoed(std::string_view text, std::size_t most) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The count before this character is compared, so text of exactly `most` characters stays
        // whole: with most 3, "abc" is unchanged and "abcd" becomes "abc" and the ellipsis.
        if (characters++ == most) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    }
    return std::string(text);
}

namespace {

// Length of the well-formed UTF-8 sequence at `i` that is not a control
// character, or 0.
std::size_t PrintableSequence(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form must reach, so it is refused.
    if (cp < kSmallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    // C2 9B is well-formed but means U+009B, a control; it comes out as \xC2\x9B.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (const std::size_t n = PrintableSequence(text, i)) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        // Four characters and the terminator fit. The inner cast stops a negative char from
        // printing as FFFFFF9B.
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(text[i])));
        out += buffer;
        ++i;
    }
    return out;
}

}  // namespace platform
