// Code page 437 and UTF-8; the fitted name and group forms.
#include "exchange/Text.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/Cp437Table.h"

namespace exchange {

namespace {

// The map is built once, on the first call, and then shared by every conversion. Each entry leads
// from a Unicode value back to its code page byte.
const std::unordered_map<std::uint32_t, char>& Cp437ByUnicode() {
    static const auto table = [] {
        std::unordered_map<std::uint32_t, char> map;
        // Code 0 is drawn as a blank too; the blank itself must win. Tab,
        // line ends and Ctrl-Z would act as such in the memory file.
        for (int code = 255; code >= 1; --code) {
            if (code == 0x09 || code == 0x0A || code == 0x0D || code == 0x1A) continue;
            // The codes run downward, so where two of them stand for the same character the lower
            // one is written last and stays.
            map[platform::kCp437ToUnicode[static_cast<std::size_t>(code)]] = static_cast<char>(code);
        }
        return map;
    }();
    return table;
}

// Characters take three bytes at most here, which is enough up to 0xFFFF. 0x2588 becomes E2 96 88.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One character from `text` at `i`; false for a malformed sequence, of
// which one byte is then taken.
bool NextUtf8(std::string_view text, std::size_t& i, std::uint32_t& c) {
    // The bytes are read unsigned, since a signed char would spoil the masks and the shifts below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    int more = 0;
    std::uint32_t least = 0;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        c = b & 0x1F;
        more = 1;
        least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        c = b & 0x0F;
        more = 2;
        least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        c = b & 0x07;
        more = 3;
        least = 0x10000;
    } else {
        ++i;
        return false;
    }
    // The last byte of the sequence sits at i + more and must lie inside the text. A lone C3 at
    // the very end is refused here, before anything is read past it.
    if (i + static_cast<std::size_t>(more) >= text.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= more; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is passed over, so the byte that broke the sequence is read again
            // as a start of its own: C3 41 gives "?A".
            ++i;
            return false;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // `least` refuses a value written in more bytes than it needs. C0 80 decodes to 0, below 0x80,
    // and each of its two bytes then becomes a "?".
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += static_cast<std::size_t>(more) + 1;
    return true;
}

}  // namespace

std::string Cp437FromUtf8(std::string_view text) {
    const auto& table = Cp437ByUnicode();
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t c = 0;
        if (!NextUtf8(text, i, c)) {
            out += '?';
        } else if (c == '\t') {
            out += ' ';
        } else if (c >= 0x20 && c < 0x7F) {
            // Printable ASCII skips the table; control characters and 0x7F are looked up like the
            // rest.
            out += static_cast<char>(c);
        } else if (auto it = table.find(c); it != table.end()) {
            out += it->second;
        } else {
            out += '?';
        }
    }
    return out;
}

std::string Utf8FromCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Without the cast, a code from 0x80 up could be a negative char and index outside the table.
    for (char ch : text) AppendUtf8(out, platform::kCp437ToUnicode[static_cast<unsigned char>(ch)]);
    return out;
}

// `cut` is reset on each call and set only when a character that would be kept finds the output
// full. With length 3, abc followed by a double quote is not cut, abcd is.
std::string Fitted(std::string_view cp437, std::size_t length, bool& cut) {
    std::string out;
    cut = false;
    for (char c : cp437) {
        if (c == '"' || c == '\r' || c == '\n' || c == '\x1A') continue;
        if (out.size() == length) {
            cut = true;
            break;
        }
        out += c;
    }
    return out;
}

std::string MemoryName(const std::string& text, bool marked) {
    if (text.empty()) return marked ? "*SKIP" : "";
    return (marked ? "*" : " ") + text;
}

// "*SKIP" comes back as the marked text "SKIP", which MemoryName turns into "*SKIP" again, so the
// round trip keeps the field.
NameParts SplitName(const std::string& name) {
    if (name.empty()) return {};
    if (name[0] == ' ') return {name.substr(1), false};
    if (name[0] == '*') return {name.substr(1), true};
    return {name, false};
}

}  // namespace exchange
