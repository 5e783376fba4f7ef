/*
 * Checks how a script's text becomes key presses and other commands: ParseScript turns the text
 * into one ScriptLine per command, and KeyCodes expands a line's keys into one code for each
 * press. KeyCodeForName, which knows the key names, is checked by itself first. On a bad line
 * ParseScript gives no script and fills the caller's error string with the line number and the
 * cause, so the failure tests look at both.
 */
#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
#include "platform/headless/Script.h"

namespace {

using headless::KeyCodeForName;
using headless::ParseScript;
using headless::ScriptLine;
using Kind = headless::ScriptLine::Kind;

TEST(ScriptKeys, NamesGiveTheirKeyCodes) {
    const std::pair<const char*, std::string> cases[] = {
        {"F1", keys::F(1)},
        {"F10", keys::F(10)},
        {"Ctrl-F1", keys::CtrlF(1)},
        {"Ctrl-F10", keys::CtrlF(10)},
        {"Alt-F9", keys::AltF(9)},
        {"Up", keys::kUp},
        {"Down", keys::kDown},
        {"Left", keys::kLeft},
        {"Right", keys::kRight},
        {"Home", keys::kHome},
        {"End", keys::kEnd},
        {"PgUp", keys::kPgUp},
        {"PgDn", keys::kPgDn},
        {"Enter", keys::kEnter},
        {"Esc", keys::kEsc},
        {"Space", keys::kSpace},
        {"Backspace", keys::kBackspace},
        {"esc", keys::kEsc},  // longer names in any case
        {"x", "x"},
        {"X", "X"},
        {"*", "*"},
        {"#", "#"},
        {"\xC2\xB1", "\xF1"},  // plus-minus in UTF-8 is code 241
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(KeyCodeForName(name), code) << name;

    // Function key numbers run from 1 to 10 without a leading zero, a prefix needs a key after it,
    // and two plain characters are no name.
    for (const char* bad : {"", "F0", "F11", "F01", "Ctrl-Up", "Shift-F1", "xy", "Alt-"})
        EXPECT_FALSE(KeyCodeForName(bad)) << bad;
}

TEST(ScriptParse, LinesCommentsAndCounts) {
    std::string error;
    const auto script = ParseScript(
        "# a demo\r\n"
        "\n"
        "  key Down 3   # three steps\n"
        "type 145#0 ok\n"
        "move 10 -4\n"
        "click 320 240 right\n"
        "press 1 2\n"
        "release\n"
        "wait 1.5\n"
        "shot out.png\n"
        "dump screen.txt # end\n",
        error);
    // ASSERT rather than EXPECT, since the lines below dereference the script and index up to its
    // ninth command.
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->size(), 9u);
    const auto& s = *script;
    EXPECT_EQ(s[0].kind, Kind::Key);
    EXPECT_EQ(headless::KeyCodes(s[0]), std::vector<std::string>(3, keys::kDown));
    EXPECT_EQ(s[0].lineNumber, 3);
    // In a type line '#' is a key to press, not the start of a comment.
    EXPECT_EQ(headless::KeyCodes(s[1]), (std::vector<std::string>{"1", "4", "5", "#", "0", " ", "o", "k"}));
    EXPECT_EQ(s[2].kind, Kind::Move);
    EXPECT_EQ(s[2].y, -4);
    EXPECT_EQ(s[3].kind, Kind::Click);
    EXPECT_TRUE(s[3].right);
    EXPECT_EQ(s[4].kind, Kind::Press);
    EXPECT_FALSE(s[4].right);
    EXPECT_EQ(s[5].kind, Kind::Release);
    EXPECT_EQ(s[6].seconds, 1.5);
    EXPECT_EQ(s[7].file, "out.png");
    EXPECT_EQ(s[8].kind, Kind::Dump);
    EXPECT_EQ(s[8].file, "screen.txt");
}

// Only the one blank after the command word is a separator: the second blank in "type  \xC3\xBC"
// is typed as a key. The two UTF-8 bytes after it become the single code page 437 byte 0x81.
TEST(ScriptParse, TypeTakesTheWholeRestOfTheLine) {
    std::string error;
    const auto script = ParseScript("type a # b\ntype  \xC3\xBC\n", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(headless::KeyCodes((*script)[0]), (std::vector<std::string>{"a", " ", "#", " ", "b"}));
    EXPECT_EQ(headless::KeyCodes((*script)[1]), (std::vector<std::string>{" ", "\x81"}));
}

TEST(ScriptParse, MalformedLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"key F1\nkey F13\n", "script line 2: unknown key 'F13'"},
        {"jump 3", "script line 1: unknown command 'jump'"},
        {"# c\n\nwait x\n", "script line 3: bad number of seconds 'x'"},
        {"wait -1", "script line 1: bad number of seconds '-1'"},
        {"key", "script line 1: expected 'key NAME [COUNT]'"},
        {"key a 0", "script line 1: bad count '0'"},
        {"key a 2 3", "script line 1: expected 'key NAME [COUNT]'"},
        {"move 10", "script line 1: expected 'move X Y'"},
        {"move 10 y", "script line 1: bad position '10 y'"},
        {"click 1 2 middle", "script line 1: expected 'left' or 'right', not 'middle'"},
        {"press 1.5 2", "script line 1: bad position '1.5 2'"},
        {"release now", "script line 1: expected 'release'"},
        {"shot", "script line 1: shot needs a file name"},
        {"dump # none", "script line 1: dump needs a file name"},
        {"type", "script line 1: type needs a text"},
        {"Key F1", "script line 1: unknown command 'Key'"},
    };
    // Each case gets a fresh error string, so a message left by an earlier case cannot satisfy a
    // later one.
    for (const auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(ParseScript(text, error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
}

// A line may hold 4096 bytes; a longer one (a runaway 200 MB `type` line
// among them) is refused before it is copied, naming it.
TEST(ScriptParse, OverlongLinesAreRefusedByNumber) {
    // "type " takes 5 bytes, so this line holds exactly kMaxLineBytes; the \r\n added below does
    // not count towards the limit.
    const std::string longest = "type " + std::string(headless::kMaxLineBytes - 5, 'x');
    std::string error;
    auto script = ParseScript("wait 1\n" + longest + "\r\n", error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(headless::KeyCodes((*script)[1]).size(), headless::kMaxLineBytes - 5);

    // One byte over the limit, then 64 MiB. The comment line before it makes the refused line
    // number 3.
    for (const std::size_t size : {headless::kMaxLineBytes + 1, std::size_t{64} << 20}) {
        const std::string text = "wait 1\n# note\ntype " + std::string(size - 5, 'x') + "\nwait 1\n";
        EXPECT_FALSE(ParseScript(text, error));
        EXPECT_EQ(error, "script line 3: longer than 4096 bytes");
    }
    // The length is given because a string built from the literal alone would end at the NUL: 7
    // bytes for the first line and 6 for the second make 13.
    EXPECT_FALSE(ParseScript(std::string("wait 1\nkey \0\n", 13), error));
    EXPECT_EQ(error, "script line 2: holds a NUL byte");
}

// A key line keeps its name once and the count beside it: a script costs
// about its own size, not 32 bytes and more for every key it gives.
TEST(ScriptParse, RepeatedKeysAreKeptOnce) {
    std::string error;
    auto script = ParseScript("key Down 100000\ntype ab\n", error);
    ASSERT_TRUE(script) << error;
    // keys holds the code for a single press; only KeyCodes multiplies it by count.
    EXPECT_EQ((*script)[0].keys, keys::kDown);
    EXPECT_EQ((*script)[0].count, 100000u);
    EXPECT_EQ(headless::KeyCodes((*script)[0]).size(), 100000u);
    // A type line keeps its whole text in keys with a count of 1, and KeyCodes splits it into
    // single presses.
    EXPECT_EQ((*script)[1].keys, "ab");
    EXPECT_EQ((*script)[1].count, 1u);
}

}  // namespace
