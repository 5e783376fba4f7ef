// Every file the program reads, as a FIFO (nobody writes it) and as a link to
// /dev/zero (endless): the program neither waits for ever nor fills its
// memory; it says which file and why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "Scenario.h"

namespace {

namespace fs = std::filesystem;
using scenario::IniFields;
using scenario::IniText;

const std::string kMemories = "1450000,\"\",\"FM-N\",\" CALLING\"\r\n";

// A program that read /dev/zero whole would pass this within a second.
constexpr long kMemoryCeilingKb = 200 * 1024;

struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
};

const Kind kKinds[] = {
    {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
};

TEST(UnreadableFiles, AtStartUpOneLineAndExit2) {
    const struct {
        const char* file;
        std::vector<std::string> args;  // how the program is told of it
    } inputs[] = {
        {"mok.ini", {}},
        {"other-script.txt", {"--script", "@/other-script.txt"}},
        {"stations-fifo.txt", {"--stations", "@/stations-fifo.txt"}},
    };
    for (const auto& kind : kKinds) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(input.file) + " as " + kind.name);
            testing_support::TempDir dir;
            if (std::string(input.file) != "mok.ini") dir.Write("mok.ini", IniText(IniFields{}));
            dir.Write("mok.mem", kMemories);
            kind.make(dir.Path() / input.file);
            std::vector<std::string> args;
            for (auto a : input.args) {
                if (a.starts_with("@")) a = dir.Path().string() + a.substr(1);
                args.push_back(a);
            }
            auto r = scenario::Run(dir, "wait 1\n", "", args, 10);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.stderrText.find(std::string(input.file) + ": is not a regular file"),
                      std::string::npos)
                << r.stderrText;
            EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
            EXPECT_LT(r.peakMemoryKb, kMemoryCeilingKb);
            EXPECT_TRUE(r.serialLog.empty());
        }
    }
}

TEST(UnreadableFiles, WhileRunningTheFilesOwnMessage) {
    const struct {
        const char* file;
        std::string script;
        const char* shown;
    } uses[] = {
        {"mok.set", "wait 1\nkey Alt-F4\nwait 1\nkey Esc\nwait 0.3\ndump mid.txt\nwait 2\n",
         "BAND SETUPS NOT READ"},
        // Not an ordinary file, so there are no saved settings.
        {"mok.sav", "wait 1\nkey Ctrl-F8\nwait 0.3\ndump mid.txt\nwait 2\n", "NO SETTINGS SAVED"},
        {"mok.mem", "wait 1\nkey F6\ntype RENAMED\nkey Enter\nwait 0.3\ndump mid.txt\nwait 2\n",
         "MEMORY FILE NOT READ"},
    };
    for (const auto& kind : kKinds) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(use.file) + " as " + kind.name);
            testing_support::TempDir dir;
            dir.Write("mok.ini", IniText(IniFields{}));
            if (std::string(use.file) != "mok.mem") dir.Write("mok.mem", kMemories);
            kind.make(dir.Path() / use.file);
            auto r = scenario::Run(dir, use.script, "", {}, 10);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.exitCode, 0) << r.stderrText;
            const std::string mid = dir.Read("mid.txt");
            EXPECT_NE(mid.find(use.shown), std::string::npos) << mid.substr(0, 81 * 8);
            EXPECT_LT(r.peakMemoryKb, kMemoryCeilingKb);
            // Left as it was: not replaced by a regular file.
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir.Path() / use.file)));
        }
    }
}

}  // namespace
