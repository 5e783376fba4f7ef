#include <gtest/gtest.h>

#include "platform/TerminalText.h"

namespace {

TEST(TerminalSafe, ControlBytesAndBrokenUtf8AreEscapedPrintableTextIsNot) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"script line 4: unknown key 'F13'", "script line 4: unknown key 'F13'"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},      // a window-title sequence
        {"a\rb\nc\td\x7f", "a\\x0Db\\x0Ac\\x09d\\x7F"},  // line ends, tab, DEL
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},  // C1 CSI in UTF-8
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\xbb", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\xbb"},
        {"\x81\xe9", "\\x81\\xE9"},           // CP437 bytes, not UTF-8
        {"\xc0\xaf", "\\xC0\\xAF"},           // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xe2\x80", "\\xE2\\x80"},           // cut short
        {"C:\\dir", "C:\\\\dir"},             // the backslash itself
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TerminalSafe(c.in), c.out) << c.out;
}

// Outside input in a message: a huge value makes no huge line, and a cut
// never splits a character.
TEST(Echoed, LongInputIsCutAfter80CharactersWithAnEllipsis) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string umlauts = [] {
        std::string u;
        for (int i = 0; i < 100; ++i) u += "\xC3\xBC";
        return u;
    }();
    const struct {
        std::string text, echoed;
    } cases[] = {
        {"sim", "sim"},
        {"", ""},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(81, 'x'), std::string(80, 'x') + ellipsis},
        {std::string(10'000'000, 'x'), std::string(80, 'x') + ellipsis},
        {umlauts, umlauts.substr(0, 160) + ellipsis},  // 80 characters of two bytes each
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Echoed(c.text), c.echoed) << c.text.substr(0, 90);
}

}  // namespace
