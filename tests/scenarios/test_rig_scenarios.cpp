// Scripted scans of the real program over a real rigctld (Hamlib's dummy rig,
// STRENGTH fixed at -12 dB), through the rigctl text client and through
// libhamlib's network backend: a squelch below the level stops the scan on
// the first channel, one above it lets the scan run on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "Scenario.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Rigctld.h"

namespace {

using testing_support::Rigctld;

long long RigFrequency(const Rigctld& rig) {
    std::istringstream in(rig.Ask("f"));
    long long hz = 0;
    in >> hz;
    return hz;
}

struct Case {
    const char* name;
    std::vector<std::string> link;  // the receiver options, less the address
};

class RigScan : public ::testing::TestWithParam<Case> {};

TEST_P(RigScan, StopsOnABusyChannelOnlyBelowTheSquelch) {
    if (!testing_support::Have("rigctld") || !testing_support::Have("rigctl")) GTEST_SKIP() << "no rigctld";
    for (const char* squelch : {"-20", "0"}) {
        SCOPED_TRACE(squelch);
        Rigctld rig;
        testing_support::TempDir dir;
        scenario::IniFields ini;  // PAUSE BUSY 0: a busy channel stops the scan
        ini.sound = "soundoff";
        dir.Write("mok.ini", scenario::IniText(ini));
        dir.Write("mok.mem", "9999000,\"END\",\"FM-N\",\" END\"\r\n");
        std::vector<std::string> args = GetParam().link;
        for (const std::string& a : {std::string("--rig-file"), rig.Address(), std::string("--busy"),
                                     std::string("level"), std::string("--squelch"), std::string(squelch)})
            args.push_back(a);
        const auto r = scenario::Run(dir, "wait 0.1\nkey Alt-F2\nwait 1\ndump now.txt\n", "", args);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        const std::string dump = dir.Read("now.txt");
        const long long hz = RigFrequency(rig);
        if (std::string(squelch) == "-20") {
            // Stopped at once on the first step up from 145.500 MHz.
            EXPECT_NE(dump.find("AF2 off"), std::string::npos) << dump;
            EXPECT_EQ(hz, 145512500);
        } else {
            EXPECT_NE(dump.find("AF2  on"), std::string::npos) << dump;
            EXPECT_NE(hz, 145512500);  // ran on (and may have wrapped at the upper limit)
        }
    }
}

// A rigctl server without levels (SDR++'s) cannot tell a busy channel: the
// program says so once, and the scan runs without stopping.
TEST(RigNotice, AServerWithoutLevelsIsToldOnceAndTheScanNeverStops) {
    testing_support::FakeRigctlServer server([](const std::string& line) -> std::string {
        if (line.rfind("F ", 0) == 0 || line.rfind("M ", 0) == 0) return "RPRT 0\n";
        if (line == "f") return "145500000\n";
        return "RPRT 1\n";
    });
    testing_support::TempDir dir;
    scenario::IniFields ini;
    ini.sound = "soundoff";
    dir.Write("mok.ini", scenario::IniText(ini));
    const auto r = scenario::Run(dir, "wait 0.5\ndump first.txt\nkey Alt-F2\nwait 2\n", "",
                                 {"--receiver", "net", "--rig-file", server.Address()});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(dir.Read("first.txt").find("NO BUSY SIGNAL, NO STOPS"), std::string::npos);
    EXPECT_NE(r.textDump.find("AF2  on"), std::string::npos);
}

// A receiver that stops answering once the scan begins: each call waits
// out its limit in real time and the virtual clock passes as much, so the
// script's four seconds hold about four seconds of calls (not thousands of
// them, each a quarter of a second of real time).
TEST(RigStall, AReceiverThatStopsAnsweringCostsTheScriptItsRealTime) {
    std::atomic<bool> silent{false};
    testing_support::FakeRigctlServer server([&](const std::string& line) -> std::string {
        if (line.find("F ") != std::string::npos) silent = true;
        return silent ? "" : testing_support::RigctldAnswer(line, 0, -40);
    });
    testing_support::TempDir dir;
    scenario::IniFields ini;
    ini.sound = "soundoff";
    dir.Write("mok.ini", scenario::IniText(ini));
    const auto r = scenario::Run(dir, "key Alt-F2\nwait 4\n", "",
                                 {"--receiver", "net", "--rig-file", server.Address(), "--timeout", "0.25"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto commands = server.Commands();
    const auto first = std::find_if(commands.begin(), commands.end(),
                                    [](const std::string& c) { return c.find("F ") != std::string::npos; });
    const auto unanswered = static_cast<double>(commands.end() - first);
    EXPECT_GE(unanswered, 4);
    EXPECT_LE(unanswered, 4 / 0.25 + 2);
}

INSTANTIATE_TEST_SUITE_P(Links, RigScan,
                         ::testing::Values(Case{"Net", {"--receiver", "net"}},
                                           Case{"HamlibNetworkBackend",
                                                {"--receiver", "hamlib", "--model", "2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
