#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "controls/EntryKeys.h"
#include "platform/KeyCodes.h"
#include "receiver/CommandBlocks.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

class EntryKeysTest : public HeadlessTest {
protected:
    void Type(const std::string& text) {
        hl().TypeText(text);
        hl().PushKey(keys::kEnter);
    }
    // Each message comes with its 2300 Hz beep.
    long Messages() {
        const auto& tones = hl().Tones();
        return std::count_if(tones.begin(), tones.end(),
                             [](const headless::Tone& t) { return t.hz == 2300; });
    }
    long EntryBeeps() {
        const auto& tones = hl().Tones();
        return std::count_if(tones.begin(), tones.end(),
                             [](const headless::Tone& t) { return t.hz == 1300; });
    }
};

// ---------------------------------------------------------------- F1

struct FrequencyCase {
    const char* typed;
    float expected;
    bool refused;
};

// Case names as test names: letters, digits and '_' only.
std::string Token(const char* text) {
    std::string t;
    for (const char* p = text; *p; ++p) t += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return t.empty() ? "empty" : t;
}

void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << Token(c.typed); }

class FrequencyEntry : public EntryKeysTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyEntry, ChecksTheLimitsInForceAndAlwaysSelectsFrequencyMode) {
    const auto& c = GetParam();
    st.scanMode = "file";
    st.scanOn = -1;
    Type(c.typed);
    EXPECT_EQ(controls::EnterFrequency(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, c.expected);
    EXPECT_EQ(st.scanMode, "frequency");
    EXPECT_EQ(st.scanOn, -1);
    EXPECT_EQ(EntryBeeps(), 1);
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(st.message, "FREQUENCY OUT OF LIMITS");
    }
}

// Limits 1440000..1460000, frequency 1455000.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FrequencyEntry,
    ::testing::Values(FrequencyCase{"1440000", 1440000, false}, FrequencyCase{"1460000", 1460000, false},
                      FrequencyCase{"1439999", 1455000, true}, FrequencyCase{"1460001", 1455000, true},
                      FrequencyCase{"1450125 kHz?", 1450125, false}, FrequencyCase{"", 1455000, true},
                      FrequencyCase{"abc", 1455000, true}));

// ---------------------------------------------------------------- F2

struct StepCase {
    const char* typed;
    float expected;
    bool refused;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << Token(c.typed); }

class StepEntry : public EntryKeysTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepEntry, RefusesZeroAndAboveTheCeiling) {
    const auto& c = GetParam();
    Type(c.typed);
    EXPECT_EQ(controls::EnterStep(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.step, c.expected);
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(st.message, "STEP NOT CORRECT");
    }
}

// Step 125 before each entry; a fraction is rounded to whole 100 Hz units.
INSTANTIATE_TEST_SUITE_P(Values, StepEntry,
                         ::testing::Values(StepCase{"10000000", 10000000, false},
                                           StepCase{"10000001", 125, true}, StepCase{"-250", -250, false},
                                           StepCase{"0", 125, true}, StepCase{"", 125, true},
                                           StepCase{"12.5", 13, false}, StepCase{"0.4", 125, true},
                                           StepCase{"-0.4", 125, true}));

// ---------------------------------------------------------------- F4, F5

struct LimitCase {
    bool high;  // F4, else F5
    const char* typed;
    float low, high_;  // limits after the entry
    bool refused;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << (c.high ? "F4_" : "F5_") << Token(c.typed); }

class LimitEntry : public EntryKeysTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitEntry, ChecksTheAbsoluteBoundsAndTheOtherLimit) {
    const auto& c = GetParam();
    // Text in the band-scope rows and the pointer on a button: both are
    // reset after the entry, also when it is refused.
    screen().Locate(25, 1);
    screen().Print(std::string(320, '='), false);
    hl().MoveMouse(100, 150);
    Type(c.typed);
    EXPECT_EQ(c.high ? controls::EnterHighLimit(ctx) : controls::EnterLowLimit(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.lowLimit, c.low);
    EXPECT_EQ(st.highLimit, c.high_);
    EXPECT_EQ(st.frequency, 1455000);  // never moved by a limit
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(st.message, "FREQUENCY NOT CORRECT");
    }
    EXPECT_EQ(ctx.io.mouse.X(), 212);
    EXPECT_EQ(ctx.io.mouse.Y(), 318);
    for (int row = 25; row <= 28; ++row) EXPECT_EQ(CellText(row, 1, 80), std::string(80, ' ')) << row;
}

// Limits 1440000..1460000 before each entry.
INSTANTIATE_TEST_SUITE_P(Limits, LimitEntry,
                         ::testing::Values(LimitCase{true, "1", 1440000, 9500000, false},
                                           LimitCase{true, "1.0", 1440000, 9500000, false},
                                           LimitCase{true, "9500000", 1440000, 9500000, false},
                                           LimitCase{true, "9500001", 1440000, 1460000, true},
                                           LimitCase{true, "1440000", 1440000, 1460000, true},
                                           LimitCase{true, "1440001", 1440000, 1440001, false},
                                           LimitCase{true, "", 1440000, 1460000, true},
                                           LimitCase{false, "1", 200000, 1460000, false},
                                           LimitCase{false, "1.0", 200000, 1460000, false},
                                           LimitCase{false, "200000", 200000, 1460000, false},
                                           LimitCase{false, "199999", 1440000, 1460000, true},
                                           LimitCase{false, "1460000", 1440000, 1460000, true},
                                           LimitCase{false, "1456000", 1456000, 1460000, false},
                                           LimitCase{false, "", 1440000, 1460000, true}));

// ---------------------------------------------------------------- F3

std::vector<std::string> PressF3(core::Context& ctx, int times) {
    std::vector<std::string> modes;
    for (int i = 0; i < times; ++i) {
        EXPECT_EQ(controls::NextMode(ctx), core::ScanEntry::Step);
        modes.push_back(ctx.st.mode);
    }
    return modes;
}

TEST_F(EntryKeysTest, ModeCycleFromAmN) {
    // Start-up with AM-N leaves the cursor just behind it.
    st.mode = "AM-N";
    st.modeCursor = 3;
    EXPECT_EQ(PressF3(ctx, 7),
              (std::vector<std::string>{"AM-W", "FM-N", "FM-W", "LSB", "USB", "AM-N", "AM-W"}));
    EXPECT_EQ(st.manualMode, 1);
    // Each press commands the receiver at once: two blocks, twice.
    EXPECT_EQ(hl().Writes().size(), 7u * 4u);
}

TEST_F(EntryKeysTest, ModeCycleFromPastTheEnd) {
    st.modeCursor = 6;
    controls::TakeNextMode(st);
    EXPECT_EQ(st.mode, "LSB");
    EXPECT_EQ(st.modeCursor, 1);
}

TEST_F(EntryKeysTest, RecalledModesMoveTheCursorOnlyWhenFmWIsSent) {
    st.modeCursor = 4;  // on FM-N
    st.mode = "USB";
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(PressF3(ctx, 1), std::vector<std::string>{"FM-N"});

    st.mode = "FM-W";
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(PressF3(ctx, 1), std::vector<std::string>{"LSB"});
}

}  // namespace
