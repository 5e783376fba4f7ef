#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>

#include "support/EntryValue.h"
#include "support_fixture/Fixture.h"

namespace {

struct ReadingCase {
    const char* typed;
    float value;
    bool unitWritten;
    std::optional<float> asMegahertz;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class EntryNumber : public ::testing::TestWithParam<ReadingCase> {};

// Exact comparisons on purpose: the readings are computed from the decimal
// text, so each is the float nearest the written value.
TEST_P(EntryNumber, ReadsUnitsAndOffersMegahertzForBareNumbers) {
    const auto& c = GetParam();
    const support::EntryReading r = support::ReadEntryNumber(c.typed);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.unitWritten, c.unitWritten);
    EXPECT_EQ(r.asMegahertz, c.asMegahertz);
}

constexpr std::optional<float> kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Texts, EntryNumber,
    ::testing::Values(
        // What every entry read before stays the plain value.
        ReadingCase{"1455000", 1455000, false, kNone}, ReadingCase{"", 0, false, kNone},
        ReadingCase{"abc", 0, false, kNone}, ReadingCase{"1", 1, false, kNone},
        ReadingCase{"-250", -250, false, kNone}, ReadingCase{"83.33", 83.33f, false, 833300},
        ReadingCase{"12.5", 12.5f, false, kNone},
        // Text after the number that is not a unit is ignored, as always.
        ReadingCase{"1450125 kHz?", 1450125, false, kNone}, ReadingCase{"145.8 MHz.", 145.8f, false, 1458000},
        // Hexadecimal stays whole 100 Hz units, without units or MHz.
        ReadingCase{"&H91", 145, false, kNone}, ReadingCase{"&HAk", 10, false, kNone},
        // Bare numbers from 20 to 950 also read as MHz.
        ReadingCase{"145.8", 145.8f, false, 1458000}, ReadingCase{"20", 20, false, 200000},
        ReadingCase{"950", 950, false, 9500000}, ReadingCase{"19.99", 19.99f, false, kNone},
        ReadingCase{"950.1", 950.1f, false, kNone}, ReadingCase{"-145.8", -145.8f, false, kNone},
        ReadingCase{" +145.8", 145.8f, false, 1458000}, ReadingCase{"1.458e2", 145.8f, false, 1458000},
        // Where the float product would drift (145.0001f * 10000 is 1450001.1).
        ReadingCase{"145.0001", 145.0001f, false, 1450001}, ReadingCase{"20.0001", 20.0001f, false, 200001},
        ReadingCase{"118.0083", 118.0083f, false, 1180083},
        // Units, any case, blanks around them.
        ReadingCase{"12.5k", 125, true, kNone}, ReadingCase{"12.5 KHZ ", 125, true, kNone},
        ReadingCase{"8.33kHz", 83.3f, true, kNone}, ReadingCase{"145.8M", 1458000, true, kNone},
        ReadingCase{"145.8 mhz", 1458000, true, kNone}, ReadingCase{"118.0083M", 1180083, true, kNone},
        ReadingCase{"145.0001MHz", 1450001, true, kNone}, ReadingCase{"-12.5k", -125, true, kNone},
        ReadingCase{"0.1k", 1, true, kNone}, ReadingCase{"1000M", 10000000, true, kNone},
        ReadingCase{"1.458e2M", 1458000, true, kNone}, ReadingCase{"1e-3M", 10, true, kNone},
        ReadingCase{"1458e-1 m", 1458000, true, kNone},
        // A unit with no number before it is no number.
        ReadingCase{"k", 0, false, kNone}, ReadingCase{"M", 0, false, kNone},
        // Not units: the plain number.
        ReadingCase{"12.5kx", 12.5f, false, kNone}, ReadingCase{"12.5 Hz", 12.5f, false, kNone},
        ReadingCase{"125 kilo", 125, false, 1250000}),
    testing_support::PrintedName());

TEST(FrequencyValue, MegahertzOnlyWhereTheFieldWouldRefuseTheNumberAsItStands) {
    const auto r = support::ReadEntryNumber("145");
    const auto from20MHz = [](float f) { return f >= 200000 && f <= 9500000; };
    const auto fromZero = [](float f) { return f >= 0 && f <= 9500000; };
    EXPECT_EQ(support::FrequencyValue(r, from20MHz), 1450000);
    // Limits from a hand-made mok.ini can take 145 units: it keeps that meaning.
    EXPECT_EQ(support::FrequencyValue(r, fromZero), 145);
    // A written unit is never second-guessed.
    EXPECT_EQ(support::FrequencyValue(support::ReadEntryNumber("145k"), from20MHz), 1450);
}

}  // namespace
