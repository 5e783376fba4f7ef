#include <gtest/gtest.h>

#include <string>

#include "Scenario.h"

namespace {

using scenario::DumpRow;
using scenario::IniFields;
using scenario::IniText;

TEST(MemoryScenario, NameGroupSkipAndListChoice) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    dir.Write("mok.mem", "1445000,\"LOW\",\"AM-N\",\" Low\"\r\n");
    const auto r = scenario::Run(dir,
                                 "wait 0.5\n"
                                 "key F6\ntype Tower\nkey Enter\nwait 0.5\n"
                                 "key F7\ntype air\nkey Enter\nwait 0.5\n"
                                 "key *\nwait 0.5\n"
                                 // The list: "a" is the memory at 144.5 MHz, which then gets its mark.
                                 "key F9\nwait 0.5\nkey a\nwait 0.5\n"
                                 "key *\nwait 0.5\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(dir.Read("mok.mem"),
              "1445000,\"LOW\",\"AM-N\",\"*Low\"\r\n"
              "1455000,\"AIR\",\"FM-N\",\"*Tower\"\r\n");
    EXPECT_NE(DumpRow(r, 2).find("144.500.000 Hz"), std::string::npos) << DumpRow(r, 2);
    EXPECT_NE(DumpRow(r, 4).find("*Low"), std::string::npos) << DumpRow(r, 4);
    EXPECT_FALSE(dir.ExistsStartingWith("dummy.$$$"));
}

TEST(MemoryScenario, DeleteThenBandSetup) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    dir.Write("mok.mem", "1445000,\"LOW\",\"AM-N\",\" Low\"\r\n1455000,\"AIR\",\"FM-N\",\" Tower\"\r\n");
    dir.Write("mok.set", "1300000,1500000,250,AM-W,Wide band\r\n");
    const auto r = scenario::Run(dir,
                                 "wait 0.5\n"
                                 "key Alt-F1\nwait 0.5\ntype y\nkey Enter\nwait 0.5\n"
                                 "key Alt-F4\nwait 0.5\nkey a\nwait 0.5\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(dir.Read("mok.mem"), "1445000,\"LOW\",\"AM-N\",\" Low\"\r\n");
    EXPECT_NE(DumpRow(r, 2).find("AM-W"), std::string::npos) << DumpRow(r, 2);
    EXPECT_NE(DumpRow(r, 3).find("150.000.000 Hz"), std::string::npos) << DumpRow(r, 3);
    EXPECT_NE(DumpRow(r, 4).find("130.000.000 Hz"), std::string::npos) << DumpRow(r, 4);
}

}  // namespace
