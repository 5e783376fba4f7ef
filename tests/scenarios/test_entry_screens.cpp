// Every typed entry and the delete question, caught while the operator types
// on the demo's panel, held against a committed fixture of text dumps
// (tests/fixtures/entry-screens.txt): where each field is wiped, where the
// typing is echoed and in which colour, and what the rest of the panel shows
// meanwhile. When the screens are meant to change, write it again with
//   MOK_UPDATE_FIXTURES=1 build/test_scenarios --gtest_filter='EntryScreens.*'
// and review the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(MOK_SOURCE_DIR) / "tests" / "fixtures" / "entry-screens.txt";

struct Screen {
    const char* name;
    const char* keys;  // script lines up to the dump
};

// Two rounds of typing, so an echo that moves on wrongly shows too.
const Screen kScreens[] = {
    {"F1 frequency", "key F1\nwait 0.2\ntype 14\nwait 0.1\ntype 52\n"},
    {"F2 step", "key F2\nwait 0.2\ntype 6\nwait 0.1\ntype 25\n"},
    {"F4 upper limit", "key F4\nwait 0.2\ntype 14\nwait 0.1\ntype 70\n"},
    {"F5 lower limit", "key F5\nwait 0.2\ntype 14\nwait 0.1\ntype 30\n"},
    {"F6 name", "key F6\nwait 0.2\ntype Ca\nwait 0.1\ntype ll\n"},
    {"F7 group", "key F7\nwait 0.2\ntype 2m\nwait 0.1\ntype  b\n"},
    {"Alt-F6 pause scan", "key Alt-F6\nwait 0.2\ntype 2\nwait 0.1\ntype 5\n"},
    {"Alt-F7 pause busy", "key Alt-F7\nwait 0.2\ntype 1\nwait 0.1\ntype 0\n"},
    {"Alt-F8 shift", "key Alt-F8\nwait 0.2\ntype 60\nwait 0.1\ntype 0\n"},
    {"Ctrl-F1 priority frequency", "key Ctrl-F1\nwait 0.2\ntype 14\nwait 0.1\ntype 50\n"},
    {"Alt-F9 MODE SCAN menu", "key Alt-F9\n"},
    {"Alt-F1 delete question", "key Alt-F1\nwait 0.5\ntype n\n"},
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The dump of one screen, under a heading naming it.
std::string Capture(const Screen& screen) {
    testing_support::TempDir dir;
    const fs::path demo = fs::path(MOK_SOURCE_DIR) / "demo";
    for (const auto& entry : fs::directory_iterator(demo))
        fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
    const std::string script = std::string("wait 1\n") + screen.keys + "wait 0.2\ndump entry.txt\nwait 0.1\n";
    const auto r =
        scenario::Run(dir, script, dir.Read("stations.txt"), {"--clock-start", "2024-05-01 12:00:00"});
    EXPECT_EQ(r.exitCode, 0) << screen.name << ": " << r.stderrText;
    return std::string("== ") + screen.name + "\n" + (dir.Exists("entry.txt") ? dir.Read("entry.txt") : "");
}

TEST(EntryScreens, MatchTheCommittedTextDumps) {
    std::vector<std::string> captured;
    std::string all;
    for (const Screen& screen : kScreens) {
        captured.push_back(Capture(screen));
        all += captured.back();
    }
    if (std::getenv("MOK_UPDATE_FIXTURES") != nullptr) {
        std::ofstream(kFixture, std::ios::binary | std::ios::trunc) << all;
        GTEST_SKIP() << "fixture written to " << kFixture;
    }
    const std::string expected = ReadFile(kFixture);
    // Screen by screen, so a failure names the one that changed.
    std::size_t at = 0;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        const std::string theirs = expected.substr(std::min(at, expected.size()), captured[i].size());
        EXPECT_EQ(captured[i], theirs) << kScreens[i].name;
        at += captured[i].size();
    }
    EXPECT_EQ(at, expected.size());
}

}  // namespace
