#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "exchange/Frequency.h"

namespace {

using exchange::HzFromUnits;
using exchange::MHzText;
using exchange::UnitsFromHz;
using exchange::UnitsFromMHz;

float Nearest(const std::string& decimal) {
    float v = 0;
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
    return v;
}

TEST(FrequencyText, MHzAndHzBecomeUnitsRoundedOnceFromTheText) {
    struct Case {
        const char* mhz;
        const char* units;
    } cases[] = {
        {"118.100000", "1181000"},
        {"118.1", "1181000"},
        {"118.008333", "1180083.33"},
        {"446.006250", "4460062.5"},
        {"100.000010", "1000000.1"},
        {"0.000100", "1"},
        {"5.", "50000"},
        {".5", "5000"},
    };
    for (const auto& c : cases) {
        auto units = UnitsFromMHz(c.mhz);
        ASSERT_TRUE(units) << c.mhz;
        EXPECT_EQ(*units, Nearest(c.units)) << c.mhz;
    }
    EXPECT_EQ(UnitsFromHz("118100000"), 1181000.0f);
    EXPECT_EQ(UnitsFromHz("446006250"), 4460062.5f);
    EXPECT_EQ(UnitsFromHz("100000010"), Nearest("1000000.1"));
}

TEST(FrequencyText, AFloatMultiplicationWouldDriftWhereTheTextDoesNot) {
    // 100.000010 MHz is 1000000.1 units; the float nearest to that is
    // 1000000.125, while the float of the MHz value times 10000 gives .0625.
    float mhz = 0;
    const std::string text = "100.000010";
    std::from_chars(text.data(), text.data() + text.size(), mhz);
    ASSERT_NE(mhz * 10000.0f, 1000000.125f);
    EXPECT_EQ(UnitsFromMHz(text), 1000000.125f);
}

TEST(FrequencyText, OnlyPlainDecimalsAreNumbers) {
    for (const char* text : {"", ".", "abc", "1.2.3", "-118.1", "+118.1", "1e5", "118,1", " 118.1", "0x10"})
        EXPECT_FALSE(UnitsFromMHz(text)) << '"' << text << '"';
    EXPECT_FALSE(UnitsFromMHz(std::string(60, '9')));  // beyond the largest float
    EXPECT_EQ(UnitsFromMHz("0"), 0.0f);                // a number; the readers refuse it
}

TEST(FrequencyText, UnitsBecomeWholeHertzAndSixDecimalsOfMHz) {
    EXPECT_EQ(HzFromUnits(1181000), 118100000);
    EXPECT_EQ(HzFromUnits(1180083.375f), 118008338);  // half a hertz rounds up
    EXPECT_EQ(HzFromUnits(4460062.5f), 446006250);
    EXPECT_FALSE(HzFromUnits(0));
    EXPECT_FALSE(HzFromUnits(-5));
    EXPECT_FALSE(HzFromUnits(1e30f));
    EXPECT_FALSE(HzFromUnits(0.001f));  // under half a hertz
    EXPECT_EQ(MHzText(118100000), "118.100000");
    EXPECT_EQ(MHzText(500), "0.000500");
    EXPECT_EQ(MHzText(7100000), "7.100000");
}

TEST(FrequencyText, WhatIsWrittenReadsBackToTheSameFloat) {
    // Six decimals of MHz are 1 Hz; the floats of units above 13 MHz are
    // further apart than that.
    for (float units :
         {1181000.0f, 1180083.375f, 4460062.5f, 1455125.0f, 9499999.0f, 200000.0625f, 271850.0f}) {
        auto hz = HzFromUnits(units);
        ASSERT_TRUE(hz);
        EXPECT_EQ(UnitsFromMHz(MHzText(*hz)), units) << units;
        EXPECT_EQ(UnitsFromHz(std::to_string(*hz)), units) << units;
    }
}

}  // namespace
