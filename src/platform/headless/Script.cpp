// Script parsing.
//   - key names and the UTF-8 to code page 437 mapping of typed text
//   - one line: comment stripping, the command and its operands
//
// Comments: a '#' at the start of a line (after blanks) or after a blank
// starts a comment, except on a `type` line, whose whole rest is the text
// (so "type #1" types "#1"). A '#' inside a word ("shot a#1.png") is the
// character; "key #" is a key line whose name is a comment ("type #" it is).
#include "platform/headless/Script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>

#include "platform/Cp437Table.h"
#include "platform/KeyCodes.h"
#include "platform/TerminalText.h"

namespace headless {

namespace {

constexpr int kMaxCount = 100000;
constexpr double kMaxWait = 1e7;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decode one UTF-8 character at `pos` into a code page 437 byte; ASCII
// passes as it is. Advances `pos`; nothing when it has no CP437 form.
std::optional<char> NextCp437(const std::string& s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
        ++pos;
        return static_cast<char>(lead);
    }
    int extra = 0;
    std::uint32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
        if (pos + i >= s.size()) return std::nullopt;
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    for (int code = 0x80; code < 0x100; ++code) {
        if (platform::kCp437ToUnicode[code] == cp) {
            pos += extra + 1;
            return static_cast<char>(code);
        }
    }
    return std::nullopt;
}

// Every character as the one-byte key code it types, packed.
std::optional<std::string> TextKeys(const std::string& text) {
    std::string keys;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto ch = NextCp437(text, pos);
        if (!ch) return std::nullopt;
        keys += *ch;
    }
    return keys;
}

template <typename T>
std::optional<T> ParseNumber(const std::string& token) {
    T value{};
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    if (token.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Strip a comment: a '#' at the start or after a blank.
std::string StripComment(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '#' && (i == 0 || IsBlank(s[i - 1]))) return s.substr(0, i);
    }
    return s;
}

std::string TrimBlanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Parse one line (no line end): nothing, with `why` set, when it is
// malformed; nothing with `blank` set for blank and comment lines. Blanks
// around the line are dropped (a trailing blank to type is `key Space`).
std::optional<ScriptLine> ParseLine(const std::string& raw, bool& blank, std::string& why) {
    blank = false;
    const std::string line = TrimBlanks(raw);
    std::size_t cmdEnd = 0;
    while (cmdEnd < line.size() && !IsBlank(line[cmdEnd])) ++cmdEnd;
    const std::string cmd = line.substr(0, cmdEnd);

    ScriptLine out;
    if (cmd == "type") {
        // The text starts after the one blank that follows the word.
        const std::string text = cmdEnd < line.size() ? line.substr(cmdEnd + 1) : std::string();
        if (text.empty()) {
            why = "type needs a text";
            return std::nullopt;
        }
        auto keys = TextKeys(text);
        if (!keys) {
            why = "cannot type '" + text + "' (a character outside code page 437)";
            return std::nullopt;
        }
        out.kind = ScriptLine::Kind::Key;
        out.keys = std::move(*keys);
        return out;
    }

    const std::string rest = TrimBlanks(StripComment(line.substr(cmdEnd)));
    const std::vector<std::string> args = Words(rest);
    if (cmd.empty() || cmd[0] == '#') {
        blank = true;
        return std::nullopt;
    }

    const auto need = [&](std::size_t lo, std::size_t hi, const char* form) {
        if (args.size() >= lo && args.size() <= hi) return true;
        why = std::string("expected '") + form + "'";
        return false;
    };
    const auto point = [&]() {
        const auto x = ParseNumber<int>(args[0]);
        const auto y = ParseNumber<int>(args[1]);
        if (!x || !y) {
            why = "bad position '" + platform::Echoed(args[0] + " " + args[1]) + "'";
            return false;
        }
        out.x = *x;
        out.y = *y;
        return true;
    };
    const auto button = [&]() {
        if (args.size() < 3 || args[2] == "left") return true;
        if (args[2] == "right") {
            out.right = true;
            return true;
        }
        why = "expected 'left' or 'right', not '" + platform::Echoed(args[2]) + "'";
        return false;
    };

    if (cmd == "key") {
        if (!need(1, 2, "key NAME [COUNT]")) return std::nullopt;
        const auto code = KeyCodeForName(args[0]);
        if (!code) {
            why = "unknown key '" + platform::Echoed(args[0]) + "'";
            return std::nullopt;
        }
        int count = 1;
        if (args.size() == 2) {
            const auto n = ParseNumber<int>(args[1]);
            if (!n || *n < 1 || *n > kMaxCount) {
                why = "bad count '" + platform::Echoed(args[1]) + "'";
                return std::nullopt;
            }
            count = *n;
        }
        out.kind = ScriptLine::Kind::Key;
        out.keys = *code;
        out.count = static_cast<std::size_t>(count);
    } else if (cmd == "move") {
        if (!need(2, 2, "move X Y") || !point()) return std::nullopt;
        out.kind = ScriptLine::Kind::Move;
    } else if (cmd == "click" || cmd == "press") {
        if (!need(2, 3, cmd == "click" ? "click X Y [right]" : "press X Y [right]") || !point() || !button())
            return std::nullopt;
        out.kind = cmd == "click" ? ScriptLine::Kind::Click : ScriptLine::Kind::Press;
    } else if (cmd == "release") {
        if (!need(0, 0, "release")) return std::nullopt;
        out.kind = ScriptLine::Kind::Release;
    } else if (cmd == "wait") {
        if (!need(1, 1, "wait SECONDS")) return std::nullopt;
        const auto s = ParseNumber<double>(args[0]);
        if (!s || !std::isfinite(*s) || *s < 0 || *s > kMaxWait) {
            why = "bad number of seconds '" + platform::Echoed(args[0]) + "'";
            return std::nullopt;
        }
        out.kind = ScriptLine::Kind::Wait;
        out.seconds = *s;
    } else if (cmd == "shot" || cmd == "dump") {
        if (rest.empty()) {
            why = cmd + " needs a file name";
            return std::nullopt;
        }
        out.kind = cmd == "shot" ? ScriptLine::Kind::Shot : ScriptLine::Kind::Dump;
        out.file = rest;
    } else {
        why = "unknown command '" + platform::Echoed(cmd) + "'";
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::string> KeyCodeForName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::size_t pos = 0;
    if (const auto ch = NextCp437(name, pos); ch && pos == name.size()) return std::string(1, *ch);

    const std::string n = Lower(name);
    static const std::pair<const char*, const std::string*> kNamed[] = {
        {"up", &keys::kUp},       {"down", &keys::kDown},   {"left", &keys::kLeft},
        {"right", &keys::kRight}, {"home", &keys::kHome},   {"end", &keys::kEnd},
        {"pgup", &keys::kPgUp},   {"pgdn", &keys::kPgDn},   {"enter", &keys::kEnter},
        {"esc", &keys::kEsc},     {"space", &keys::kSpace}, {"backspace", &keys::kBackspace},
    };
    for (const auto& [word, code] : kNamed) {
        if (n == word) return *code;
    }

    // F1..F10 with an optional Ctrl- or Alt- in front.
    std::string f = n;
    std::string (*make)(int) = keys::F;
    if (f.rfind("ctrl-", 0) == 0) {
        f.erase(0, 5);
        make = keys::CtrlF;
    } else if (f.rfind("alt-", 0) == 0) {
        f.erase(0, 4);
        make = keys::AltF;
    }
    if (f.size() >= 2 && f[0] == 'f' && f[1] != '0') {
        const auto number = ParseNumber<int>(f.substr(1));
        if (number && *number >= 1 && *number <= 10) return make(*number);
    }
    return std::nullopt;
}

std::vector<std::string> KeyCodes(const ScriptLine& line) {
    std::vector<std::string> codes;
    for (std::size_t round = 0; round < line.count; ++round) {
        for (std::size_t pos = 0; pos < line.keys.size();) {
            const std::size_t n = PackedKeyLength(line.keys, pos);
            codes.push_back(line.keys.substr(pos, n));
            pos += n;
        }
    }
    return codes;
}

std::optional<Script> ParseScript(const std::string& text, std::string& error) {
    Script script;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t length = end - start;
        if (length > 0 && text[end - 1] == '\r') --length;
        const std::size_t next = end + 1;
        // Checked before the line is copied, so a huge line costs nothing.
        if (length > kMaxLineBytes) {
            error = "script line " + std::to_string(number) + ": longer than " +
                    std::to_string(kMaxLineBytes) + " bytes";
            return std::nullopt;
        }
        const std::string line = text.substr(start, length);
        start = next;
        // A NUL would read as the start of an extended key code.
        if (line.find('\0') != std::string::npos) {
            error = "script line " + std::to_string(number) + ": holds a NUL byte";
            return std::nullopt;
        }
        bool blank = false;
        std::string why;
        auto parsed = ParseLine(line, blank, why);
        if (blank) continue;
        if (!parsed) {
            error = "script line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        parsed->lineNumber = number;
        script.push_back(std::move(*parsed));
    }
    return script;
}

}  // namespace headless
