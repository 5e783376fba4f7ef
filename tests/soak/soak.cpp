// The long run: 24 hours of virtual time scanning the demo band with ADD AUT
// on against a busy stations plan, headless. Not part of the test command;
// run it with scripts/soak. Afterwards the memory file must be sorted, parse,
// and hold each found frequency once, and the process must not have grown.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "Scenario.h"
#include "memories/MemoryFile.h"

namespace {

TEST(Soak, TwentyFourHoursOfScanningWithAutoAdd) {
    testing_support::TempDir dir;
    scenario::IniFields ini;
    ini.pauseBusy = "2";
    ini.signalInput = "minix";
    ini.priorityInterval = "200";
    dir.Write("mok.ini", scenario::IniText(ini));
    dir.Write("mok.mem",
              "1441000,\"HOME\",\"FM-N\",\" REPEATER\"\r\n"
              "1450000,\"\",\"FM-N\",\" CALLING\"\r\n"
              "9999999,\"END\",\"FM-N\",\" \"\r\n");
    std::string stations;
    std::set<float> busy;
    for (int i = 0; i < 24; ++i) {
        const float f = 1440000 + 125.0f * static_cast<float>((i * 37) % 161);
        busy.insert(f);
        char line[64];
        std::snprintf(line, sizeof line, "%.0f,%d,%d,%d\n", f, 20 + i, 5 + i % 7, 30 + 3 * i);
        stations += line;
    }
    const double hours = 24;
    const std::string script = "key Alt-F3\nkey Space\nwait " + std::to_string(hours * 3600) + "\n";
    auto r = scenario::Run(dir, script, stations, {}, 3600);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    const std::string file = dir.Read("mok.mem");
    const auto records = memories::ParseMemoryFile(file);
    std::map<float, int> count;
    for (std::size_t i = 0; i < records.size(); ++i) {
        ++count[records[i].frequency];
        if (i > 0) {
            EXPECT_LT(records[i - 1].frequency, records[i].frequency) << "unsorted at " << i;
        }
    }
    for (const auto& [f, n] : count) EXPECT_EQ(n, 1) << f;
    int found = 0;
    for (float f : busy) {
        if (count.count(f)) ++found;
    }
    EXPECT_GT(found, 12);
    EXPECT_TRUE(count.count(1441000) && count.count(1450000) && count.count(9999999));
    EXPECT_LT(r.peakMemoryKb, 64 * 1024);

    std::printf(
        "soak: %.0f h virtual in %.1f s real, %zu records (%zu bytes), %d of %zu stations found, "
        "%zu receiver writes, peak memory %ld kB\n",
        hours, r.realSeconds, records.size(), file.size(), found, busy.size(), r.serialLog.size(),
        r.peakMemoryKb);
}

}  // namespace
