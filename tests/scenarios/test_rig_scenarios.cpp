// Scripted scans of the real program over a real rigctld (Hamlib's dummy rig,
// STRENGTH fixed at -12 dB), through the rigctl text client and through
// libhamlib's network backend: a squelch below the level stops the scan on
// the first channel, one above it lets the scan run on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Scenario.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Rigctld.h"

extern char** environ;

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

// SIGTERM or SIGINT while a call waits on a receiver that has stopped
// answering ends the program as QUIT does: exit 0, the text dump written,
// long before the call's own limit (30 s) would have ended it.
TEST(RigSignals, ATerminationSignalDuringAStalledCallEndsTheProgramAsQuitDoes) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::atomic<bool> silent{false};
        testing_support::FakeRigctlServer server([&](const std::string& line) -> std::string {
            if (line.find("F ") != std::string::npos) silent = true;
            return silent ? "" : testing_support::RigctldAnswer(line, 0, -40);
        });
        testing_support::TempDir dir;
        scenario::IniFields ini;
        ini.sound = "soundoff";
        dir.Write("mok.ini", scenario::IniText(ini));
        dir.Write("script.txt", "wait 60\n");
        const std::string d = dir.Path().string();
        std::vector<std::string> args = {MOK_BINARY,    "--headless",      "--dir",      d,
                                         "--script",    d + "/script.txt", "--receiver", "net",
                                         "--rig-file",  server.Address(),  "--timeout",  "30",
                                         "--text-dump", d + "/dump.txt"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (d + "/stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 1000 && server.Count("+F ") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server.Count("+F "), 1u) << dir.Read("stderr.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well inside the call
        kill(pid, sig);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1000 && !(ended = waitpid(pid, &status, WNOHANG) == pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << dir.Read("stderr.txt");
        EXPECT_TRUE(dir.Exists("dump.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, RigScan,
                         ::testing::Values(Case{"Net", {"--receiver", "net"}},
                                           Case{"HamlibNetworkBackend",
                                                {"--receiver", "hamlib", "--model", "2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --list-rigs lists every model Hamlib's own rigctl lists, each with its
// number, maker and model, as --model takes it.
TEST(RigList, NamesEveryModelHamlibKnows) {
    if (!testing_support::Have("rigctl")) GTEST_SKIP() << "no rigctl";
    testing_support::TempDir dir;
    const auto list = scenario::Run(dir, "", "", {"--list-rigs"});
    ASSERT_EQ(list.exitCode, 0) << list.stderrText;
    std::string hamlib;
    FILE* p = popen("rigctl -l 2>/dev/null", "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) hamlib.append(buffer, n);
    pclose(p);
    std::istringstream in(hamlib);
    std::string line;
    std::getline(in, line);  // the heading
    int models = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number;
        if (!(fields >> number)) continue;
        // The number, the maker and the model as rigctl spaces them.
        const std::string row = line.substr(0, std::min<std::size_t>(line.size(), 55));
        EXPECT_NE(list.stdoutText.find(row), std::string::npos) << row;
        ++models;
    }
    EXPECT_GT(models, 100);
}

}  // namespace
