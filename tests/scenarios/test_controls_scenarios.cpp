// Whole scripted runs against the simulated receiver: the scan controls and
// the keys that choose what is scanned, judged by the serial log, the memory
// file and the final screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Scenario.h"

namespace {

using scenario::IniFields;
using scenario::IniText;

std::string Record(const std::string& frequency, const std::string& group, const std::string& name) {
    return frequency + ",\"" + group + "\",\"FM-N\",\"" + name + "\"\r\n";
}

const std::string kEndMarker = Record("9999999", "END", " ");

// A plan with nothing active inside the band.
const std::string kQuietBand = "1300000\n";

struct Tuning {
    double seconds;
    long frequency;
};

// The frequencies the receiver was tuned to, in order, from the frequency
// blocks of the log (each tuning sends its block twice: counted once).
std::vector<Tuning> Tunings(const scenario::Result& r) {
    std::vector<Tuning> tunings;
    for (const auto& w : scenario::ParseLog(r)) {
        unsigned b0, b1, b2, b3, b4, b5;
        if (std::sscanf(w.hex.c_str(), "%x %x %x %x %x %x", &b0, &b1, &b2, &b3, &b4, &b5) != 6 || b0 != 0x0A)
            continue;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02X%02X%02X%X", b1, b2, b3, b4 >> 4);
        const long frequency = std::strtol(digits, nullptr, 10);
        if (tunings.empty() || tunings.back().frequency != frequency)
            tunings.push_back({w.seconds, frequency});
    }
    return tunings;
}

std::vector<long> Frequencies(const std::vector<Tuning>& tunings) {
    std::vector<long> out;
    for (const auto& t : tunings) out.push_back(t.frequency);
    return out;
}

bool Contains(const std::vector<long>& v, long f) { return std::find(v.begin(), v.end(), f) != v.end(); }

TEST(ControlsScenario, FrequencyScanWrapsAtTheUpperLimit) {
    testing_support::TempDir dir;
    IniFields ini;
    ini.frequency = "1459750";
    dir.Write("mok.ini", IniText(ini));
    const auto r = scenario::Run(dir, "key Alt-F2\nwait 2\nkey Alt-F2\nwait 1\n", kQuietBand);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto f = Frequencies(Tunings(r));
    // The scan starts in the first pass, before the start frequency was sent.
    ASSERT_GE(f.size(), 5u);
    EXPECT_EQ(std::vector<long>(f.begin(), f.begin() + 5),
              (std::vector<long>{1459875, 1460000, 1440000, 1440125, 1440250}));
    EXPECT_NE(scenario::DumpRow(r, 13).find("off"), std::string::npos);
}

TEST(ControlsScenario, FileScanPassesAMarkedMemoryAndStoresTheBusyFind) {
    testing_support::TempDir dir;
    IniFields ini;
    ini.frequency = "1440000";
    ini.pauseBusy = "0";
    dir.Write("mok.ini", IniText(ini));
    dir.Write("mok.mem", Record("1445000", "", " ONE") + Record("1450000", "", "*MARKED") +
                             Record("1452500", "", " BUSY") + Record("1457500", "", " AFTER") + kEndMarker);
    // MODE SCAN: file; ADD AUT on; SCAN on.
    const auto r = scenario::Run(dir, "key Alt-F9\nkey F2\nkey Alt-F3\nkey Alt-F2\nwait 5\n", "1452500,40\n",
                                 {"--clock-start", "1994-12-21 10:06:00"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto f = Frequencies(Tunings(r));
    EXPECT_EQ(f, (std::vector<long>{1440000, 1445000, 1452500}));  // stopped on the busy memory
    EXPECT_FALSE(Contains(f, 1450000));
    const std::string memories = dir.Read("mok.mem");
    EXPECT_NE(memories.find("1452500,\"SCANNED\",\"FM-N\",\" 21-12-1994 10:06:"), std::string::npos)
        << memories;
    EXPECT_NE(memories.find("1450000,\"\",\"FM-N\",\"*MARKED\""), std::string::npos) << memories;
}

TEST(ControlsScenario, PauseBusyOneHoldsUntilTheStationDrops) {
    testing_support::TempDir dir;
    IniFields ini;
    ini.frequency = "1440000";
    dir.Write("mok.ini", IniText(ini));
    dir.Write("mok.mem", Record("1445000", "", " ONE") + Record("1450000", "", " HOLD") +
                             Record("1455000", "", " NEXT") + kEndMarker);
    // PAUSE BUSY 1 typed; file scan; the station is on for the first 4 s.
    const auto r =
        scenario::Run(dir, "key Alt-F7\ntype 1\nkey Enter\nkey Alt-F9\nkey F2\nkey Alt-F2\nwait 8\n",
                      "1450000,40,4,1000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto t = Tunings(r);
    const auto f = Frequencies(t);
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(std::vector<long>(f.begin(), f.begin() + 4),
              (std::vector<long>{1440000, 1445000, 1450000, 1455000}));
    EXPECT_LT(t[2].seconds, 4.0);
    EXPECT_GE(t[3].seconds, 4.0);                              // held on the busy memory until it dropped
    EXPECT_EQ(scenario::DumpRow(r, 12).substr(65, 3), " 1 ");  // PAUSE BUSY as typed
    EXPECT_EQ(scenario::DumpRow(r, 13).substr(15, 3), " on");  // and the scan goes on
}

TEST(ControlsScenario, GroupScanKeepsToTheShownGroup) {
    testing_support::TempDir dir;
    IniFields ini;
    ini.frequency = "1440000";
    dir.Write("mok.ini", IniText(ini));
    dir.Write("mok.mem", Record("1445000", "A", " A1") + Record("1447500", "B", " B1") +
                             Record("1450000", " A ", " A2") + Record("1452500", "B", " B2") + kEndMarker);
    // Tune a member of A, choose group scanning, scan.
    const auto r = scenario::Run(
        dir, "key F1\ntype 1445000\nkey Enter\nkey Alt-F9\nkey F3\nkey Alt-F2\nwait 4\nkey Alt-F2\nwait 1\n",
        kQuietBand);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto f = Frequencies(Tunings(r));
    ASSERT_GE(f.size(), 4u);
    for (std::size_t i = 0; i < f.size(); ++i) EXPECT_TRUE(f[i] == 1445000 || f[i] == 1450000) << f[i];
    EXPECT_TRUE(Contains(f, 1450000));
}

TEST(ControlsScenario, BusyPriorityLookStopsTheScanOnThePriorityChannel) {
    testing_support::TempDir dir;
    IniFields ini;
    ini.frequency = "1440000";
    ini.priorityFrequency = "1450000";
    ini.priorityInterval = "5";
    dir.Write("mok.ini", IniText(ini));
    // Frequency scan with the watch on; only the priority channel is active.
    const auto r = scenario::Run(dir, "key Ctrl-F2\nkey Alt-F2\nwait 6\n", "1450000,40\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto f = Frequencies(Tunings(r));
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), 1450000);
    EXPECT_LE(f.size(), 8u);  // a few scan steps, then the look, then nothing
    // SCAN and PRI both off on the panel.
    EXPECT_EQ(scenario::DumpRow(r, 13).substr(15, 3), "off");
    EXPECT_EQ(scenario::DumpRow(r, 21).substr(40, 3), "off");
}

TEST(ControlsScenario, MegahertzEntryTunesAndEscLeavesAnEntryThenQuitsAtThePanel) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    // 145.8 in MHz; then an entry left with Esc; then Esc at the panel ends
    // the run, so the scan switched on after it never runs.
    const auto r = scenario::Run(dir,
                                 "wait 0.5\nkey F1\ntype 145.8\nkey Enter\nwait 1\n"
                                 "key F1\ntype 1450\nkey Esc\nwait 1\nkey Esc\nwait 1\nkey Alt-F2\nwait 2\n",
                                 kQuietBand);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Frequencies(Tunings(r)), (std::vector<long>{1455000, 1458000}));
    EXPECT_NE(scenario::DumpRow(r, 2).find("145.800.000 Hz"), std::string::npos) << scenario::DumpRow(r, 2);
    EXPECT_EQ(scenario::DumpRow(r, 13).substr(15, 3), "off");
}

}  // namespace
