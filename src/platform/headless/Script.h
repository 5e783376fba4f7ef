// The operator's input for a headless run: one action a line, in virtual
// time. See the README for the line forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace headless {

struct ScriptLine {
    enum class Kind { Key, Move, Click, Press, Release, Wait, Shot, Dump };
    Kind kind = Kind::Key;
    // Key: the key codes packed, one byte an ordinary key and "\0" with the
    // scan code an extended one, all of them `count` times over; a line costs
    // about its own length however many keys it gives.
    std::string keys;
    std::size_t count = 1;
    int x = 0, y = 0;
    bool right = false;
    double seconds = 0;  // Wait
    std::string file;    // Shot, Dump
    int lineNumber = 0;
};

using Script = std::vector<ScriptLine>;

// The longest script line, its line end not counted: room for any path and
// a long typed text, while a runaway line is refused before it is parsed.
inline constexpr std::size_t kMaxLineBytes = 4096;

// Parse a script; on a malformed line returns nothing and sets `error` to a
// text naming the line ("script line 4: unknown key 'F13'").
std::optional<Script> ParseScript(const std::string& text, std::string& error);

// Bytes of the packed key code at `pos` of ScriptLine::keys.
inline std::size_t PackedKeyLength(std::string_view packed, std::size_t pos) {
    return packed[pos] == '\0' && pos + 1 < packed.size() ? 2 : 1;
}

// The key codes of a Key line one by one, `count` included.
std::vector<std::string> KeyCodes(const ScriptLine& line);

// A key name of the script ("F1", "Ctrl-F8", "Up", "x") as its key code.
std::optional<std::string> KeyCodeForName(const std::string& name);

}  // namespace headless
