// Short clicks, as a person makes them, with the key-click tone on: each is
// seen by the pass that acts on it, and by no other, however long the tone
// and the receiver commands of that pass take.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"

namespace {

// The frequencies tuned, in order, each once (every tuning sends its block twice).
std::vector<long> Tunings(const scenario::Result& r) {
    std::vector<long> tunings;
    for (const auto& w : scenario::ParseLog(r)) {
        unsigned b0, b1, b2, b3, b4, b5;
        if (std::sscanf(w.hex.c_str(), "%x %x %x %x %x %x", &b0, &b1, &b2, &b3, &b4, &b5) != 6 || b0 != 0x0A)
            continue;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02X%02X%02X%X", b1, b2, b3, b4 >> 4);
        const long f = std::strtol(digits, nullptr, 10);
        if (tunings.empty() || tunings.back() != f) tunings.push_back(f);
    }
    return tunings;
}

struct ClickCase {
    const char* name;
    const char* click;  // script lines of the click, at 1 s
    std::vector<long> tunings;
    bool wrongKey;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class ShortClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ShortClick, IsSeenOnce) {
    const ClickCase& c = GetParam();
    testing_support::TempDir dir;
    scenario::IniFields ini;  // sound on
    dir.Write("mok.ini", scenario::IniText(ini));
    const std::string mid = (dir.Path() / "mid.txt").string();
    // The message line is looked at half a second after the click, while a
    // wrong-key message would still show.
    const std::string script = std::string("wait 1\n") + c.click + "wait 0.5\ndump " + mid + "\nwait 1.5\n";
    const auto r = scenario::Run(dir, script, "1300000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(Tunings(r), c.tunings);
    std::ifstream in(mid);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("OUCH! WRONG KEY PRESSED") != std::string::npos, c.wrongKey) << text.str();
}

// The scope point (400, 392) is column 331 of row 1: 23 steps of 12.5 kHz above 144 MHz.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ShortClick,
    ::testing::Values(
        ClickCase{"PressOnTheScope", "press 400 392\nwait 0.03\nrelease\n", {1455000, 1442875}, false},
        ClickCase{"ClickOnTheScope", "click 400 392\n", {1455000, 1442875}, false},
        ClickCase{"PressBesideTheButtons", "press 160 300\nwait 0.03\nrelease\n", {1455000}, true},
        ClickCase{"ClickBesideTheButtons", "click 160 300\n", {1455000}, true},
        ClickCase{"PressOnTheUpArrow", "press 232 142\nwait 0.03\nrelease\n", {1455000, 1455125}, false},
        ClickCase{
            "PressOnTheDoubleUpArrow", "press 265 142\nwait 0.03\nrelease\n", {1455000, 1455125}, false},
        ClickCase{"RightPressAnywhere", "press 400 392 right\nwait 0.03\nrelease\n", {1455000}, true}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

}  // namespace
