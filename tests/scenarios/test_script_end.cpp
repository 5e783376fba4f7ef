// A script that ends on a panel key: the program takes that key and acts on
// it before it quits, however long its handler takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Scenario.h"

namespace {

struct EndCase {
    const char* name;
    const char* script;
    std::function<void(const testing_support::TempDir&, const scenario::Result&)> check;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ScriptEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ScriptEnd, TheLastKeyIsActedOn) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", scenario::IniText({}));
    dir.Write("mok.mem", "");
    const auto r = scenario::Run(dir, GetParam().script, "1300000\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    GetParam().check(dir, r);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScriptEnd,
    testing::Values(
        // The mode key after FM-N gives FM-W.
        EndCase{"ModeKey", "wait 1\nkey F3\n",
                [](const testing_support::TempDir&, const scenario::Result& r) {
                    EXPECT_NE(r.textDump.find("Mode: FM-W"), std::string::npos) << r.textDump;
                }},
        EndCase{"SaveSettings", "wait 1\nkey F8\n",
                [](const testing_support::TempDir& dir, const scenario::Result&) {
                    EXPECT_TRUE(dir.Exists("mok.sav"));
                }},
        EndCase{"TypedFrequency", "wait 1\nkey F1\ntype 145.6\nkey Enter\n",
                [](const testing_support::TempDir&, const scenario::Result& r) {
                    EXPECT_NE(r.textDump.find("Frequency: 145.600.000"), std::string::npos) << r.textDump;
                }}),
    testing_support::PrintedName{});

}  // namespace
