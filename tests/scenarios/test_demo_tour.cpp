// The demo's tour, run headless on a copy of demo/ as the README shows: the
// scan moves on from every busy station, ADD AUT stores finds, and the tour
// leaves no file of its own behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "Scenario.h"

namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(DemoTour, ScanMovesOnAndStoresScannedFinds) {
    testing_support::TempDir dir;
    const fs::path demo = fs::path(MOK_SOURCE_DIR) / "demo";
    // Besides what the command line names, the program's own hit log and the
    // lock file its stores take beside the memory file.
    std::set<std::string> expected = {"script.txt", "serial.log", "dump.txt",         "stderr.txt",
                                      "stdout.txt", "hits.csv",   "memories.txt.lock"};
    for (const auto& entry : fs::directory_iterator(demo)) {
        fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
        expected.insert(entry.path().filename().string());
    }
    const std::string memoriesBefore = dir.Read("memories.txt");
    const auto r = scenario::Run(dir, dir.Read("tour.txt"), dir.Read("stations.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;

    EXPECT_GT(Count(dir.Read("memories.txt"), "\"SCANNED\""), Count(memoriesBefore, "\"SCANNED\""))
        << dir.Read("memories.txt");

    // A hold lasts while its station is on; none of the stations a scan
    // stops on (the skip-marked ones are passed over) stays on for 35 s.
    // The tour stops the scan at 103 s.
    constexpr double kScanStops = 103;
    double last = 0;
    std::string lastHex;
    double longest = 0;
    for (const auto& w : scenario::ParseLog(r)) {
        if (w.seconds > kScanStops) break;
        if (w.hex.rfind("0A ", 0) != 0 || w.hex == lastHex) continue;
        if (!lastHex.empty()) longest = std::max(longest, w.seconds - last);
        last = w.seconds;
        lastHex = w.hex;
    }
    longest = std::max(longest, kScanStops - last);
    EXPECT_LT(longest, 35) << "the scan held on one channel for " << longest << " s";

    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, expected) << "the tour writes only what the command line names";
}

}  // namespace
