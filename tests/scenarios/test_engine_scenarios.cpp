// Whole runs of the program for the main loop and the scan step: the first
// tuning, the memory at the start frequency, the wrong key, REDRAW, Esc and a
// file scan that stores its find.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"

namespace {

using scenario::IniFields;
using scenario::IniText;
using scenario::ParseLog;

// The blocks one tuning to 1455000 sends, in order: the 0A and 16 pair, then the same pair again.
// The frequency is packed two digits to a byte, so 14 55 00 and the first digit of the next 00
// read 1455000.
const char* kTuning[] = {"0A 14 55 00 00 0D", "16 14 55 00 00 0D", "0A 14 55 00 00 0D", "16 14 55 00 00 0D"};

// Drops the times and keeps repeated blocks, so a test can compare the whole sequence sent.
std::vector<std::string> Hex(const scenario::Result& r) {
    std::vector<std::string> out;
    for (const auto& w : ParseLog(r)) out.push_back(w.hex);
    return out;
}

// Row `row` (1-based) of a text dump file written by a "dump" line.
std::string DumpFileRow(const testing_support::TempDir& dir, const std::string& name, int row) {
    std::istringstream in(dir.Read(name));
    std::string line;
    // The loop body is empty because the condition does the reading: for row 7 the seventh getline
    // leaves that row in line. The count is tested first, so no row past it is read.
    for (int i = 0; i < row && std::getline(in, line); ++i) {
    }
    return line;
}

// gtest builds a new fixture for each test, so every test starts in its own directory with the
// default mok.ini already written.
class EngineScenario : public ::testing::Test {
protected:
    EngineScenario() { dir.Write("mok.ini", IniText(IniFields{})); }
    testing_support::TempDir dir;
};

TEST_F(EngineScenario, FirstPassTunesOnceWithItsPauses) {
    const auto r = scenario::Run(dir, "wait 2\n", "1400000");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto writes = ParseLog(r);
    // An ASSERT, because the loop below indexes four entries and must not run on a shorter log.
    ASSERT_EQ(writes.size(), 4u);  // an idle panel sends nothing more
    // Three gaps between four blocks: pauses[i - 1] is the wait before block i.
    const double pauses[] = {0.05, 0.05, 0.05};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].hex, kTuning[i]);
        if (i > 0) {
            EXPECT_NEAR(writes[i].seconds - writes[i - 1].seconds, pauses[i - 1], 0.0015);
        }
    }
}

TEST_F(EngineScenario, MemoryAtStartFrequencyIsShownAndItsModeSentAtOnce) {
    dir.Write("mok.mem", "1455000,\"POLICE\",\"AM-N\",\" CAR 7\"\r\n");
    const auto r = scenario::Run(dir, "wait 1\n", "1400000");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Both mode blocks start with 14 instead of 16, so the memory's AM-N is in force from the
    // first tuning and no FM-N block goes out before it.
    EXPECT_EQ(Hex(r), (std::vector<std::string>{"0A 14 55 00 00 0D", "14 14 55 00 00 0D", "0A 14 55 00 00 0D",
                                                "14 14 55 00 00 0D"}));
    // substr counts from 0, so the name starts at the 15th character of the row.
    EXPECT_EQ(scenario::DumpRow(r, 4).substr(14, 6), " CAR 7");
    EXPECT_EQ(scenario::DumpRow(r, 5).substr(15, 6), "POLICE");
    EXPECT_EQ(scenario::DumpRow(r, 2).substr(35, 6), " AM-N ");
}

TEST_F(EngineScenario, WrongKeyShowsTheMessageAndSendsAgain) {
    const auto r = scenario::Run(dir, "wait 1\nkey a\nwait 0.5\ndump during.txt\nwait 1\n", "1400000");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(DumpFileRow(dir, "during.txt", 7).substr(35, 23), "OUCH! WRONG KEY PRESSED");
    EXPECT_EQ(scenario::DumpRow(r, 7).find("OUCH"), std::string::npos);  // wiped after its second
    const auto writes = ParseLog(r);
    ASSERT_EQ(writes.size(), 8u);
    // Blocks 0 to 3 belong to the start; the fifth may not come before the key at 1 s, which ties
    // the second set to the key press.
    EXPECT_GE(writes[4].seconds, 1.0);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(writes[i].hex, kTuning[i % 4]);
}

TEST_F(EngineScenario, RedrawIsNoWrongKeyAndSendsNothing) {
    const auto r = scenario::Run(dir, "wait 1\nkey Ctrl-F10\nwait 0.5\ndump after.txt\nwait 1\n", "1400000");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(ParseLog(r).size(), 4u);
    EXPECT_EQ(DumpFileRow(dir, "after.txt", 7).find("OUCH"), std::string::npos);
}

TEST_F(EngineScenario, EscEndsTheProgramAtOnce) {
    // The wait and dump after Esc are there only to show that they are not carried out.
    const auto r = scenario::Run(dir, "wait 1\nkey Esc\nwait 2\ndump late.txt\n", "1400000");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(ParseLog(r).size(), 4u);
    EXPECT_FALSE(dir.Exists("late.txt"));  // nothing ran after Esc
}

TEST_F(EngineScenario, FileScanStopsOnBusyMemoryAndStoresItOnlyWithoutGroup) {
    // Only the memory at 1443000 has a group of its own; 1441000 and 1447000 have none, so either
    // could be stored as a find.
    const std::string memories =
        "1441000,\"\",\"FM-N\",\" A\"\r\n1443000,\"POLICE\",\"AM-N\",\" B\"\r\n"
        "1447000,\"\",\"FM-N\",\" C\"\r\n9000000,\"END\",\"FM-N\",\"\"\r\n";
    struct Case {
        const char* busy;
        std::vector<std::string> tuned;
        // The expected text stops before the last digit of the seconds, which depends on when the
        // scan reaches the memory.
        const char* storedLine;  // nullptr: the file stays as it was
    } cases[] = {
        {"1447000",
         {"1455000", "1441000", "1443000", "1447000"},
         "1447000,\"SCANNED\",\"FM-N\",\" 21-12-1994 10:06:0"},
        {"1443000", {"1455000", "1441000", "1443000"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        // Written anew for each case, since the first one changes the file by storing its find.
        dir.Write("mok.mem", memories);
        // MODE SCAN file, ADD AUT on, SCAN on.
        const auto r =
            scenario::Run(dir, "wait 1\nkey Alt-F9\nkey F2\nkey Alt-F3\nkey Alt-F2\nwait 5\n", c.busy);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        std::vector<std::string> tuned;
        for (const auto& hex : Hex(r)) {
            if (hex.rfind("0A ", 0) != 0) continue;
            // Picks the seven digits out of the spaced hex: "0A 14 41 00 00 0D" gives 14, 41, 00
            // and 0, so 1441000.
            const std::string digits =
                hex.substr(3, 2) + hex.substr(6, 2) + hex.substr(9, 2) + hex.substr(12, 1);
            // Each tuning sends its 0A block twice; comparing with the last entry counts it once,
            // yet a later return to the same frequency would still be listed.
            if (tuned.empty() || tuned.back() != digits) tuned.push_back(digits);
        }
        EXPECT_EQ(tuned, c.tuned);
        EXPECT_NE(scenario::DumpRow(r, 13).find("AF2 off"), std::string::npos);  // the scan stopped
        const std::string after = dir.Read("mok.mem");
        if (c.storedLine) {
            EXPECT_NE(after.find(c.storedLine), std::string::npos) << after;
        } else {
            // The whole file is compared, so a change to any other record would fail as well.
            EXPECT_EQ(after, memories);
        }
    }
}

}  // namespace
