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

}  // namespace
