/*
 * Calls the scan control functions directly and checks the working state, screen, tones and
 * messages they leave behind. The switches act at once. The value entries and the mode menu read
 * input until an entry or choice has ended, so each test queues its keys, or a timed script of
 * keys and pointer moves, before the call. Messages are counted by their 2300 Hz beep, while a
 * finished pause entry or menu choice sounds 1300 Hz. Most families of cases are tables run
 * through one parameterised test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/TuningKeys.h"
#include "display/PanelLayout.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Script.h"
#include "scan/ScanControls.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

const std::string kBlanks20(20, ' ');

class ScanControlsTest : public HeadlessTest {
protected:
    ScanControlsTest() {
        // Twenty blanks mean that no memory is shown. This differs from an empty text, which
        // GroupChoiceNeedsAShownGroup accepts as a shown group.
        st.shownName = kBlanks20;
        st.shownGroup = kBlanks20;
    }
    void Type(const std::string& text) {
        hl().TypeText(text);
        hl().PushKey(keys::kEnter);
    }
    long TonesOf(int hz) {
        const auto& tones = hl().Tones();
        return std::count_if(tones.begin(), tones.end(),
                             [hz](const headless::Tone& t) { return t.hz == hz; });
    }
    long Messages() { return TonesOf(2300); }  // each message beeps once
    void Script(const std::string& text) {
        std::string error;
        auto script = headless::ParseScript(text, error);
        // A failed ASSERT returns from this helper alone, which has to be void for it; the calling
        // test carries on.
        ASSERT_TRUE(script) << error;
        hl().SetScript(*script);
    }
    // The menu is gone and the label is back.
    void ExpectLabelRestored() {
        EXPECT_EQ(CellText(19, 55, 23), "Alt F9" + std::string(17, ' '));
        EXPECT_EQ(CellColour(19, 55), 15);
    }
};

// ---------------------------------------------------------------- switches

TEST_F(ScanControlsTest, ScanSwitchClearsTheHandChosenMode) {
    st.manualMode = 1;
    EXPECT_EQ(scan::ToggleScan(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.scanOn, -1);
    EXPECT_EQ(st.manualMode, 0);
    st.manualMode = 1;
    scan::ToggleScan(ctx);
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_EQ(st.manualMode, 0);
}

// The switch is stored as its opposite: skipOff -1 means that marked memories are not skipped, 0
// that they are.
struct SkipCase {
    const char* scanMode;
    const char* shownName;
    int skipOffBefore;
    int skipOffAfter;
    bool refused;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.scanMode << "_" << (c.shownName[0] ? c.shownName : "no name") << "_from_" << c.skipOffBefore;
}

class SkipSwitch : public ScanControlsTest, public ::testing::WithParamInterface<SkipCase> {};

// A name starting with '*' is marked. In a group scan the switch then ends at -1 from either side,
// with a message; for any other mix it simply toggles between 0 and -1. An empty name counts as
// unmarked, so a group scan lets it go from -1 to 0.
TEST_P(SkipSwitch, StaysOffInAGroupScanOnAMarkedMemory) {
    const auto& c = GetParam();
    st.scanMode = core::ScanModeWord::FromWord(c.scanMode);
    st.shownName = c.shownName;
    st.skipOff = c.skipOffBefore;
    EXPECT_EQ(scan::ToggleSkip(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.skipOff, c.skipOffAfter);
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(LastMessage(), "NOT WHEN SCANNING GROUP");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipSwitch,
    ::testing::Values(SkipCase{"group", "*MARKED", 0, -1, true}, SkipCase{"group", "*MARKED", -1, -1, true},
                      SkipCase{"group", " PLAIN", -1, 0, false}, SkipCase{"file", "*MARKED", -1, 0, false},
                      SkipCase{"frequency", "*MARKED", 0, -1, false}, SkipCase{"group", "", -1, 0, false}),
    testing_support::PrintedName());

// The count goes back to 0 on switching off as well as on, so a later watch never starts from a
// leftover count.
TEST_F(ScanControlsTest, PriorityWatchRestartsItsCount) {
    st.priorityCounter = 7;
    EXPECT_EQ(scan::TogglePriority(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.priorityOn, -1);
    EXPECT_EQ(st.priorityCounter, 0);
    st.priorityCounter = 3;
    scan::TogglePriority(ctx);
    EXPECT_EQ(st.priorityOn, 0);
    EXPECT_EQ(st.priorityCounter, 0);
}

// ---------------------------------------------------------------- typed values

struct SettingCase {
    const char* typed;
    float expected;  // from 5
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.typed; }

class PauseScanEntry : public ScanControlsTest, public ::testing::WithParamInterface<SettingCase> {};

// Text without a number is not refused but stored as 0, and negative values pass too. Only the
// empty line keeps the old 5. Each of them ends with one 1300 Hz tone and no message.
TEST_P(PauseScanEntry, TakesAnyNumberAndKeepsTheValueOnAnEmptyLine) {
    const auto& c = GetParam();
    st.pauseScan = 5;
    Type(c.typed);
    EXPECT_EQ(scan::EnterPauseScan(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.pauseScan, c.expected);
    EXPECT_EQ(TonesOf(1300), 1);
    EXPECT_EQ(Messages(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, PauseScanEntry,
                         ::testing::Values(SettingCase{"abc", 0}, SettingCase{"-1", -1}, SettingCase{"", 5},
                                           SettingCase{"0.5", 0.5f}),
                         testing_support::PrintedName());

TEST_F(ScanControlsTest, PauseBusyAndShiftEntries) {
    Type("1");
    scan::EnterPauseBusy(ctx);
    EXPECT_EQ(st.pauseBusy, 1);
    EXPECT_EQ(CellText(12, 67, 5), "1    ");

    // Shift is typed in kHz while frequencies count units of 100 Hz: 12.5 kHz is 125 units, which
    // takes 1450000 to 1450125.
    Type("12.5");
    scan::EnterShift(ctx);
    EXPECT_EQ(st.shift, 12.5f);
    st.frequency = 1450000;
    controls::ShiftUp(ctx);
    EXPECT_EQ(st.frequency, 1450125);
}

struct PriorityCase {
    const char* typed;
    float expected;  // from 1455000
    bool refused;
};

void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.typed; }

class PriorityEntry : public ScanControlsTest, public ::testing::WithParamInterface<PriorityCase> {};

// The bounds 200000 and 9500000 are both inclusive, and the narrower limits in force play no part.
// Short numbers are read as MHz: 145.8 * 10000 = 1458000, and 19.9999 gives 199999, one unit too
// low. A k suffix means kHz: 121500k * 10 = 1215000, while 1215k gives 12150 and is refused. A
// refusal, the empty line included, keeps the old 1455000.
TEST_P(PriorityEntry, ChecksTheAbsoluteBoundsNotTheLimits) {
    const auto& c = GetParam();
    Type(c.typed);
    EXPECT_EQ(scan::EnterPriorityFrequency(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.priorityFrequency, c.expected);
    EXPECT_EQ(Messages(), c.refused ? 1 : 0);
    if (c.refused) {
        EXPECT_EQ(LastMessage(), "FREQUENCY OUT OF LIMITS");
    }
}

// Limits in force 1440000..1460000.
INSTANTIATE_TEST_SUITE_P(
    Values, PriorityEntry,
    ::testing::Values(PriorityCase{"200000", 200000, false}, PriorityCase{"9500000", 9500000, false},
                      PriorityCase{"199999", 1455000, true}, PriorityCase{"9500001", 1455000, true},
                      PriorityCase{"", 1455000, true}, PriorityCase{"145.8", 1458000, false},
                      PriorityCase{"20", 200000, false}, PriorityCase{"950", 9500000, false},
                      PriorityCase{"19.9999", 1455000, true}, PriorityCase{"121.5MHz", 1215000, false},
                      PriorityCase{"121500k", 1215000, false}, PriorityCase{"1215k", 1455000, true}),
    testing_support::PrintedName());

struct EscCase {
    const char* name;
    core::ScanEntry (*handler)(core::Context&);
    // A pointer to member, so that one test body can compare the field belonging to each of the
    // four entries.
    float core::WorkingState::*field;
    int row, column;  // where the value is shown
};

void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class EscEntry : public ScanControlsTest, public ::testing::WithParamInterface<EscCase> {};

TEST_P(EscEntry, LeavesTheValueTheRowAndTheSpeakerAlone) {
    const auto& c = GetParam();
    screen().SetColour(10);
    screen().Locate(c.row, c.column);
    // Puts visible text where the entry will write; on a blank row, an Esc that failed to restore
    // the old value could go unnoticed.
    screen().Print(" 1450000 ", false);
    const std::string rowBefore = screen().RowText(c.row);
    const float before = st.*c.field;
    hl().TypeText("3");
    hl().PushKey(keys::kEsc);
    hl().PushKey(keys::kEnter);  // for the next pass, not for the entry
    EXPECT_EQ(c.handler(ctx), core::ScanEntry::Step);
    EXPECT_EQ(ctx.io.keyboard.Poll(), keys::kEnter);
    EXPECT_EQ(st.*c.field, before);
    EXPECT_EQ(screen().RowText(c.row), rowBefore);
    // Not even the 1300 Hz tone of a finished entry may sound after Esc.
    EXPECT_TRUE(hl().Tones().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EscEntry,
    ::testing::Values(EscCase{"PauseScan", scan::EnterPauseScan, &core::WorkingState::pauseScan, 9, 66},
                      EscCase{"PauseBusy", scan::EnterPauseBusy, &core::WorkingState::pauseBusy, 12, 66},
                      EscCase{"Shift", scan::EnterShift, &core::WorkingState::shift, 15, 66},
                      EscCase{"Priority", scan::EnterPriorityFrequency,
                              &core::WorkingState::priorityFrequency, 7, 14}),
    testing_support::PrintedName());

// ---------------------------------------------------------------- MODE SCAN menu

TEST_F(ScanControlsTest, MenuIsShownUntilAChoice) {
    Script("wait 0.1\ndump menu.txt\nwait 0.1\nkey F2\nwait 1\n");
    EXPECT_EQ(scan::ChooseScanMode(ctx), core::ScanEntry::Step);
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
    std::istringstream dump(dir.Read("menu.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(dump, line);) lines.push_back(line);
    // The dump lists the text rows first and the colours after them, one hex digit per cell.
    // Screen row 19 is index 18, and its colours follow 31 lines later. In the colours, E (14)
    // covers the key names and 4 the words beside them.
    ASSERT_EQ(lines.size(), 61u);
    EXPECT_EQ(lines[18].substr(54, 22), " F1Freq F2File F3Group");
    EXPECT_EQ(lines[31 + 18].substr(54, 22), "EEE44444EE44444EE44444");
    ExpectLabelRestored();
}

// Esc does not leave this menu as it leaves a value entry: it is refused with a message like any
// other wrong key, and the menu waits on. The single 1300 Hz tone belongs to the F2 choice.
TEST_F(ScanControlsTest, MenuRefusesOtherKeysUntilAChoice) {
    hl().PushKey(keys::kEsc);
    hl().PushKey(keys::F(2));
    scan::ChooseScanMode(ctx);
    EXPECT_EQ(Messages(), 1);
    EXPECT_EQ(LastMessage(), "ONLY F1 F2 F3");
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
    EXPECT_EQ(TonesOf(1300), 1);
    ExpectLabelRestored();
}

struct MenuCase {
    const char* name;
    const char* script;  // the pointer and the input after the menu opened
    const char* scanMode;
    long messages;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuInput : public ScanControlsTest, public ::testing::WithParamInterface<MenuCase> {};

// The columns that answer are 440 to 486 for Freq, 496 to 541 for File and 552 to 614 for Group;
// the gaps between them refuse. A click needs only the column. Enter also needs the pointer on the
// menu row: y 288 and 301 are taken, 287 and 310 are not.
TEST_P(MenuInput, ClicksCountAtAnyHeightEnterOnlyOnTheMenuRow) {
    const auto& c = GetParam();
    // Starting from Group still proves the group cases: input that was ignored would leave the
    // menu open for the later F1, and the mode would end as "frequency". The shown group "A" keeps
    // a Group choice from being refused.
    st.scanMode = core::ScanMode::Group;
    st.shownGroup = "A";
    // A wait first, so the menu is open when the input comes; F1 ends it
    // after a refusal.
    Script(std::string("wait 0.1\n") + c.script + "wait 2\nkey F1\nwait 1\n");
    scan::ChooseScanMode(ctx);
    EXPECT_EQ(st.scanMode.Word(), c.scanMode);
    EXPECT_EQ(Messages(), c.messages);
    if (c.messages) {
        EXPECT_EQ(LastMessage(), "ONLY F1 F2 F3");
    }
}

// A refused click is followed by F1: "frequency" after one message.
INSTANTIATE_TEST_SUITE_P(
    Zones, MenuInput,
    ::testing::Values(MenuCase{"ClickOnFreq", "click 460 300\n", "frequency", 0},
                      MenuCase{"ClickAboveFile", "click 520 200\n", "file", 0},
                      MenuCase{"ClickBelowGroup", "click 600 450\n", "group", 0},
                      MenuCase{"ClickBetweenFreqAndFile", "click 490 300\n", "frequency", 1},
                      MenuCase{"EnterOnFile", "move 520 300\nkey Enter\n", "file", 0},
                      MenuCase{"EnterBelowTheMenuRow", "move 520 310\nkey Enter\n", "frequency", 1},
                      MenuCase{"EnterOnTheTopEdgeOfTheRow", "move 520 287\nkey Enter\n", "frequency", 1},
                      MenuCase{"EnterJustInsideTheTop", "move 520 288\nkey Enter\n", "file", 0},
                      MenuCase{"EnterJustInsideTheBottom", "move 520 301\nkey Enter\n", "file", 0},
                      // Every zone edge: strict on both sides.
                      MenuCase{"ClickAt439LeftOfFreq", "click 439 300\n", "frequency", 1},
                      MenuCase{"ClickAt440FirstOfFreq", "click 440 300\n", "frequency", 0},
                      MenuCase{"ClickAt486LastOfFreq", "click 486 300\n", "frequency", 0},
                      MenuCase{"ClickAt487RightOfFreq", "click 487 300\n", "frequency", 1},
                      MenuCase{"ClickAt495LeftOfFile", "click 495 300\n", "frequency", 1},
                      MenuCase{"ClickAt496FirstOfFile", "click 496 300\n", "file", 0},
                      MenuCase{"ClickAt541LastOfFile", "click 541 300\n", "file", 0},
                      MenuCase{"ClickAt542RightOfFile", "click 542 300\n", "frequency", 1},
                      MenuCase{"ClickAt551LeftOfGroup", "click 551 300\n", "frequency", 1},
                      MenuCase{"ClickAt552FirstOfGroup", "click 552 300\n", "group", 0},
                      MenuCase{"ClickAt614LastOfGroup", "click 614 300\n", "group", 0},
                      MenuCase{"ClickAt615RightOfGroup", "click 615 300\n", "frequency", 1}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

// Each zone lies under its own words of the menu row and under no other's.
TEST_F(ScanControlsTest, MenuZonesLieUnderTheirWords) {
    Script("wait 0.1\ndump menu.txt\nwait 0.1\nkey F2\nwait 1\n");
    scan::ChooseScanMode(ctx);
    std::istringstream dump(dir.Read("menu.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(dump, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 18u);
    const std::string& row = lines[18];
    // The words of each choice: from its key to the next key.
    const struct {
        const char* key;
        const char* words;
    } choices[] = {{"F1", "F1Freq"}, {"F2", "F2File"}, {"F3", "F3Group"}};
    // Cells are 8 pixels wide, and zone bounds are exclusive, so low + 1 is the first x that
    // answers and high - 1 the last. F2File starts at column 62 and covers x 496 to 543; its zone
    // answers from 496 to 541. A zone may begin up to one cell before its words. The choices must
    // stand in the order of kMenuZones, as both share the index i.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& zone = display::layout::kMenuZones[i];
        SCOPED_TRACE(choices[i].key);
        const std::size_t at = row.find(choices[i].words);
        ASSERT_NE(at, std::string::npos);
        const int firstX = 8 * static_cast<int>(at);
        const int lastX = 8 * static_cast<int>(at + std::string(choices[i].words).size()) - 1;
        // It begins on its words ...
        EXPECT_GE(zone.x.low + 1, firstX - 8);
        EXPECT_LE(zone.x.low + 1, lastX);
        // ... and reaches no other choice's words.
        for (std::size_t j = 0; j < 3; ++j) {
            if (j == i) continue;
            const std::size_t other = row.find(choices[j].words);
            const int otherFirst = 8 * static_cast<int>(other);
            const int otherLast = 8 * static_cast<int>(other + std::string(choices[j].words).size()) - 1;
            // Two spans are apart when one ends before the other begins, so either half is enough.
            EXPECT_TRUE(zone.x.high - 1 < otherFirst || zone.x.low + 1 > otherLast) << choices[j].key;
        }
    }
}

// The button is still down from the click that opened the menu. Until it is released the pointer
// is brought to y 302 while x stays at 500. That x lies in the File zone, yet the result is
// Frequency from the later F1, so the held press must not count as a choice.
TEST_F(ScanControlsTest, MenuHoldsThePointerOnTheMenuRowWhileTheButtonIsDown) {
    Script("press 500 280\nwait 0.5\nrelease\nwait 0.1\nkey F1\nwait 1\n");
    ctx.io.keyboard.Poll();  // the pass whose click opened the menu
    ctx.io.mouse.Buttons();
    scan::ChooseScanMode(ctx);
    EXPECT_EQ(st.scanMode, core::ScanMode::Frequency);
    EXPECT_EQ(ctx.io.mouse.X(), 500);
    EXPECT_EQ(ctx.io.mouse.Y(), 302);
}

// Unlike a wrong key, F3 without a shown group closes the menu: no second key is queued, the call
// returns, the old mode stays and the label is back.
TEST_F(ScanControlsTest, GroupChoiceNeedsAShownGroup) {
    st.scanMode = core::ScanMode::File;
    hl().PushKey(keys::F(3));
    scan::ChooseScanMode(ctx);
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
    EXPECT_EQ(LastMessage(), "NO GROUP DISPLAYED");
    ExpectLabelRestored();

    // A memory stored with an empty group counts as a shown group.
    st.shownGroup = "";
    hl().PushKey(keys::F(3));
    scan::ChooseScanMode(ctx);
    EXPECT_EQ(st.scanMode, core::ScanMode::Group);
}

// Keeps the rule that SkipSwitch tests from the other side: a group scan on a marked memory runs
// with skipping off. Here the menu choice sets skipOff from 0 to -1 itself, without a message.
TEST_F(ScanControlsTest, GroupChoiceOnAMarkedMemorySwitchesSkippingOff) {
    st.shownName = "*MARKED";
    st.shownGroup = "A";
    st.skipOff = 0;
    hl().PushKey(keys::F(3));
    scan::ChooseScanMode(ctx);
    EXPECT_EQ(st.scanMode, core::ScanMode::Group);
    EXPECT_EQ(st.skipOff, -1);
    EXPECT_EQ(Messages(), 0);
}

}  // namespace
