/*
 * Drives the frequency, step and limit entries and the mode key on a headless platform. A test
 * queues its keys first and then calls the handler, which takes them from the queue until Enter or
 * Esc; the test then checks the working state, the screen, the recorded tones and the writes to
 * the receiver. The entry tests are tables of cases, and Google Test builds a new fixture for each
 * case, so the starting limits, frequency and step hold for every row.
 */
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
    // Must come before the handler call: the keys wait in the queue, and the Enter ends the entry.
    void Type(const std::string& text) {
        hl().TypeText(text);
        hl().PushKey(keys::kEnter);
    }
    // Each message comes with its 2300 Hz beep.
    long Messages() {
        // Of the sounds in Sounds.cpp just MessageBeep uses 2300 Hz, so counting by pitch counts
        // messages. With soundSwitch off nothing would be recorded and the count would stay 0.
        const auto& tones = hl().Tones();
        return std::count_if(tones.begin(), tones.end(),
                             [](const headless::Tone& t) { return t.hz == 2300; });
    }
    // EntryTone and EntryBeep share 1300 Hz, so this count does not tell them apart.
    long EntryBeeps() {
        const auto& tones = hl().Tones();
        return std::count_if(tones.begin(), tones.end(),
                             [](const headless::Tone& t) { return t.hz == 1300; });
    }
};

// ---------------------------------------------------------------- F1

struct FrequencyCase {
    // The state counts in units of 100 Hz: 145.8 MHz is 1458000 and 145800 kHz the same, so MHz
    // are multiplied by 10000 and kHz by 10. For a refused entry, expected is the old frequency.
    // Whole numbers up to 16777216 are exact in a float, so these can be compared with EXPECT_EQ.
    const char* typed;
    float expected;
    bool refused;
};

// Google Test finds this by argument-dependent lookup. The quotes keep the empty entry visible in
// the output.
void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class FrequencyEntry : public EntryKeysTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(FrequencyEntry, ChecksTheLimitsInForceAndAlwaysSelectsFrequencyMode) {
    const auto& c = GetParam();
    // Starts in another mode, so that the switch to Frequency shows even when the typed value is
    // refused.
    st.scanMode = core::ScanMode::File;
    st.scanOn = -1;
    Type(c.typed);
    EXPECT_EQ(controls::EnterFrequency(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, c.expected);
    EXPECT_EQ(st.scanMode, core::ScanMode::Frequency);
    EXPECT_EQ(st.scanOn, -1);
    // One entry sound whether the value is taken or not; a refusal adds the message beep to it.
    EXPECT_EQ(EntryBeeps(), 1);
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(LastMessage(), "FREQUENCY OUT OF LIMITS");
    }
}

// Limits 1440000..1460000, frequency 1455000.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FrequencyEntry,
    ::testing::Values(FrequencyCase{"1440000", 1440000, false}, FrequencyCase{"1460000", 1460000, false},
                      FrequencyCase{"1439999", 1455000, true}, FrequencyCase{"1460001", 1455000, true},
                      FrequencyCase{"1450125 kHz?", 1450125, false}, FrequencyCase{"", 1455000, true},
                      FrequencyCase{"abc", 1455000, true},
                      // MHz: bare from 20 to 950, or by unit; kHz by unit.
                      FrequencyCase{"145.8", 1458000, false}, FrequencyCase{"144", 1440000, false},
                      FrequencyCase{"145.0001", 1450001, false}, FrequencyCase{"146.0001", 1455000, true},
                      FrequencyCase{"145.8M", 1458000, false}, FrequencyCase{"145800 kHz", 1458000, false},
                      FrequencyCase{"145.8k", 1455000, true}, FrequencyCase{"950", 1455000, true},
                      FrequencyCase{"19", 1455000, true}),
    testing_support::PrintedName());

// With the low limit at 0, a bare 145 is already within the limits, so it is not turned into MHz
// as 144 is in the table above. The unit still forces it: 145M gives 145 * 10000 = 1450000.
TEST_F(EntryKeysTest, ABareNumberTheLimitsTakeAsItStandsKeepsThatMeaning) {
    // Limits below 20 MHz can only come from a hand-made mok.ini.
    st.lowLimit = 0;
    Type("145");
    controls::EnterFrequency(ctx);
    EXPECT_EQ(st.frequency, 145);
    Type("145M");
    controls::EnterFrequency(ctx);
    EXPECT_EQ(st.frequency, 1450000);
    EXPECT_EQ(Messages(), 0);
}

// ---------------------------------------------------------------- F2

struct StepCase {
    // Steps use the same 100 Hz units: "12.5 kHz" gives 125, while a bare 12.5 stays 12.5. A
    // refused entry leaves the 125 that was there.
    const char* typed;
    float expected;
    bool refused;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class StepEntry : public EntryKeysTest, public ::testing::WithParamInterface<StepCase> {};

// Negative steps are accepted. The ceiling applies after the unit: 1000MHz gives exactly 10000000
// and passes, 1000.1M gives 10001000 and is refused.
TEST_P(StepEntry, RefusesZeroAndAboveTheCeiling) {
    const auto& c = GetParam();
    Type(c.typed);
    EXPECT_EQ(controls::EnterStep(ctx), core::ScanEntry::Step);
    // An exact comparison also for fractions: 8.33k must come out as the very float written 83.3f,
    // so a change in how the unit is multiplied in can break it.
    EXPECT_EQ(st.step, c.expected);
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(LastMessage(), "STEP NOT CORRECT");
    }
}

// Step 125 before each entry; a fraction is kept, a unit applies, and a
// bare number is never read as MHz.
INSTANTIATE_TEST_SUITE_P(Values, StepEntry,
                         ::testing::Values(StepCase{"10000000", 10000000, false},
                                           StepCase{"10000001", 125, true}, StepCase{"-250", -250, false},
                                           StepCase{"0", 125, true}, StepCase{"", 125, true},
                                           StepCase{"12.5", 12.5f, false}, StepCase{"83.33", 83.33f, false},
                                           StepCase{"0.4", 0.4f, false}, StepCase{"-0.4", -0.4f, false},
                                           StepCase{"8.33k", 83.3f, false}, StepCase{"12.5 kHz", 125, false},
                                           StepCase{"1M", 10000, false}, StepCase{"1000MHz", 10000000, false},
                                           StepCase{"1000.1M", 125, true}, StepCase{"0k", 125, true},
                                           StepCase{"145.8", 145.8f, false}),
                         testing_support::PrintedName());

TEST_F(EntryKeysTest, AFractionalStepStaysOnTheAirBandChannels) {
    // 8.33 kHz channels from 118.000 MHz: the sixth is 118.050 MHz.
    Type("83.33");
    controls::EnterStep(ctx);
    float f = 1180000;
    for (int i = 0; i < 6; ++i) f += st.step;
    // Near 1180000 a float moves in steps of 0.125, so each addition of 83.33 lands 83.375 higher
    // and six give 1180500.25, inside the tolerance. A step cut to 83 would give 1180498 and fail.
    EXPECT_NEAR(f, 1180500, 0.5);
}

// ---------------------------------------------------------------- F4, F5

struct LimitCase {
    // Selects the handler under test; the trailing underscore of high_ below keeps the upper
    // limit's name apart from this flag.
    bool high;  // F4, else F5
    const char* typed;
    float low, high_;  // limits after the entry
    bool refused;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << (c.high ? "F4 " : "F5 ") << '"' << c.typed << '"';
}

class LimitEntry : public EntryKeysTest, public ::testing::WithParamInterface<LimitCase> {};

// The other limit itself is refused: F4 takes 1440001 but not 1440000 while the low limit is
// 1440000. A bare 1 stands for the absolute end, 9500000 for F4 and 200000 for F5, but with a unit
// it is an ordinary value: 1.0M is 10000 and is refused.
TEST_P(LimitEntry, ChecksTheAbsoluteBoundsAndTheOtherLimit) {
    const auto& c = GetParam();
    // Text in the band-scope rows and the pointer on a button: both are
    // reset after the entry, also when it is refused.
    screen().Locate(25, 1);
    // 320 characters fill four rows of 80, rows 25 to 28, the ones checked for blanks at the end.
    screen().Print(std::string(320, '='), false);
    hl().MoveMouse(100, 150);
    Type(c.typed);
    EXPECT_EQ(c.high ? controls::EnterHighLimit(ctx) : controls::EnterLowLimit(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.lowLimit, c.low);
    EXPECT_EQ(st.highLimit, c.high_);
    // Holds even when the new limits shut the frequency out: F5 with 1456000 puts the low limit
    // above 1455000.
    EXPECT_EQ(st.frequency, 1455000);  // never moved by a limit
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(LastMessage(), "FREQUENCY NOT CORRECT");
    }
    // The pointer started at 100, 150, so these values show that the entry moved it.
    EXPECT_EQ(ctx.io.mouse.X(), 212);
    EXPECT_EQ(ctx.io.mouse.Y(), 318);
    for (int row = 25; row <= 28; ++row) EXPECT_EQ(CellText(row, 1, 80), std::string(80, ' ')) << row;
}

// Limits 1440000..1460000 before each entry.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitEntry,
    ::testing::Values(
        LimitCase{true, "1", 1440000, 9500000, false}, LimitCase{true, "1.0", 1440000, 9500000, false},
        LimitCase{true, "9500000", 1440000, 9500000, false},
        LimitCase{true, "9500001", 1440000, 1460000, true},
        LimitCase{true, "1440000", 1440000, 1460000, true},
        LimitCase{true, "1440001", 1440000, 1440001, false}, LimitCase{true, "", 1440000, 1460000, true},
        LimitCase{true, "146.5", 1440000, 1465000, false}, LimitCase{true, "950", 1440000, 9500000, false},
        LimitCase{true, "950.0001", 1440000, 1460000, true}, LimitCase{true, "470M", 1440000, 4700000, false},
        LimitCase{true, "0.1k", 1440000, 1460000, true}, LimitCase{false, "1", 200000, 1460000, false},
        LimitCase{false, "1.0", 200000, 1460000, false}, LimitCase{false, "200000", 200000, 1460000, false},
        LimitCase{false, "199999", 1440000, 1460000, true},
        LimitCase{false, "1460000", 1440000, 1460000, true},
        LimitCase{false, "1456000", 1456000, 1460000, false}, LimitCase{false, "", 1440000, 1460000, true},
        LimitCase{false, "20", 200000, 1460000, false}, LimitCase{false, "144.5M", 1445000, 1460000, false},
        LimitCase{false, "19", 1440000, 1460000, true}, LimitCase{false, "1.0M", 1440000, 1460000, true}),
    testing_support::PrintedName());

// ---------------------------------------------------------------- Esc

struct EscCase {
    const char* name;
    // A plain function pointer, so one test body serves all four fields.
    core::ScanEntry (*handler)(core::Context&);
    int row, column;  // the field
};

void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class EscEntry : public EntryKeysTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscEntry, LeavesTheEntryWithNothingChangedAndNoSound) {
    const auto& c = GetParam();
    // A completed frequency entry would switch to Frequency, so File must still be there after
    // Esc.
    st.scanMode = core::ScanMode::File;
    // The field's previous value, and text in the band-scope rows.
    screen().SetColour(10);
    screen().Locate(c.row, c.column);
    screen().Print("  145.500.000 Hz", false);
    screen().Locate(25, 1);
    screen().Print(std::string(320, '='), false);
    hl().MoveMouse(100, 150);
    // Taken after the old value is painted and before the handler runs; the entry blanks the
    // field, so a match afterwards means the text was put back.
    const std::string rowBefore = screen().RowText(c.row);
    const core::WorkingState before = st;

    hl().TypeText("1458");
    hl().PushKey(keys::kEsc);
    hl().PushKey(keys::kEnter);  // not part of the entry any more
    EXPECT_EQ(c.handler(ctx), core::ScanEntry::Step);

    // The Enter queued behind Esc is still waiting, which shows that the entry stopped reading at
    // Esc.
    EXPECT_EQ(ctx.io.keyboard.Poll(), keys::kEnter);
    EXPECT_EQ(st.frequency, before.frequency);
    EXPECT_EQ(st.step, before.step);
    EXPECT_EQ(st.lowLimit, before.lowLimit);
    EXPECT_EQ(st.highLimit, before.highLimit);
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
    EXPECT_EQ(LastMessage(), "");
    // Not even the 1300 Hz entry sound may be heard, unlike a refused value, which is finished
    // with Enter.
    EXPECT_TRUE(hl().Tones().empty());
    EXPECT_TRUE(hl().Writes().empty());
    EXPECT_EQ(screen().RowText(c.row), rowBefore);
    // The painted text starts with two blanks, so column + 2 is its first digit. RowText compares
    // characters alone, so the colour is checked separately; typed text is echoed in red.
    EXPECT_EQ(CellColour(c.row, c.column + 2), 10);
    // A limit entry left with Esc neither parks the pointer nor wipes the scope.
    EXPECT_EQ(ctx.io.mouse.X(), 100);
    EXPECT_EQ(CellText(25, 1, 3), "===");
}

INSTANTIATE_TEST_SUITE_P(Fields, EscEntry,
                         ::testing::Values(EscCase{"F1", controls::EnterFrequency, 2, 14},
                                           EscCase{"F2", controls::EnterStep, 3, 63},
                                           EscCase{"F4", controls::EnterHighLimit, 3, 47},
                                           EscCase{"F5", controls::EnterLowLimit, 4, 47}),
                         testing_support::PrintedName());

// ---------------------------------------------------------------- F3

std::vector<std::string> PressF3(core::Context& ctx, int times) {
    // Collects the mode after each press, so a test can compare the whole sequence at once.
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
    // The cursor is the slot the next press takes: LSB 0, USB 1, AM-N 2, AM-W 3, FM-N 4, FM-W 5.
    // Seven presses from 3 go through all six modes, wrap after FM-W and end on AM-W again.
    st.modeCursor = 3;
    EXPECT_EQ(PressF3(ctx, 7),
              (std::vector<std::string>{"AM-W", "FM-N", "FM-W", "LSB", "USB", "AM-N", "AM-W"}));
    EXPECT_EQ(st.manualMode, 1);
    // Each press commands the receiver at once: two blocks, twice.
    EXPECT_EQ(hl().Writes().size(), 7u * 4u);
}

TEST_F(EntryKeysTest, ModeCycleFromPastTheEnd) {
    // 6 is one past the last slot. It wraps to slot 0, LSB, and leaves the cursor at 1 for USB.
    st.modeCursor = 6;
    controls::TakeNextMode(st);
    EXPECT_EQ(st.mode, "LSB");
    EXPECT_EQ(st.modeCursor, 1);
}

TEST_F(EntryKeysTest, RecalledModesMoveTheCursorOnlyWhenFmWIsSent) {
    st.modeCursor = 4;  // on FM-N
    st.mode = "USB";
    receiver::SendFrequencyAndMode(ctx);
    // Sending USB left the cursor at 4, so F3 goes on with FM-N and not with AM-N, the mode after
    // USB.
    EXPECT_EQ(PressF3(ctx, 1), std::vector<std::string>{"FM-N"});

    st.mode = "FM-W";
    receiver::SendFrequencyAndMode(ctx);
    // The press before left the cursor on FM-W. Getting LSB instead shows that sending FM-W moved
    // the cursor past it.
    EXPECT_EQ(PressF3(ctx, 1), std::vector<std::string>{"LSB"});
}

}  // namespace
