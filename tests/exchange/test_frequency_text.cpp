/*
 * Checks the conversion between the decimal frequencies of lists, in MHz or Hz, and the memory
 * file's units of 100 Hz, which are held as floats. UnitsFromDecimal turns text into units plus a
 * fault and a rounded flag, and FrequencyRefusal turns a fault into the message for the user.
 * HzFromUnits and MHzText go the other way. The last test chains both directions, because an
 * exported value must come back as the same float.
 */
#include <gtest/gtest.h>

#include <string>

#include "exchange/Frequency.h"

namespace {

using exchange::FrequencyRefusal;
using exchange::HzFromUnits;
using exchange::ListUnits;
using exchange::MHzText;
using exchange::UnitsFromDecimal;
using Fault = ListUnits::Fault;

// The second argument is how many places the decimal point moves: 118.1 MHz by 4 gives 1181000
// units, and 118100000 Hz by -2 gives the same.
ListUnits Mhz(const std::string& text) { return UnitsFromDecimal(text, 4); }
ListUnits Hz(const std::string& text) { return UnitsFromDecimal(text, -2); }

// A fraction of a unit is kept only if the float holds that whole number of hertz exactly.
// 118.00835 MHz is 1180083.5 and stays; 118.008333 MHz is 1180083.33, which no float equals, so it
// becomes 1180083 and is flagged.
TEST(FrequencyText, ValuesTheFileHoldsStayExactAndOthersAreRoundedToTheUnit) {
    struct Case {
        ListUnits read;
        float units;
        bool rounded;
    } cases[] = {
        {Mhz("118.100000"), 1181000, false},
        {Mhz("118.1"), 1181000, false},
        {Mhz("446.006250"), 4460062.5f, false},  // 6.25 kHz channels: the float holds them
        {Mhz("0.000100"), 1, false},
        {Mhz("5."), 50000, false},
        {Mhz(".5"), 5000, false},
        {Mhz("1677.7216"), 16777216, false},
        {Hz("118100000"), 1181000, false},
        {Hz("446006250"), 4460062.5f, false},
        {Hz("000000100"), 1, false},
        // The nearest floats would be 1180083.375 and 1000000.125.
        {Mhz("118.008333"), 1180083, true},
        {Mhz("100.000010"), 1000000, true},
        {Mhz("118.00835"), 1180083.5f, false},
        {Hz("75925510"), 759255, true},
        {Hz("935750001"), 9357500, true},   // above 2^23 units no halves are held
        {Mhz("900.00005"), 9000001, true},  // half up
        {Mhz("1677.72159"), 16777216, true},
        {Mhz("0.00016"), 2, true},
        {Mhz("145.0000015625"), 1450000, true},  // the float holds it, the lists' whole hertz do not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read.fault, Fault::None) << c.units;
        // Exact comparison of floats is intended: the merge looks for equal frequencies, so a
        // value that is merely close would count as another memory.
        EXPECT_EQ(c.read.units, c.units);
        EXPECT_EQ(c.read.rounded, c.rounded) << c.units;
    }
}

// The upper limit is 16777216 units, or 2 to the 24th, up to which a float holds every whole
// number. Anything above it is refused and not rounded down, even 1677.72160001.
TEST(FrequencyText, OnlyPlainDecimalsWithinTheRangeAreTaken) {
    // Spaces are not trimmed at this level, and a comma is not taken as a decimal point.
    for (const char* text : {"", ".", "abc", "1.2.3", "-118.1", "+118.1", "1e5", "118,1", " 118.1", "0x10"})
        EXPECT_EQ(Mhz(text).fault, Fault::NotANumber) << '"' << text << '"';
    // Zero has a fault of its own, apart from values such as 0.9 units that are merely too small.
    EXPECT_EQ(Mhz("0").fault, Fault::Zero);
    EXPECT_EQ(Mhz("0.000").fault, Fault::Zero);
    EXPECT_EQ(Mhz("0.00009").fault, Fault::BelowRange);
    EXPECT_EQ(Hz("99").fault, Fault::BelowRange);
    EXPECT_EQ(Mhz("1677.72160001").fault, Fault::AboveRange);
    EXPECT_EQ(Hz("10489505000").fault, Fault::AboveRange);  // the float would hold 10489504800
    // Twenty digits exceed 64 bits, and sixty exceed them by far. They must end as AboveRange and
    // not wrap round to a plausible number.
    EXPECT_EQ(Mhz("99999999999999999999").fault, Fault::AboveRange);
    EXPECT_EQ(Mhz(std::string(60, '9')).fault, Fault::AboveRange);

    // The message quotes the text as it stood in the list; no fault gives no message.
    EXPECT_EQ(FrequencyRefusal(Mhz("118.1"), "118.1", "MHz"), std::nullopt);
    EXPECT_EQ(FrequencyRefusal(Mhz("abc"), "abc", "MHz"), "frequency \"abc\" is not a number of MHz");
    EXPECT_EQ(FrequencyRefusal(Hz("0"), "0", "Hz"), "frequency \"0\" is not above 0");
    EXPECT_EQ(FrequencyRefusal(Hz("50"), "50", "Hz"), "frequency \"50\" is below 100 Hz");
    EXPECT_EQ(FrequencyRefusal(Hz("2000000000"), "2000000000", "Hz"),
              "frequency \"2000000000\" is above 1677.7216 MHz, the highest the memory file holds to 100 Hz");
}

// 1180083.375 units are 118008337.5 Hz and become 118008338. Values that give no positive whole
// hertz, or far too many, return an empty result that callers must check.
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

// All these values are whole hertz, for example 200000.25 units are 20000025 Hz, so neither text
// form may round them.
TEST(FrequencyText, WhatAnImportStoresIsWrittenAndReadBackUnchanged) {
    for (float units :
         {1181000.0f, 4460062.5f, 1455125.0f, 9499999.0f, 200000.25f, 271850.0f, 1.0f, 16777216.0f}) {
        auto hz = HzFromUnits(units);
        ASSERT_TRUE(hz);
        for (const ListUnits& back : {Mhz(MHzText(*hz)), Hz(std::to_string(*hz))}) {
            EXPECT_EQ(back.units, units);
            EXPECT_FALSE(back.rounded) << units;
        }
    }
}

}  // namespace
