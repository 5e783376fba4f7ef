// The operator's input for a headless run: one action a line, in virtual
// time. See the README for the line forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace headless {

struct ScriptLine {
    enum class Kind { Key, Move, Click, Press, Release, Wait, Shot, Dump };
    Kind kind = Kind::Key;
    std::vector<std::string> keys;  // Key: key codes, already repeated by COUNT
    int x = 0, y = 0;
    bool right = false;
    double seconds = 0;             // Wait
    std::string file;               // Shot, Dump
    int lineNumber = 0;
};

using Script = std::vector<ScriptLine>;

// Parse a script; on a malformed line returns nothing and sets `error` to a
// text naming the line ("script line 4: unknown key 'F13'").
std::optional<Script> ParseScript(const std::string& text, std::string& error);

// A key name of the script ("F1", "Ctrl-F8", "Up", "x") as its key code.
std::optional<std::string> KeyCodeForName(const std::string& name);

}  // namespace headless
