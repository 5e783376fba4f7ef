/*
 * Checks the text form of records in both directions: a reader that takes comma or line separated
 * fields one after another, a writer that produces them, and the number conversions both rest on.
 * The reader's flags describe its latest read, so each is checked right after the read it belongs
 * to. Reading past the end is allowed and gives empty text or 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/TextForm.h"

namespace support {
namespace {

// Does not stop at the end of the data: reads beyond it add empty strings, which the Ctrl-Z case
// below counts on.
std::vector<std::string> AllTexts(const std::string& data, int count) {
    FieldReader r(data);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(r.ReadText());
    return out;
}

TEST(FieldReader, OneLineAndOneFieldPerLineReadTheSame) {
    const std::vector<std::string> expected = {"1", "&H3F8", "mok.mem", "run, then stop", "FM-N"};
    EXPECT_EQ(AllTexts("1,&H3F8,mok.mem,\"run, then stop\",FM-N\r\n", 5), expected);
    EXPECT_EQ(AllTexts("1\r\n&H3F8\r\nmok.mem\r\n\"run, then stop\"\r\nFM-N\r\n", 5), expected);
    // Mixed separators: a lone LF, a lone CR, CR LF and a comma each end one field, and the last
    // field needs no line end.
    EXPECT_EQ(AllTexts("1\n&H3F8\rmok.mem\r\n\"run, then stop\",FM-N", 5), expected);
}

TEST(FieldReader, FieldRules) {
    struct Case {
        const char* data;
        std::vector<std::string> fields;
    } cases[] = {
        {"  \t abc  ,x", {"abc", "x"}},                    // leading blanks skipped, trailing trimmed
        {"\"  *name \",x", {"  *name ", "x"}},             // blanks inside quotes survive
        {"\"a,b\" junk ,c", {"a,b", "c"}},                 // after the closing quote: to the comma
        {"a,,b", {"a", "", "b"}},                          // an empty field between commas
        {"a\r\n\r\n\n  \r\nb", {"a", "b"}},                // empty lines between records
        {"a,\r\nb", {"a", "", "b"}},                       // a comma then the line end: an empty field
        {"\"open,ended\r\nnext", {"open,ended", "next"}},  // an unclosed quote ends at the line end
        {"a,b\x1A,c,d", {"a", "b", "", ""}},               // Ctrl-Z ends the file
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AllTexts(c.data, static_cast<int>(c.fields.size())), c.fields) << c.data;
    }
}

// Doubled quotes are no escape here: in the case of four quotes the second closes the field and
// the rest is stray.
TEST(FieldReader, TellsAFieldWithAStrayQuote) {
    const struct {
        const char* data;
        bool stray;
    } cases[] = {
        {"\"News and Sport\",x", false},
        {"\"News\"  ,x", false},  // blanks after the closing quote
        {"plain,x", false},
        {"\" News \"and\" Sport\",x", true},  // text after the closing quote
        {"\"mem\"ories.txt\"", true},
        {"mem\"ories,x", true},          // a quote inside an unquoted field
        {"\"open,ended\r\nnext", true},  // never closed
        {"\"\"\"\",x", true},
    };
    for (const auto& c : cases) {
        FieldReader r(c.data);
        r.ReadText();
        EXPECT_EQ(r.LastFieldHadStrayQuote(), c.stray) << c.data;
        r.ReadText();
        EXPECT_FALSE(r.LastFieldHadStrayQuote()) << c.data;  // for the last field only
    }
}

TEST(FieldReader, TellsTextBehindTheCtrlZ) {
    const struct {
        std::string data;
        bool textAfter;
    } cases[] = {
        {"a,b\r\n", false},
        {"a,b\r\n\x1A", false},
        {"a,b\r\n\x1A\r\n\x1A\x1A\n", false},  // line ends and padding hold nothing
        {"a,b\r\n\x1A"
         "1450000,\"\",\"FM-N\",\" LOST\"\r\n",
         true},
        {"a,b\x1A ", true},
        {"a,b\x1A\x1A\x1Ax", true},
    };
    for (const auto& c : cases) {
        FieldReader r(c.data);
        // Asked before the first read, and the read after it still starts at the first field, so
        // the question does not move the reader.
        EXPECT_EQ(r.TextAfterEndMark(), c.textAfter) << c.data;
        EXPECT_EQ(r.ReadText(), "a");
    }
}

TEST(FieldReader, NulAndBinaryBytesAreOrdinaryCharacters) {
    // The length is given because a plain literal would end at the NUL: a, NUL, b, comma and two
    // bytes make 6.
    FieldReader r(std::string("a\0b,\xFF\x01", 6));
    EXPECT_EQ(r.ReadText(), std::string("a\0b", 3));
    EXPECT_EQ(r.ReadText(), "\xFF\x01");
    // Taking the last field is not running out; the flag rises with the next read.
    EXPECT_FALSE(r.RanOut());
    EXPECT_EQ(r.ReadText(), "");
    EXPECT_TRUE(r.RanOut());
}

TEST(FieldReader, ShortDataRunsOut) {
    FieldReader r("1455000,\"\"\r\n\r\n  ");
    EXPECT_FLOAT_EQ(r.ReadNumber(), 1455000);
    EXPECT_FALSE(r.AtEnd());
    EXPECT_EQ(r.ReadText(), "");
    EXPECT_FALSE(r.RanOut());
    // The blank line and trailing blanks hold no field, so the end is seen before a read fails.
    // RanOut turns true one read later.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.ReadText(), "");
    EXPECT_TRUE(r.RanOut());
    EXPECT_EQ(r.ReadNumber(), 0);
}

TEST(FieldReader, NumberFields) {
    // A malformed number still yields its leading part, so -12.5x gives -12.5 with the flag set.
    // Nothing between commas is a valid 0, but a quoted empty string is a text and therefore
    // malformed.
    FieldReader r("125, -12.5x ,,abc,\"7\",&H2f8,\"\"");
    EXPECT_EQ(r.ReadNumber(), 125);
    EXPECT_FALSE(r.LastNumberMalformed());
    EXPECT_EQ(r.ReadNumber(), -12.5f);
    EXPECT_TRUE(r.LastNumberMalformed());
    EXPECT_EQ(r.ReadNumber(), 0);
    EXPECT_FALSE(r.LastNumberMalformed());  // empty reads as 0
    EXPECT_EQ(r.ReadNumber(), 0);
    EXPECT_TRUE(r.LastNumberMalformed());
    EXPECT_EQ(r.ReadNumber(), 7);
    EXPECT_FALSE(r.LastNumberMalformed());
    // 2 * 256 + 15 * 16 + 8 = 760; the hex digits may be lower case.
    EXPECT_EQ(r.ReadNumber(), 760);
    EXPECT_FALSE(r.RanOut());
    EXPECT_EQ(r.ReadNumber(), 0);
    EXPECT_TRUE(r.LastNumberMalformed());  // a text, if an empty one
}

TEST(FieldReader, HugeLineIsOneField) {
    // 1 << 20 is 1,048,576 characters, to show that a field has no small fixed limit.
    std::string line(1 << 20, 'x');
    FieldReader r(line + ",y\r\n");
    EXPECT_EQ(r.ReadText().size(), line.size());
    EXPECT_EQ(r.ReadText(), "y");
}

TEST(NumberText, ShortestFormWithoutLeadingZero) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {1455000, "1455000"},
        {.5f, ".5"},
        {-.5f, "-.5"},
        {12.5f, "12.5"},
        {0, "0"},
        {-0.0f, "0"},
        {10000000, "10000000"},
        {12345678, "12345678"},
        {1455000.1f, "1455000.1"},
        {1e10f, "10000000000"},
        {-600, "-600"},
        {.001f, ".001"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(NumberText, EveryTextReadsBackToTheSameValue) {
    // Includes the largest float, a very small one and a close neighbour of 7, where one digit too
    // few would read back as another value.
    const float values[] = {1234567.8f, 1455000.125f, 0.1f, 3.4028235e38f, 1e-30f, -9500000.5f, 7.0000005f};
    for (float v : values) EXPECT_EQ(NumericValue(NumberText(v)), v) << NumberText(v);
}

TEST(NumberText, NonFiniteValuesStayReadable) {
    // Infinity has no text of its own and comes back as the largest float.
    EXPECT_EQ(NumericValue(NumberText(std::numeric_limits<float>::infinity())),
              std::numeric_limits<float>::max());
    EXPECT_EQ(NumberText(std::numeric_limits<float>::quiet_NaN()), "0");
}

// The number is the longest valid start of the text: 3e and 4E+ drop the unfinished exponent, and
// 0x10 is a found 0 followed by ignored text. D works as an exponent letter, so 2d-1 is 0.2.
// Values too large are held at the largest float.
TEST(NumericValue, Table) {
    struct Case {
        const char* text;
        float value;
        bool found;
    } cases[] = {
        {"&H3E8", 1000, true},     {"&H3F8", 1016, true}, {"&h2f8", 760, true},
        {"1016", 1016, true},      {"1.0", 1, true},      {"abc", 0, false},
        {" -12.5x", -12.5f, true}, {"", 0, false},        {".5", .5f, true},
        {"-.5", -.5f, true},       {"+7", 7, true},       {"1.", 1, true},
        {"1.5E3", 1500, true},     {"2d-1", .2f, true},   {"3e", 3, true},
        {"4E+", 4, true},          {".", 0, false},       {"-", 0, false},
        {"&H", 0, false},          {"&HG", 0, false},     {"inf", 0, false},
        {"nan", 0, false},         {"0x10", 0, true},     {"1e99", 3.4028235e38f, true},
        {"1e-99", 0, true},        {"\t42", 42, true},
    };
    for (const auto& c : cases) {
        // Starts at -1 so the check shows that 0 is stored even when no number is found.
        float v = -1;
        EXPECT_EQ(ParseLeadingNumber(c.text, v), c.found) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(NumericValue(c.text), c.value) << c.text;
    }
}

TEST(NumericValue, ThousandsOfDigitsAreFine) {
    EXPECT_EQ(NumericValue(std::string(100000, '9')), std::numeric_limits<float>::max());
    EXPECT_EQ(NumericValue("." + std::string(100000, '0') + "1"), 0);
    // The digits alone are far beyond a float, but 10^100000 * 10^-100000 is 1, so the exponent
    // must be applied before the range is limited.
    EXPECT_EQ(NumericValue("1" + std::string(100000, '0') + "e-100000"), 1);
}

TEST(FieldWriter, RecordForm) {
    FieldWriter w;
    w.Number(1455000);
    w.Text("");
    w.Text("FM-N");
    w.Text("*SKIP");
    w.EndRecord();
    w.Number(-.5f);
    // Quotes, line ends and Ctrl-Z are dropped because the reader would take them as the end of
    // the field or of the file.
    w.Text("say \"hi\"\r\n\x1A");
    w.EndRecord();
    EXPECT_EQ(w.Data(), "1455000,\"\",\"FM-N\",\"*SKIP\"\r\n-.5,\"say hi\"\r\n");
}

}  // namespace
}  // namespace support
