// Whole runs with the hit log: the rows a monitored channel, a scan and a
// priority look leave; a hit open at the end; a foreign file left alone; the
// log never changing what the program sends or shows; mok.conf; a reader's
// lock that holds nothing up; links and a read-only log, as root and as an
// ordinary user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Scenario.h"

namespace {

using scenario::IniFields;
using scenario::IniText;

const char* kHeader =
    "start,end,seconds,frequency_hz,frequency_mhz,mode,name,group,peak_level,kind,receiver,audio";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Case {
    const char* what;
    IniFields ini;
    const char* memories;
    const char* stations;
    const char* script;
    std::vector<std::string> rows;
};

IniFields Ini(const char* frequency, const char* signalInput, const char* priorityInterval = "10") {
    IniFields f;
    f.frequency = frequency;
    f.signalInput = signalInput;
    f.priorityInterval = priorityInterval;
    f.sound = "soundoff";
    return f;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class HitLogRows : public ::testing::TestWithParam<Case> {};

TEST_P(HitLogRows, AreExactlyTheBusyPeriods) {
    const Case& c = GetParam();
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(c.ini));
    dir.Write("mok.mem", c.memories);
    const auto r = scenario::Run(dir, c.script, c.stations);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    std::vector<std::string> expected = {kHeader};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(LinesOf(dir.Read("hits.csv")), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HitLogRows,
    ::testing::Values(
        // On for 2 s, off for 3 s: the first reading comes after the four
        // blocks (0.25 s), the first hit ends at the first quiet reading,
        // the second is still open when the script ends and is written then.
        // The name loses its skip mark and is quoted for its comma.
        Case{"monitor",
             Ini("1455000", "minix"),
             "1455000,\"POLICE\",\"FM-N\",\"*CAR 7, NORTH\"\r\n",
             "1455000,40,2,3\n",
             "wait 6\n",
             {"1994-12-21T10:06:00+00:00,1994-12-21T10:06:02+00:00,1.8,145500000,145.500000,FM-N,\"CAR 7, "
              "NORTH\",POLICE,40,monitor,sim,",
              "1994-12-21T10:06:05+00:00,1994-12-21T10:06:06+00:00,1.0,145500000,145.500000,FM-N,\"CAR 7, "
              "NORTH\",POLICE,40,monitor,sim,"}},
        // The scan stops on the busy channel (PAUSE BUSY 0) two steps up;
        // there is no level source, so no peak level.
        Case{"scan",
             Ini("1440000", "none"),
             "",
             "1440250\n",
             "wait 1\nkey Space\nwait 3\n",
             {"1994-12-21T10:06:01+00:00,1994-12-21T10:06:04+00:00,2.5,144025000,144.025000,FM-N,,,,scan,"
              "sim,"}},
        // The third pass looks at the busy priority channel; the look finds
        // it busy and stays there. The joystick reads 4 x the level.
        Case{
            "priority",
            Ini("1440000", "joy", "3"),
            "1450000,\"RPT\",\"FM-N\",\" INPUT\"\r\n",
            "1450000,20\n",
            "wait 1\nkey Ctrl-F2\nwait 3\n",
            {"1994-12-21T10:06:01+00:00,1994-12-21T10:06:04+00:00,2.7,145000000,145.000000,FM-N,INPUT,RPT,20,"
             "priority,sim,"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// A busy scan with holds, levels, a priority watch and a memory: the log
// only watches.
TEST(HitLogScenario, LogOnOrOffSendsAndShowsTheSame) {
    IniFields ini = Ini("1440000", "minix", "7");
    ini.pauseBusy = "1";
    ini.lowLimit = "1440000";
    ini.highLimit = "1441000";
    const char* stations = "1440250,30,1,1\n1440500,50,0.5,2\n1450000,20,1,3\n";
    const char* script = "wait 1\nkey Alt-F3\nkey Space\nkey Ctrl-F2\nwait 30\n";
    std::string serial[2], dump[2];
    for (int on = 0; on < 2; ++on) {
        testing_support::TempDir dir;
        dir.Write("mok.ini", IniText(ini));
        dir.Write("mok.mem", "1440500,\"NET\",\"FM-N\",\" CLUB\"\r\n");
        const auto r = scenario::Run(dir, script, stations, {"--hit-log", on ? "hits.csv" : "none"});
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(dir.Exists("hits.csv"), on == 1);
        if (on) {
            EXPECT_GT(LinesOf(dir.Read("hits.csv")).size(), 5u);
        }
        for (const auto& line : r.serialLog) serial[on] += line + "\n";
        dump[on] = r.textDump;
    }
    EXPECT_GT(serial[0].size(), 500u);
    EXPECT_EQ(serial[0], serial[1]);
    EXPECT_EQ(dump[0], dump[1]);
}

// A file that is not a hit log is never written into; the operator is told
// once on the message line, and at the end on stderr.
TEST(HitLogScenario, ForeignFileIsLeftAloneAndToldOnce) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(Ini("1455000", "none")));
    const std::string foreign = "date,amount\n2026-01-01,3\n";
    dir.Write("hits.csv", foreign);
    // A hit ends about every 2 s; dumps every 0.25 s see each message.
    std::string script;
    for (int i = 1; i <= 40; ++i) script += "wait 0.25\ndump d" + std::to_string(i) + ".txt\n";
    const auto r = scenario::Run(dir, script, "1455000,40,1,1\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(dir.Read("hits.csv"), foreign);
    int shown = 0;
    for (int i = 1; i <= 40; ++i) {
        std::istringstream in(dir.Read("d" + std::to_string(i) + ".txt"));
        std::string row;
        for (int k = 0; k < 7; ++k) std::getline(in, row);
        if (row.find("HIT LOG NOT WRITTEN") != std::string::npos) ++shown;
    }
    EXPECT_GE(shown, 3);  // one second of message
    EXPECT_LE(shown, 5);  // and only one
    EXPECT_NE(r.stderrText.find("not written"), std::string::npos) << r.stderrText;
}

// Two programs logging to one file: one header, every line whole.
TEST(HitLogScenario, TwoProgramsAppendWholeLines) {
    testing_support::TempDir shared;
    const std::string log = (shared.Path() / "both.csv").string();
    testing_support::TempDir dirs[2];
    scenario::Result results[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i) {
        dirs[i].Write("mok.ini", IniText(Ini("1455000", "none")));
        runs[i] = std::thread([&, i] {
            results[i] = scenario::Run(dirs[i], "wait 120\n", "1455000,40,0.5,0.5\n", {"--hit-log", log});
        });
    }
    for (auto& t : runs) t.join();
    for (const auto& r : results) ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto lines = LinesOf(shared.Read("both.csv"));
    ASSERT_GT(lines.size(), 200u);
    EXPECT_EQ(lines.front(), kHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 11) << lines[i];
        EXPECT_TRUE(lines[i].rfind("1994-12-21T", 0) == 0 && lines[i].ends_with(",monitor,sim,")) << lines[i];
    }
}

TEST(HitLogScenario, OptionsFileNamesTheLogAndTheCommandLineWins) {
    struct {
        const char* conf;
        std::vector<std::string> args;
        const char* written;  // nullptr: no log at all
    } cases[] = {
        {"# where the log goes\n\nhit-log = other.csv\n", {}, "other.csv"},
        {"hit-log=other.csv\n", {"--hit-log", "cli.csv"}, "cli.csv"},
        {"hit-log=none\n", {}, nullptr},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        dir.Write("mok.ini", IniText(Ini("1455000", "none")));
        dir.Write("mok.conf", c.conf);
        // A relative --hit-log is the caller's: the test runs in the directory.
        const auto r = scenario::Run(dir, "wait 1\n", "1455000\n", c.args);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        for (const char* name : {"hits.csv", "other.csv", "cli.csv"})
            EXPECT_EQ(dir.Exists(name), c.written != nullptr && std::string(name) == c.written)
                << c.conf << name;
    }
}

TEST(HitLogScenario, UnknownNameInOptionsFileStopsBeforeStart) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(Ini("1455000", "none")));
    dir.Write("mok.conf", "hit-log=a.csv\ncolour=red\n");
    const auto r = scenario::Run(dir, "wait 1\n", "1455000\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.stderrText, "mok: mok.conf:2: unknown option 'colour'\n");
    EXPECT_TRUE(r.serialLog.empty());
}

// Anyone who may read the log may lock it: the program goes on, every row written.
TEST(HitLogScenario, AReaderHoldingALockHoldsNothingUp) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", IniText(Ini("1455000", "none")));
    dir.Write("hits.csv", std::string(kHeader) + "\n");
    const int reader = open("hits.csv", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    const auto r = scenario::Run(dir, "wait 10\n", "1455000,40,0.5,0.5\n", {}, 30);
    close(reader);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(LinesOf(dir.Read("hits.csv")).size(), 11u);  // the header and a hit a second
}

// A log the program must not write: why on stderr at the end, and the file,
// a link's target and the folder as they were.
TEST(HitLogScenario, LinksAndReadOnlyLogsAreLeftAsTheyAre) {
    const passwd* nobody = getpwnam("nobody");
    struct {
        const char* what;
        scenario::User user;
        const char* why;
    } cases[] = {
        {"a read-only log", scenario::User::Caller, "file is not writable"},
        {"a dangling link", scenario::User::Caller, "link to a missing file"},
        {"a read-only log", scenario::User::Nobody, "file is not writable"},
        {"a dangling link", scenario::User::Nobody, "link to a missing file"},
        {"a link another user planted", scenario::User::Nobody, "link of another user"},
    };
    for (const auto& c : cases) {
        const bool asNobody = c.user == scenario::User::Nobody;
        SCOPED_TRACE(std::string(c.what) + (asNobody ? " (nobody)" : ""));
        const auto base = testing_support::TempBaseForNobody();
        if (asNobody && (geteuid() != 0 || nobody == nullptr || base.empty())) {
            std::cout << "as nobody: needs root, the user nobody and a folder nobody may enter\n";
            continue;
        }
        std::optional<testing_support::TempDir> made;
        if (asNobody)
            made.emplace(base);
        else
            made.emplace();
        const testing_support::TempDir& dir = *made;
        dir.Write("mok.ini", IniText(Ini("1455000", "none")));
        const std::string what = c.what;
        if (what == "a read-only log") {
            dir.Write("hits.csv", std::string(kHeader) + "\n");
            chmod("hits.csv", 0444);
        } else if (what == "a dangling link") {
            symlink("elsewhere.csv", "hits.csv");
        } else {
            dir.Write("elsewhere.csv", std::string(kHeader) + "\n");
            chmod("elsewhere.csv", 0666);  // writable by all, yet not nobody's
            symlink("elsewhere.csv", "hits.csv");
        }
        if (asNobody) {
            chmod(dir.Path().c_str(), 01777);  // a shared folder
            for (const char* own : {"mok.ini", "hits.csv"})
                if (what != "a link another user planted" || std::string(own) != "hits.csv")
                    lchown(own, nobody->pw_uid, nobody->pw_gid);
        }
        const auto r = scenario::Run(dir, "wait 3\n", "1455000,40,0.5,0.5\n", {}, 30, c.user);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_NE(r.stderrText.find(std::string("not written: ") + c.why), std::string::npos) << r.stderrText;
        if (what == "a dangling link") {
            EXPECT_FALSE(dir.Exists("elsewhere.csv"));
        } else {
            EXPECT_EQ(dir.Read(what == "a read-only log" ? "hits.csv" : "elsewhere.csv"),
                      std::string(kHeader) + "\n");
        }
    }
}

}  // namespace

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) f.push_back(field);
    return f;
}

// Seconds of the day of "dd-mm-yyyy hh:mm:ss" and of "yyyy-mm-ddThh:mm:ss+00:00".
int OfName(const std::string& s) {
    return std::stoi(s.substr(11, 2)) * 3600 + std::stoi(s.substr(14, 2)) * 60 + std::stoi(s.substr(17, 2));
}
int OfIso(const std::string& s) {
    return std::stoi(s.substr(11, 2)) * 3600 + std::stoi(s.substr(14, 2)) * 60 + std::stoi(s.substr(17, 2));
}

// ADD AUT's finds and their rows are one: each memory the scan stored has a
// scan row of its frequency, group "SCANNED" and its name, the name stamped
// when the find was stored (at the end of the hold: not before the row's
// start, after its end by at most the hold's two quiet seconds or the rest
// of the dwell of two). A later row of
// the channel whose hold a key ended shows the memory as it stands. The
// holds end with the station (PAUSE BUSY 1), stop the scan (0) or dwell (2).
TEST(HitLogScenario, AFindAndItsRowCarryOneName) {
    for (const char* pauseBusy : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("PAUSE BUSY ") + pauseBusy);
        testing_support::TempDir dir;
        IniFields ini = Ini("1440000", "minix");
        ini.pauseBusy = pauseBusy;
        ini.lowLimit = "1440000";
        ini.highLimit = "1441000";
        dir.Write("mok.ini", IniText(ini));
        dir.Write("mok.mem", "1440500,\"NET\",\"FM-N\",\" CLUB\"\r\n");
        std::string script = "wait 1\nkey Alt-F3\nkey Space\n";
        for (int i = 0; i < 4; ++i) script += "wait 7\nkey Space\nwait 0.5\nkey Space\n";
        const auto r = scenario::Run(dir, script, "1440250,30,3,4\n1440500,40,2,2\n1440750,50,2,5\n",
                                     {"--hit-log", "hits.csv"});
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;

        std::map<long long, std::string> stored;  // 100 Hz units -> the memory's name
        for (const auto& line : LinesOf(dir.Read("mok.mem"))) {
            const auto f = Fields(line);
            if (f.size() == 4 && f[1] == "\"SCANNED\"") stored[std::stoll(f[0])] = f[3].substr(2, 19);
        }
        EXPECT_EQ(stored.count(1440500), 0u);  // a memory of a group of its own stays
        ASSERT_FALSE(stored.empty());
        std::map<long long, std::string> found;  // the names stored during a row
        for (const auto& line : LinesOf(dir.Read("hits.csv"))) {
            const auto f = Fields(line);
            if (f.size() < 10 || f[7] != "SCANNED" || f[9] != "scan") continue;
            SCOPED_TRACE(line);
            ASSERT_EQ(f[6].size(), 19u);
            EXPECT_LE(OfName(f[6]), OfIso(f[1]) + 3);  // never a later find's name
            if (OfName(f[6]) >= OfIso(f[0])) found[std::stoll(f[3]) / 100] = f[6];
        }
        EXPECT_EQ(found, stored);
    }
}

}  // namespace

namespace {

// Esc ends the run in a hold after the station dropped, while its row waits
// for the end of the hold: the row is written (or, into a file that is not
// a hit log, refused with the line on stderr) and the run ends as ever.
TEST(HitLogScenario, ARowWaitingInAHoldIsWrittenWhenTheRunEnds) {
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "a file that is not a hit log" : "a hit log");
        testing_support::TempDir dir;
        IniFields ini = Ini("1440000", "none");
        ini.pauseBusy = "1";
        ini.lowLimit = "1440000";
        ini.highLimit = "1441000";
        dir.Write("mok.ini", IniText(ini));
        if (foreign) dir.Write("hits.csv", "date,amount\n");
        // On for the first 3 s: the hold's reading at about 3.5 s finds it
        // gone, and Esc comes in the two quiet seconds after.
        const auto r = scenario::Run(dir, "wait 1\nkey Space\nwait 3.5\nkey Esc\n", "1440250,30,3,100\n",
                                     {"--hit-log", "hits.csv"});
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        const auto lines = LinesOf(dir.Read("hits.csv"));
        if (foreign) {
            EXPECT_EQ(lines, (std::vector<std::string>{"date,amount"}));
            EXPECT_NE(r.stderrText.find("not written"), std::string::npos) << r.stderrText;
            continue;
        }
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(Fields(lines[1])[3], "144025000") << lines[1];
        EXPECT_EQ(Fields(lines[1])[9], "scan") << lines[1];
    }
}

}  // namespace
