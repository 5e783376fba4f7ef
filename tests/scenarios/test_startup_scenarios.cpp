#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Scenario.h"

namespace {

using scenario::IniFields;
using scenario::IniText;

struct BadStart {
    const char* name;
    std::string ini;  // empty: no mok.ini at all
    std::vector<std::string> args;
    const char* stderrHas;
};

TEST(StartUpScenario, BadStartsSayWhyAndExit2WithoutSending) {
    IniFields comThree;
    comThree.comPort = "3";
    IniFields missingDevice;
    missingDevice.comPort = "/dev/mok-no-such-device";
    const std::string full = IniText(IniFields{});
    const BadStart cases[] = {
        {"missing", "", {}, "mok.ini: cannot be read"},
        {"short", full.substr(0, full.find("soundon") + 9), {}, "mok.ini: 9 of 15 fields"},
        {"com 3", IniText(comThree), {"--receiver", "serial"}, "comPort \"3\""},
        {"no device", IniText(missingDevice), {"--receiver", "serial"}, "/dev/mok-no-such-device"},
        {"bad option", full, {"--frobnicate"}, "--frobnicate"},
        {"bad clock", full, {"--clock-start", "yesterday"}, "--clock-start"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        if (!c.ini.empty()) dir.Write("mok.ini", c.ini);
        auto r = scenario::Run(dir, "wait 1\n", "", c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_NE(r.stderrText.find(c.stderrHas), std::string::npos) << c.name << ": " << r.stderrText;
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << c.name;
        EXPECT_TRUE(r.serialLog.empty()) << c.name;
        EXPECT_FALSE(dir.Exists("mok.mem")) << c.name;
    }
}

TEST(StartUpScenario, MalformedScriptAndStationsNameTheLine) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    auto r = scenario::Run(dir, "wait 1\nkey F13\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("line 2"), std::string::npos) << r.stderrText;

    r = scenario::Run(dir, "wait 1\n", "1450000,40\nnot a station\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find("line 2"), std::string::npos) << r.stderrText;
}

// A memory file named as one of the program's own files would be destroyed
// by the first store or F8, or destroy it: start-up refuses it.
TEST(StartUpScenario, AMemoryFileNameOfTheProgramsOwnFilesIsRefused) {
    for (const std::string name : {"mok.sav", "./mok.set", "sub/../mok.ini", "dummy.$$$.x1Y2z3"}) {
        testing_support::TempDir dir;
        IniFields f;
        f.memoryFile = name;
        const std::string ini = IniText(f);
        dir.Write("mok.ini", ini);
        dir.Write("mok.sav", "1455000,\"FM-N\"\r\n");
        dir.Write("mok.set", "1440000,1460000,125,\"FM-N\",\"2 m\"\r\n");
        auto r = scenario::Run(dir, "wait 1\nkey F8\nkey F6\ntype X\nkey Enter\nwait 2\n");
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_NE(r.stderrText.find("the memory file name"), std::string::npos) << r.stderrText;
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
        EXPECT_TRUE(r.serialLog.empty()) << name;
        EXPECT_EQ(dir.Read("mok.ini"), ini);
        EXPECT_EQ(dir.Read("mok.sav"), "1455000,\"FM-N\"\r\n");
        EXPECT_EQ(dir.Read("mok.set"), "1440000,1460000,125,\"FM-N\",\"2 m\"\r\n");
    }
}

// Any other text file as mok.ini stops at its first number field that holds
// no number, before a memory file of its text is ever opened.
TEST(StartUpScenario, MokIniLinkedToAnotherTextFileFailsCleanly) {
    testing_support::TempDir dir;
    std::filesystem::create_symlink("/etc/passwd", dir.Path() / "mok.ini");
    auto r = scenario::Run(dir, "wait 1\nkey F6\ntype X\nkey Enter\nwait 2\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.stderrText.rfind("mok: mok.ini: ", 0), 0u) << r.stderrText;
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
    EXPECT_TRUE(r.serialLog.empty());
    // No memory file was made of the text of the other file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "mok.ini" || name == "script.txt" || name == "stderr.txt" || name == "stdout.txt")
            << name;
    }
}

// The bad line of an outside file is quoted with its control bytes escaped,
// so it cannot drive the operator's terminal.
TEST(StartUpScenario, ErrorLinesEscapeTheControlBytesOfTheFilesTheyQuote) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"wait 1\nkey \x1b]0;owned\x07\n", ""},
        {"wait 1\n", "\x1b[2J\x9b\n"},
    };
    for (const auto& [script, stations] : runs) {
        auto r = scenario::Run(dir, script, stations);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.stderrText.find("\\x1B"), std::string::npos) << r.stderrText;
        for (const char c : r.stderrText.substr(0, r.stderrText.size() - 1))
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << int(c);
    }
}

// A serial log that cannot be written does not pass for a complete one: on
// a file system that is full.
TEST(StartUpScenario, ASerialLogThatCannotBeWrittenFailsTheRun) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    std::filesystem::create_directory("full");
    if (mount("tmpfs", "full", "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    struct Unmount {
        ~Unmount() { umount2("full", MNT_DETACH); }
    } unmount;
    dir.Write("full/filler", std::string(8192, 'f'));
    const std::string log = (dir.Path() / "full" / "serial.log").string();
    auto r = scenario::Run(dir, "wait 2\n", "", {"--serial-log", log});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find(log + ": serial log not written in full: No space left on device"),
              std::string::npos)
        << r.stderrText;
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
    EXPECT_NE(scenario::DumpRow(r, 2).find("145.500.000"), std::string::npos);  // the run itself went on
}

// Four months of an idle panel take a moment, not an hour: the clock passes
// over the idle passes, and the panel shows the date they lead to.
TEST(StartUpScenario, ALongIdleWaitEndsAtOnce) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(IniFields{}));
    auto r = scenario::Run(dir, "wait 10000000\n", "1455000,50\n1450000,20,5,5\n",
                           {"--clock-start", "1994-12-21 10:06:00"}, 30);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // 10 000 000 s after 21-12-1994 10:06:00 is 16-04-1995 03:52:40.
    EXPECT_NE(scenario::DumpRow(r, 22).find("16-04-1995"), std::string::npos) << scenario::DumpRow(r, 22);
    EXPECT_NE(scenario::DumpRow(r, 21).find("03:52"), std::string::npos) << scenario::DumpRow(r, 21);
    EXPECT_EQ(r.serialLog.size(), 4u);  // the first tuning, and nothing after it
}

}  // namespace
