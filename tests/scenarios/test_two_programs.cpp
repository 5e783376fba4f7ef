// Two real programs scanning with ADD AUT on into one folder: every find of
// both reaches the memory file, also when one of them is killed meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "Scenario.h"
#include "memories/MemoryFile.h"

extern char** environ;

namespace {

using scenario::IniFields;
using scenario::IniText;

const std::string kMemories =
    "1441000,\"HOME\",\"FM-N\",\" REPEATER\"\r\n"
    "1450000,\"\",\"FM-N\",\" CALLING\"\r\n"
    "9999999,\"END\",\"FM-N\",\" \"\r\n";

// One program of the pair: its own script, stations and error file in the
// shared folder.
class Program {
public:
    Program(const testing_support::TempDir& dir, const std::string& tag, const std::string& stations,
            double seconds) {
        const std::string d = dir.Path().string();
        // ADD AUT on, then scan; the stations stay on, so each is found and
        // stored once and the scan goes on after PAUSE BUSY.
        dir.Write(tag + "-script.txt", "key Alt-F3\nkey Alt-F2\nwait " + std::to_string(seconds) + "\n");
        dir.Write(tag + "-stations.txt", stations);
        std::vector<std::string> args = {MOK_BINARY,      "--headless",
                                         "--receiver",    "sim",
                                         "--dir",         d,
                                         "--script",      d + "/" + tag + "-script.txt",
                                         "--stations",    d + "/" + tag + "-stations.txt",
                                         "--clock-start", "1994-12-21 10:06:00"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        errPath_ = d + "/" + tag + "-stderr.txt";
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, MOK_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    void Kill() { kill(pid_, SIGKILL); }
    // The exit status as waitpid gives it; the program is killed after 30 s.
    int Wait() {
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return status;
    }

private:
    pid_t pid_ = -1;
    std::string errPath_;
};

// `count` always-on stations for one program: every other 125 channel of the
// band, from `first` on, so the two programs' stations never meet.
std::vector<float> Stations(int first, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        const float f = 1440000 + 125.0f * static_cast<float>(first + 2 * i);
        if (f != 1441000 && f != 1450000) out.push_back(f);  // the hand-made memories
    }
    return out;
}

std::string Plan(const std::vector<float>& stations) {
    std::string plan;
    for (float f : stations) plan += std::to_string(static_cast<long>(f)) + ",40\n";
    return plan;
}

// The frequencies of the file stored as finds, and whether the file reads
// whole (sorted, undamaged, the hand-made records kept).
std::set<float> Finds(const std::string& file) {
    bool damaged = true;
    const auto records = memories::ParseMemoryFile(file, &damaged);
    EXPECT_FALSE(damaged);
    std::set<float> finds;
    float last = 0;
    int kept = 0;
    for (const auto& r : records) {
        EXPECT_LT(last, r.frequency) << file;
        last = r.frequency;
        if (r.group == "SCANNED") finds.insert(r.frequency);
        if (r.name == " REPEATER" || r.name == " CALLING" || r.group == "END") ++kept;
    }
    EXPECT_EQ(kept, 3) << file;
    return finds;
}

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        IniFields ini;
        ini.pauseBusy = "2";  // a dwell of two seconds, then the scan goes on
        ini.sound = "off";
        dir.Write("mok.ini", IniText(ini));
        dir.Write("mok.mem", kMemories);
    }
    testing_support::TempDir dir;
};

TEST_F(TwoPrograms, KeepEveryFindOfBoth) {
    std::set<float> expected;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // New stations each round, interleaved between the two programs.
        const auto a = Stations(1 + round * 50, 24);
        const auto b = Stations(2 + round * 50, 24);
        {
            Program first(dir, "a", Plan(a), 300);
            Program second(dir, "b", Plan(b), 300);
            const int sa = first.Wait(), sb = second.Wait();
            ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << dir.Read("a-stderr.txt");
            ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << dir.Read("b-stderr.txt");
        }
        expected.insert(a.begin(), a.end());
        expected.insert(b.begin(), b.end());
        const auto finds = Finds(dir.Read("mok.mem"));
        std::size_t kept = 0;
        for (float f : expected) kept += finds.count(f);
        EXPECT_EQ(kept, expected.size());
        RecordProperty("finds_kept_round_" + std::to_string(round),
                       std::to_string(kept) + " of " + std::to_string(expected.size()));
        EXPECT_FALSE(dir.ExistsStartingWith("dummy.$$$"));
    }
}

TEST_F(TwoPrograms, AKilledOneLeavesACompleteFileAndTheOtherItsFinds) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<float> kept;     // every find of the survivors so far
    std::set<float> victims;  // every station of the killed ones
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto victim = Stations(1 + round * 50, 24);
        const auto survivor = Stations(2 + round * 50, 24);
        {
            Program killed(dir, "a", Plan(victim), 600);
            Program other(dir, "b", Plan(survivor), 300);
            // Somewhere inside the other's stores.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 80)(random)));
            killed.Kill();
            killed.Wait();
            const int status = other.Wait();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.Read("b-stderr.txt");
        }
        kept.insert(survivor.begin(), survivor.end());
        victims.insert(victim.begin(), victim.end());
        const auto finds = Finds(dir.Read("mok.mem"));
        for (float f : kept) EXPECT_EQ(finds.count(f), 1u) << f;
        // What the killed one stored is there or not, never half.
        for (float f : finds) EXPECT_TRUE(kept.count(f) || victims.count(f)) << f;
    }
}

}  // namespace
