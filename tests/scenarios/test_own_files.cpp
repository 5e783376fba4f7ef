// The real program's outputs and its own files: no output goes over a file
// of the program's by any name, link or hard link; outputs are regular files
// or refused in one line (a FIFO holds nothing up); a mok.conf that cannot
// be read is one line; input echoed in a message is cut; a stations file
// that mok.conf names is reported at its line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "support_fixture/Processes.h"

namespace {

namespace fs = std::filesystem;
using scenario::IniFields;
using scenario::IniText;

const std::string kHeader =
    "start,end,seconds,frequency_hz,frequency_mhz,mode,name,group,peak_level,kind,receiver\n";
const std::string kLog = kHeader +
                         "2026-12-21T10:06:05+01:00,2026-12-21T10:06:17+01:00,12.0,145500000,145.500000,FM-N,"
                         "CALL,2M,45,scan,sim\n";

struct Ran {
    int status = -1;  // -1: it had to be stopped
    std::string out, err;
};

// mok with `args` in `dir`'s parent folder, stopped after 20 s.
Ran RunMok(const testing_support::TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), MOK_BINARY);
    const std::string outPath = (dir.Path() / ".." / (dir.Path().filename().string() + ".out")).string();
    const std::string errPath = outPath + ".err";
    Ran ran;
    const pid_t pid =
        testing_support::Spawn(args, testing_support::SpawnOptions().Out(outPath).Err(errPath).Truncate());
    if (pid < 0) return ran;
    ran.status = testing_support::WaitExit(pid, 20);
    auto read = [](const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
            std::fclose(f);
        }
        std::remove(path.c_str());
        return text;
    };
    ran.out = read(outPath);
    ran.err = read(errPath);
    return ran;
}

std::vector<std::string> Headless(const testing_support::TempDir& dir) {
    return {"--headless",
            "--receiver",
            "sim",
            "--dir",
            dir.Path().string(),
            "--script",
            (dir.Path() / "script.txt").string()};
}

// A working directory with every file of the program.
void MakeFiles(const testing_support::TempDir& dir) {
    IniFields ini;
    ini.sound = "soundoff";
    dir.Write("mok.ini", IniText(ini));
    dir.Write("mok.mem", "1455000,\"2M\",\"FM-N\",\" CALL\"\r\n");
    dir.Write("mok.set", "1440000,1460000,125,\"FM-N\",\"2M\"\r\n");
    dir.Write("mok.sav", "saved\r\n");
    dir.Write("mok.conf", "receiver=sim\n");
    dir.Write("hits.csv", kLog);
    dir.Write("mok.mem.lock", "");
    dir.Write("script.txt", "wait 1\n");
}

// The commands that write a file the caller names.
struct Writer {
    const char* what;
    std::function<std::vector<std::string>(const testing_support::TempDir&, const std::string&)> args;
};

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"activity --png",
         [](const testing_support::TempDir& dir, const std::string& out) {
             return std::vector<std::string>{"activity", "--dir", dir.Path().string(), "--png", out};
         }},
        {"export",
         [](const testing_support::TempDir& dir, const std::string& out) {
             return std::vector<std::string>{"export",   out,    "--dir", dir.Path().string(),
                                             "--format", "chirp"};
         }},
        {"--screenshot",
         [](const testing_support::TempDir& dir, const std::string& out) {
             auto args = Headless(dir);
             args.insert(args.end(), {"--screenshot", out});
             return args;
         }},
        {"--text-dump",
         [](const testing_support::TempDir& dir, const std::string& out) {
             auto args = Headless(dir);
             args.insert(args.end(), {"--text-dump", out});
             return args;
         }},
        {"--serial-log",
         [](const testing_support::TempDir& dir, const std::string& out) {
             auto args = Headless(dir);
             args.insert(args.end(), {"--serial-log", out});
             return args;
         }},
    };
    return writers;
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(OwnFiles, NoOutputGoesOverAFileOfTheProgramByAnyName) {
    const char* own[] = {"mok.ini", "mok.set", "mok.sav", "mok.conf", "mok.mem", "hits.csv", "mok.mem.lock"};
    for (const auto& writer : Writers()) {
        for (const char* file : own) {
            for (const char* way : {"by its name", "through a link", "through a hard link"}) {
                SCOPED_TRACE(std::string(writer.what) + " " + file + " " + way);
                testing_support::TempDir dir;
                MakeFiles(dir);
                const std::string before = dir.Read(file);
                std::string out = (dir.Path() / file).string();
                if (std::string(way) == "through a link") {
                    out = (dir.Path() / "other").string();
                    fs::create_symlink(file, out);
                } else if (std::string(way) == "through a hard link") {
                    out = (dir.Path() / "other").string();
                    fs::create_hard_link(dir.Path() / file, out);
                }
                const auto r = RunMok(dir, writer.args(dir, out));
                EXPECT_EQ(r.status, 2) << r.err;
                EXPECT_NE(r.err.find(", a file of the program's; choose another"), std::string::npos)
                    << r.err;
                EXPECT_EQ(Lines(r.err), 1u) << r.err;
                EXPECT_EQ(dir.Read(file), before);
            }
        }
    }
}

// A file of the program's that is not there yet is kept free too (a picture
// as mok.sav would be read back by the next Ctrl-F8).
TEST(OwnFiles, AFileNotMadeYetIsKeptFreeToo) {
    testing_support::TempDir dir;
    MakeFiles(dir);
    fs::remove(dir.Path() / "mok.sav");
    fs::create_symlink("mok.sav", dir.Path() / "dangling");
    for (const char* out : {"mok.sav", "dangling"}) {
        const auto r = RunMok(dir, Writers()[0].args(dir, (dir.Path() / out).string()));
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_FALSE(dir.Exists("mok.sav")) << out;
    }
    const auto r = RunMok(dir, Writers()[0].args(dir, (dir.Path() / "picture.png").string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists("picture.png"));
}

TEST(OwnFiles, OutputsAreRegularFilesOrRefusedInOneLine) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"a FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0644); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const auto& writer : Writers()) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(writer.what) + " to " + kind.what);
            testing_support::TempDir dir;
            MakeFiles(dir);
            const fs::path out = dir.Path() / "out";
            kind.make(out);
            const auto r = RunMok(dir, writer.args(dir, out.string()));
            EXPECT_EQ(r.status, 2) << r.err;  // -1: it waited on the FIFO
            EXPECT_NE(r.err.find(out.string() + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(": not a regular file\n"), std::string::npos) << r.err;
            EXPECT_EQ(Lines(r.err), 1u) << r.err;
        }
    }
}

TEST(OwnFiles, AnOptionsFileThatCannotBeReadIsOneLine) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* says;
    } kinds[] = {
        {"a link loop", [](const fs::path& p) { fs::create_symlink("mok.conf", p); },
         "cannot be read: Too many levels of symbolic links"},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink("elsewhere.conf", p); },
         "is a link to a missing file"},
        {"a FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0644); }, "is not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is not a regular file"},
    };
    for (const auto& kind : kinds) {
        for (const bool activity : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (activity ? " (activity)" : ""));
            testing_support::TempDir dir;
            MakeFiles(dir);
            fs::remove(dir.Path() / "mok.conf");
            kind.make(dir.Path() / "mok.conf");
            const auto r = RunMok(dir, activity ? Writers()[0].args(dir, "out.png") : Headless(dir));
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("mok.conf: " + std::string(kind.says)), std::string::npos) << r.err;
            EXPECT_EQ(r.err.rfind(activity ? "mok activity: " : "mok: ", 0), 0u) << r.err;
            EXPECT_EQ(Lines(r.err), 1u) << r.err;
        }
    }
}

// A value of 10 MB is quoted as its first 80 characters.
TEST(OwnFiles, EchoedInputIsCut) {
    const std::string huge(10'000'000, 'x');
    const std::string cut = std::string(80, 'x') + "\xE2\x80\xA6";
    testing_support::TempDir dir;
    MakeFiles(dir);
    dir.Write("mok.conf", "busy=" + huge + "\n");
    auto r = RunMok(dir, Headless(dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mok: mok.conf:1: busy must be dcd, level or none, not '" + cut + "'\n");

    dir.Write("mok.conf", "receiver=sim\n");
    dir.Write("list.csv",
              "Location,Name,Frequency,Mode\r\n1,A," + huge + ",FM\r\n2,B,146.52," + huge + "\r\n");
    r = RunMok(dir, {"import", (dir.Path() / "list.csv").string(), "--dir", dir.Path().string()});
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 400u) << r.err.substr(0, 300);
    EXPECT_NE(r.err.find("\"" + cut + "\""), std::string::npos) << r.err.substr(0, 300);
}

TEST(OwnFiles, AStationsFileOfTheOptionsFileIsNamedByItsLine) {
    testing_support::TempDir dir;
    MakeFiles(dir);
    dir.Write("mok.conf", "# the simulated band\nreceiver=sim\nstations=plan.txt\n");
    dir.Write("plan.txt", "1455000,40\nnot a frequency\n");
    const auto r = RunMok(dir, Headless(dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("mok: mok.conf:3: stations=plan.txt: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("'not a frequency'"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
}

}  // namespace
