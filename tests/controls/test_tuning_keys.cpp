/*
 * Checks what the Up, Down and shift keys do to the working state, in some tests by calling the
 * step functions directly and in others by pushing keys through a whole main loop pass. A memory
 * test writes its records to mok.mem, sets scan mode and starting frequency in st, presses, and
 * reads the outcome back from st. The step functions return a core::ScanEntry for RunScan to carry
 * on from, so a test that calls a step alone sees the frequency before it is folded at a limit.
 * The marked-memory tests run the full pass and so see a step together with its repeats.
 */
#include <gtest/gtest.h>

#include <string>

#include "controls/TuningKeys.h"
#include "core/MainLoop.h"
#include "platform/KeyCodes.h"
#include "scan/ScanEngine.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

// One line of mok.mem: the frequency bare, the other three fields in quotes, closed by CR LF.
// Nothing is escaped, so an argument must not contain a quote. The first character of the name is
// the mark column: a blank in the default name, an asterisk in the marked memories below.
std::string Record(const std::string& frequency, const std::string& group, const std::string& name = " NAME",
                   const std::string& mode = "FM-N") {
    return frequency + ",\"" + group + "\",\"" + mode + "\",\"" + name + "\"\r\n";
}

// The group name is what makes this the end of the list. The frequency also lies above every upper
// limit used here, so it could not pass for a usable record.
const std::string kEndMarker = Record("9999999", "END", " ");

class TuningKeysTest : public HeadlessTest {
protected:
    // In units of 100 Hz the limits are 140 and 146 MHz. The tests rely on them for their folding
    // and restart results, so changing them changes the expected frequencies.
    TuningKeysTest() {
        st.lowLimit = 1400000;
        st.highLimit = 1460000;
        st.pauseScan = 0;
    }
    // Runs one step without the scan that normally follows. The returned entry says how the scan
    // would go on: Retune after a memory search, Step after plain arithmetic.
    core::ScanEntry Press(bool up) { return up ? controls::StepUp(ctx) : controls::StepDown(ctx); }
};

// ---------------------------------------------------------------- file and group searches

struct SearchCase {
    const char* scanMode;
    // A float holds whole numbers exactly up to 16777216, so these seven-digit frequencies can be
    // compared with EXPECT_EQ.
    float highLimit;
    float from;
    bool up;
    float expected;
};

// The cast to long keeps the stream from writing 1450000 as 1.45e+06. The limit has to be part of
// the text, because the file search down from 1450000 occurs twice and differs only in its limit.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.scanMode << (c.up ? "_up_from_" : "_down_from_") << static_cast<long>(c.from) << "_limit_"
        << static_cast<long>(c.highLimit);
}

class MemorySearch : public TuningKeysTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MemorySearch, StepsToTheNextOrPreviousUsableRecord) {
    const auto& c = GetParam();
    // The records stand in rising order of frequency. The first and third belong to group A, the
    // third with blanks around the letter, so a group search has to ignore those blanks and pass
    // over B.
    dir.Write("mok.mem",
              Record("1450000", "A") + Record("1451250", " B") + Record("1455000", " A  ") + kEndMarker);
    st.scanMode = core::ScanModeWord::FromWord(c.scanMode);
    st.shownGroup = "A";
    st.highLimit = c.highLimit;
    st.frequency = c.from;
    // Scanning and manual mode are both switched on beforehand, so that the zeros expected below
    // prove that the step cleared them.
    st.scanOn = -1;
    st.manualMode = 1;
    EXPECT_EQ(Press(c.up), core::ScanEntry::Retune);
    EXPECT_EQ(st.frequency, c.expected);
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_EQ(st.manualMode, 0);
    // After a successful step the direction stays set, which leaves the way to go on known if the
    // record found has to be stepped over.
    EXPECT_EQ(st.direction, c.up ? core::Direction::Up : core::Direction::Down);
}

// The restarts explain the less obvious results. Up from 1455000 finds nothing higher, starts
// again from 1399999 and takes 1450000. Down from 1450000 starts again from the upper limit and
// takes the highest record strictly below it: 1455000 with limit 1460000, but 1451250 with limit
// 1455000.
INSTANTIATE_TEST_SUITE_P(Records, MemorySearch,
                         ::testing::Values(
                             // Limits 1400000..1460000.
                             SearchCase{"file", 1460000, 1450000, true, 1451250},
                             SearchCase{"file", 1460000, 1455000, true, 1450000},
                             SearchCase{"file", 1460000, 1450000, false, 1455000},
                             SearchCase{"file", 1460000, 1451000, false, 1450000},
                             // A record at the upper limit: Up reaches it, Down after a restart does not.
                             SearchCase{"file", 1455000, 1451250, true, 1455000},
                             SearchCase{"file", 1455000, 1450000, false, 1451250},
                             // Group A, whose members carry extra blanks in some records.
                             SearchCase{"group", 1460000, 1450000, true, 1455000},
                             SearchCase{"group", 1460000, 1455000, false, 1450000},
                             SearchCase{"group", 1460000, 1455000, true, 1450000}),
                         testing_support::PrintedName());

TEST_F(TuningKeysTest, ARecordAtTheLowerLimitIsFoundAfterARestart) {
    // Up accepts only records above the current frequency. A restart therefore begins at 1399999,
    // one below the limit; beginning at 1400000 would lose the first record.
    dir.Write("mok.mem", Record("1400000", "") + Record("1450000", "") + kEndMarker);
    st.scanMode = core::ScanMode::File;
    st.frequency = 1450000;
    EXPECT_EQ(controls::StepUp(ctx), core::ScanEntry::Retune);
    EXPECT_EQ(st.frequency, 1400000);
}

TEST_F(TuningKeysTest, TheEndOfTheRecordsCountsAsAnEndMarker) {
    // No end marker is written, so running out of records must cause the same restart, upwards to
    // the first record and downwards to the last.
    dir.Write("mok.mem", Record("1450000", "") + Record("1451250", ""));
    st.scanMode = core::ScanMode::File;
    st.frequency = 1451250;
    EXPECT_EQ(controls::StepUp(ctx), core::ScanEntry::Retune);
    EXPECT_EQ(st.frequency, 1450000);
    EXPECT_EQ(controls::StepDown(ctx), core::ScanEntry::Retune);
    EXPECT_EQ(st.frequency, 1451250);
}

TEST_F(TuningKeysTest, RecordsBehindAnEndMarkerAreNeverReached) {
    // The group FINE ends the list as END does. Its own frequency, 1450500, is within the limits
    // and above the start, yet the search restarts and comes back to 1450000, the one record
    // before the marker.
    dir.Write("mok.mem", Record("1450000", "") + Record("1450500", "FINE") + Record("1451250", ""));
    st.scanMode = core::ScanMode::File;
    st.frequency = 1450000;
    EXPECT_EQ(controls::StepUp(ctx), core::ScanEntry::Retune);
    EXPECT_EQ(st.frequency, 1450000);
}

// ---------------------------------------------------------------- giving up

struct GiveUpCase {
    // Picks the contents of mok.mem. For "missing" neither write in the test applies, so the
    // search meets no file.
    const char* file;
    const char* scanMode;
    bool up;
};

void PrintTo(const GiveUpCase& c, std::ostream* os) {
    *os << c.scanMode << (c.up ? "_up_" : "_down_") << c.file << "_file";
}

class NoStations : public TuningKeysTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(NoStations, GivesUpAfterTwoRestarts) {
    const auto& c = GetParam();
    // One record is below 1400000 and the other above 1460000, so a search reads records but can
    // accept none.
    const std::string outside = Record("1300000", "") + Record("1470000", "") + kEndMarker;
    if (std::string(c.file) == "outside") dir.Write("mok.mem", outside);
    if (std::string(c.file) == "other group") dir.Write("mok.mem", Record("1450000", "B") + kEndMarker);
    st.scanMode = core::ScanModeWord::FromWord(c.scanMode);
    st.shownGroup = "A";
    st.frequency = 1450000;
    // Giving up also returns Retune, so the caller goes on to tune just as after a find.
    EXPECT_EQ(Press(c.up), core::ScanEntry::Retune);
    EXPECT_EQ(LastMessage(), "NO STATIONS FOUND");
    // A group search that fails drops back to the file mode, while a file search stays where it
    // was.
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
    EXPECT_EQ(st.wrapCount, 0);
    // Up leaves the frequency below the lower limit (the retune folds it to
    // the upper one); Down leaves it at the upper limit.
    EXPECT_EQ(st.frequency, c.up ? st.lowLimit - 1 : st.highLimit);
    // Nothing is left to repeat the step for.
    EXPECT_EQ(st.direction, core::Direction::Neither);
}

// The "other group" file is paired with group mode only: a file search ignores the group and would
// find its record at 1450000.
INSTANTIATE_TEST_SUITE_P(
    Files, NoStations,
    ::testing::Values(GiveUpCase{"outside", "file", true}, GiveUpCase{"outside", "file", false},
                      GiveUpCase{"missing", "file", true}, GiveUpCase{"missing", "group", false},
                      GiveUpCase{"other group", "group", true}, GiveUpCase{"other group", "group", false}),
    testing_support::PrintedName());

TEST_F(TuningKeysTest, GivingUpFromUpFoldsToTheUpperLimit) {
    dir.Write("mok.mem", Record("1300000", "") + kEndMarker);
    st.scanMode = core::ScanMode::File;
    st.frequency = 1450000;
    // The step leaves 1399999, and RunScan, entered with Retune, turns that into 1460000. The test
    // above stops before this second half.
    scan::RunScan(ctx, controls::StepUp(ctx));
    EXPECT_EQ(st.frequency, st.highLimit);
}

// ---------------------------------------------------------------- marked memories

// The frequency block the receiver would get for a frequency in 100 Hz units.
bool Sent(headless::Headless& hl, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    // The three bytes are the first six decimal digits of the frequency, two digits to a byte:
    // 1451250 goes out as 0x14 0x51 0x25. The last two bytes of the block are not compared.
    for (const auto& w : hl.Writes()) {
        if (w.bytes.size() == 6 && w.bytes[0] == 0x0A && w.bytes[1] == b1 && w.bytes[2] == b2 &&
            w.bytes[3] == b3) {
            return true;
        }
    }
    return false;
}

TEST_F(TuningKeysTest, OnePressStepsOverAMarkedMemory) {
    ctx.io.serial.Open(true);
    dir.Write("mok.mem",
              Record("1450000", "") + Record("1451250", "", "*MARKED") + Record("1455000", "") + kEndMarker);
    st.scanMode = core::ScanMode::File;
    st.frequency = 1450000;
    hl().PushKey(keys::kUp);
    // A single pass has to handle the key, reject 1451250 because of its asterisk, repeat the step
    // and tune 1455000.
    ASSERT_TRUE(core::MainLoopPass(ctx));
    EXPECT_EQ(st.frequency, 1455000);
    EXPECT_TRUE(Sent(hl(), 0x14, 0x55, 0x00));
    EXPECT_FALSE(Sent(hl(), 0x14, 0x51, 0x25));  // the marked memory is never tuned
    EXPECT_EQ(st.direction, core::Direction::Neither);
}

// Stepping over a marked memory costs a second pacing delay, nothing more.
TEST_F(TuningKeysTest, SteppingOverAMarkedMemoryTakesTwoPacingDelays) {
    ctx.io.serial.Open(true);
    st.scanMode = core::ScanMode::File;
    st.pauseScan = 100;  // one delay is 8001 counts of 125 microseconds
    // Each call rewrites the file and starts again from 1450000, so two calls differ only in the
    // records given. The checks inside are EXPECT ones because an ASSERT cannot be used in a
    // function that returns a value.
    auto pressUp = [&](const std::string& file) {
        dir.Write("mok.mem", file);
        st.frequency = 1450000;
        hl().PushKey(keys::kUp);
        const double start = hl().Now();
        EXPECT_TRUE(core::MainLoopPass(ctx));
        EXPECT_EQ(st.frequency, 1455000);
        return hl().Now() - start;
    };
    const double direct = pressUp(Record("1450000", "") + Record("1455000", "") + kEndMarker);
    const double overMarked = pressUp(Record("1450000", "") + Record("1451250", "", "*MARKED") +
                                      Record("1455000", "") + kEndMarker);
    // Subtracting the direct run cancels what both presses have in common. One delay of about
    // 1.000125 seconds must remain, within 5 milliseconds.
    EXPECT_NEAR(overMarked - direct, 8001 * 125e-6, 0.005);
}

TEST_F(TuningKeysTest, AllMarkedEndsInNoStationsFound) {
    const std::string marked =
        Record("1450000", "", "*A") + Record("1451250", "", "*B") + Record("1455000", "", "*C");
    ctx.io.serial.Open(true);
    for (const bool up : {true, false}) {
        dir.Write("mok.mem", marked + kEndMarker);
        st.scanMode = core::ScanMode::File;
        st.frequency = 1450000;
        // Without this the message left by the Up round would satisfy the check in the Down round.
        ClearMessages();
        hl().PushKey(up ? keys::kUp : keys::kDown);
        // Every record in range is skipped, so the pass returns only if the repeated steps come to
        // an end by themselves.
        ASSERT_TRUE(core::MainLoopPass(ctx));
        EXPECT_EQ(LastMessage(), "NO STATIONS FOUND") << up;
        EXPECT_EQ(st.direction, core::Direction::Neither);
    }
}

// ---------------------------------------------------------------- frequency mode and shift

TEST_F(TuningKeysTest, FrequencyModeStepsByTheStepEitherWay) {
    // No scan mode is chosen here, so the steps are plain additions and ignore the memories:
    // 1450000 plus 125, then twice minus 125, gives 1449875.
    st.frequency = 1450000;
    st.step = 125;
    EXPECT_EQ(controls::StepUp(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, 1450125);
    EXPECT_EQ(controls::StepDown(ctx), core::ScanEntry::Step);
    EXPECT_EQ(controls::StepDown(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, 1449875);
    st.step = -125;  // a negative step turns the keys round
    controls::StepUp(ctx);
    EXPECT_EQ(st.frequency, 1449750);
}

TEST_F(TuningKeysTest, ShiftKeysMoveByTheShiftAndFoldAcrossALimit) {
    // The shift counts in kHz and the frequency in 100 Hz, so 600 moves it by 6000.
    st.shift = 600;
    st.frequency = 1450000;
    st.scanOn = -1;
    EXPECT_EQ(controls::ShiftUp(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.frequency, 1456000);
    EXPECT_EQ(st.scanOn, -1);  // the shift keys do not stop a scan
    controls::ShiftDown(ctx);
    EXPECT_EQ(st.frequency, 1450000);

    st.scanOn = 0;
    // 1458000 plus 6000 is 1464000, past the upper limit, and folds to 1400000. Shifting down from
    // there gives 1394000, which folds back to 1460000. The overshoot is dropped, not carried
    // across.
    st.frequency = 1458000;
    scan::RunScan(ctx, controls::ShiftUp(ctx));
    EXPECT_EQ(st.frequency, st.lowLimit);
    scan::RunScan(ctx, controls::ShiftDown(ctx));
    EXPECT_EQ(st.frequency, st.highLimit);
}

}  // namespace
