// Whole runs publishing their hits to a real mosquitto: two stations, a
// mosquitto_sub and a mok collect that receive every opening and closing;
// publishing never changes what the program sends or shows; JSON lines on
// standard output; a wrong password; a password in a mok.conf others can read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Scenario.h"
#include "log/CollectedHit.h"
#include "log/HitJson.h"
#include "support_fixture/Mosquitto.h"

extern char** environ;

namespace {

using scenario::IniFields;
using scenario::IniText;

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A busy scan with holds, levels, a priority watch and a named memory.
IniFields BusyScan() {
    IniFields ini;
    ini.frequency = "1440000";
    ini.signalInput = "minix";
    ini.priorityInterval = "7";
    ini.sound = "soundoff";
    ini.pauseBusy = "1";
    ini.highLimit = "1441000";
    return ini;
}
const char* const kScript = "wait 1\nkey Alt-F3\nkey Space\nkey Ctrl-F2\nwait 30\n";
const char* const kMemories = "1440500,\"NET\",\"FM-N\",\" CLUB\"\r\n";

pid_t SpawnCollect(const std::vector<std::string>& args, const std::string& err) {
    std::vector<std::string> all = {MOK_BINARY, "collect"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    posix_spawn(&pid, MOK_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

template <typename F>
bool Eventually(F f, double seconds = 15) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!f()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ProbeClose() {
    hitlog::HitEvent e;
    e.phase = hitlog::HitPhase::Close;
    e.hit.tuning = {1000000, "AM-N"};
    e.receiver = "probe";
    return hitlog::EventJson(e, "probe");
}

TEST(PublishScenario, EveryOpeningAndClosingOfTwoStationsReachesTheSubscribers) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    testing_support::Subscription sub(broker, "mok/#", dir.Path() / "sub.txt");
    ASSERT_TRUE(sub.Ready());
    const std::string collected = (dir.Path() / "collected.csv").string();
    pid_t collect =
        SpawnCollect({broker.Url("mok"), "--hit-log", collected}, (dir.Path() / "collect.err").string());
    ASSERT_GT(collect, 0);
    // Collecting once a probe station's hit comes through.
    ASSERT_TRUE(Eventually([&] {
        testing_support::PublishOne(broker, "mok/probe/hit", ProbeClose());
        return dir.Read("collected.csv").find(",probe\n") != std::string::npos;
    })) << dir.Read("collect.err");

    const char* stations[2] = {"1440250,30,1,1\n1440500,50,0.5,2\n1450000,20,1,3\n",
                               "1440125,45,0.7,1.3\n1440750,25,2,2\n"};
    const char* names[2] = {"roof", "shack"};
    testing_support::TempDir dirs[2];
    scenario::Result results[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        dirs[i].Write("mok.ini", IniText(BusyScan()));
        dirs[i].Write("mok.mem", kMemories);
        runs[i] = std::thread([&, i] {
            results[i] = scenario::Run(dirs[i], kScript, stations[i],
                                       {"--publish", broker.Url("mok"), "--station", names[i]});
        });
    }
    for (auto& t : runs) t.join();

    std::vector<std::string> expected;
    std::size_t total = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(results[i].exitCode, 0) << results[i].stderrText;
        EXPECT_EQ(results[i].stderrText, "");
        auto rows = LinesOf(dirs[i].Read("hits.csv"));
        ASSERT_GT(rows.size(), 5u);
        rows.erase(rows.begin());
        total += rows.size();
        const std::string topic = std::string("mok/") + names[i] + "/hit ";
        const auto closes = sub.WaitFor(rows.size(), topic + "{\"event\":\"close\"", 10);
        const auto opens = sub.WaitFor(rows.size(), topic + "{\"event\":\"open\"", 10);
        EXPECT_EQ(closes.size(), rows.size()) << names[i];
        EXPECT_EQ(opens.size(), rows.size()) << names[i];
        // Each closing holds its row's fields.
        for (std::size_t k = 0; k < std::min(closes.size(), rows.size()); ++k) {
            const auto json = nlohmann::json::parse(closes[k].substr(topic.size()));
            EXPECT_EQ(
                rows[k].rfind(json["start"].get<std::string>() + "," + json["end"].get<std::string>(), 0), 0u)
                << rows[k] << "\n"
                << closes[k];
        }
        for (auto& row : rows) expected.push_back(row + "," + names[i]);
        // Its state, retained, says it left.
        EXPECT_EQ(testing_support::Retained(broker, std::string("mok/") + names[i] + "/state"),
                  std::string("{\"station\":\"") + names[i] + "\",\"status\":\"offline\"}");
    }
    ASSERT_TRUE(Eventually([&] { return LinesOf(dir.Read("collected.csv")).size() >= total + 2; }));
    kill(collect, SIGTERM);
    int status = 0;
    waitpid(collect, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.Read("collect.err");

    auto got = LinesOf(dir.Read("collected.csv"));
    ASSERT_FALSE(got.empty());
    std::string header = hitlog::CollectedHeader();
    header.pop_back();
    EXPECT_EQ(got.front(), header);
    got.erase(got.begin());
    got.erase(
        std::remove_if(got.begin(), got.end(), [](const std::string& r) { return r.ends_with(",probe"); }),
        got.end());
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

// Publishing only watches: the serial line and the screen are those of a run without it.
TEST(PublishScenario, SendsAndShowsWhatARunWithoutItDoes) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    std::string serial[2], dump[2];
    for (int on = 0; on < 2; ++on) {
        testing_support::TempDir run;
        run.Write("mok.ini", IniText(BusyScan()));
        run.Write("mok.mem", kMemories);
        std::vector<std::string> args;
        if (on) args = {"--publish", broker.Url("mok"), "--events", "-"};
        const auto r = scenario::Run(run, kScript, "1440250,30,1,1\n1440500,50,0.5,2\n", args);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        for (const auto& line : r.serialLog) serial[on] += line + "\n";
        dump[on] = r.textDump;
        if (on) {
            // The same events as JSON lines on standard output, one per opening and closing.
            const auto rows = LinesOf(run.Read("hits.csv"));
            const auto lines = LinesOf(r.stdoutText);
            EXPECT_EQ(lines.size(), 2 * (rows.size() - 1));
            for (const auto& line : lines) {
                const auto json = nlohmann::json::parse(line, nullptr, false);
                EXPECT_TRUE(json.is_object() && json.contains("event")) << line;
            }
        }
    }
    EXPECT_GT(serial[0].size(), 500u);
    EXPECT_EQ(serial[0], serial[1]);
    EXPECT_EQ(dump[0], dump[1]);
}

// JSON lines are appended to a file, never to one of the program's own.
TEST(PublishScenario, EventsGoToAFileButNeverToTheProgramsOwn) {
    for (const char* target : {"events.jsonl", "hits.csv", "mok.ini", "mok.mem"}) {
        testing_support::TempDir run;
        run.Write("mok.ini", IniText(BusyScan()));
        run.Write("mok.mem", kMemories);
        const std::string before = run.Read(target);
        const auto r = scenario::Run(run, kScript, "1440250,30,1,1\n", {"--events", target});
        if (std::string(target) == "events.jsonl") {
            ASSERT_EQ(r.exitCode, 0) << r.stderrText;
            const auto rows = LinesOf(run.Read("hits.csv"));
            EXPECT_EQ(LinesOf(run.Read(target)).size(), 2 * (rows.size() - 1));
        } else {
            EXPECT_EQ(r.exitCode, 2) << target;
            EXPECT_NE(r.stderrText.find("--events"), std::string::npos) << r.stderrText;
            EXPECT_EQ(run.Read(target), before) << target;
        }
    }
}

// A wrong password: the scan goes on, the log is whole, the refusal is one
// line at the end, and the password shows nowhere.
TEST(PublishScenario, AWrongPasswordLetsTheScanGoOn) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path(), "ann", "right");
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    testing_support::TempDir run;
    run.Write("mok.ini", IniText(BusyScan()));
    run.Write("mok.mem", kMemories);
    const auto r =
        scenario::Run(run, kScript, "1440250,30,1,1\n", {"--publish", broker.Url("mok", "ann:Wr0ngPass")});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_GE(LinesOf(run.Read("hits.csv")).size(), 3u);  // the header and two hits
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
    EXPECT_NE(r.stderrText.find("refused the login"), std::string::npos) << r.stderrText;
    EXPECT_EQ(r.stderrText.find("Wr0ngPass"), std::string::npos) << r.stderrText;
    EXPECT_EQ(r.stdoutText.find("Wr0ngPass"), std::string::npos);
}

// A password kept in mok.conf is a secret in a file: only a file its owner
// alone can read may hold it; a bad address never repeats it.
TEST(PublishScenario, APasswordInOptionsFileWantsAPrivateFile) {
    struct {
        const char* conf;
        mode_t mode;
        const char* refusal;  // nullptr: the run starts
    } cases[] = {
        {"publish=mqtt://ann:s3cret@127.0.0.1:1/mok\n", 0644,
         "holds a password and others may read mok.conf"},
        {"publish=mqtt://ann:s3cret@127.0.0.1:1/mok\n", 0600, nullptr},
        {"publish=mqtt://ann@127.0.0.1:1/mok\n", 0644, nullptr},
        {"publish=mqtt://ann:s3cret@127.0.0.1:99999/mok\n", 0600, "port from 1 to 65535"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir run;
        run.Write("mok.ini", IniText(BusyScan()));
        run.Write("mok.conf", c.conf);
        chmod((run.Path() / "mok.conf").c_str(), c.mode);
        const auto r = scenario::Run(run, "wait 1\n", "1440250\n");
        EXPECT_EQ(r.stderrText.find("s3cret"), std::string::npos) << r.stderrText;
        if (c.refusal == nullptr) {
            EXPECT_EQ(r.exitCode, 0) << c.conf << r.stderrText;
        } else {
            EXPECT_EQ(r.exitCode, 2) << c.conf;
            EXPECT_NE(r.stderrText.find(c.refusal), std::string::npos) << r.stderrText;
        }
    }
}

}  // namespace
