// The real mok binary's import and export commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/SafeFile.h"
#include "support_fixture/Fixture.h"

// posix_spawn takes the child's environment as an argument; handing it environ gives mok the same
// variables the test runs with.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A status of -1 means mok never started or was ended by a signal. A normal exit gives 0 to 255,
// so the two cannot be mixed up.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Starts mok; Wait() collects it.
struct Started {
    // Stays -1 when nothing was started. Wait() must then skip waitpid, for which -1 means any
    // child.
    pid_t pid = -1;
    std::string outPath, errPath;
};

// The child inherits the test's working directory, so relative arguments resolve from there.
// Output goes to two files with set names in dir, so only one run at a time may be pending per
// directory.
Started StartMok(const testing_support::TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), MOK_BINARY);
    // The pointers go straight into the strings of args, so the binary's path has to be inserted
    // first: a later insert could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Started s{-1, (dir.Path() / ".out").string(), (dir.Path() / ".err").string()};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes: mok can write any amount without blocking while the test does
    // something else before Wait().
    posix_spawn_file_actions_addopen(&actions, 1, s.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns the error number, and on failure the pid it leaves is unspecified, hence
    // the reset to -1.
    if (posix_spawn(&s.pid, MOK_BINARY, &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

// Call it once for each Started: it reaps the process and then deletes the output files. They are
// read only after the exit, when all output has been written.
Ran Wait(const testing_support::TempDir& dir, const Started& s) {
    Ran ran;
    if (s.pid > 0) {
        int status = 0;
        waitpid(s.pid, &status, 0);
        // A crash by signal has no exit code and becomes -1, which matches neither the 0 nor the 2
        // the tests expect.
        ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ran.out = dir.Read(".out");
    ran.err = dir.Read(".err");
    fs::remove(s.outPath);
    fs::remove(s.errPath);
    return ran;
}

Ran RunMok(const testing_support::TempDir& dir, std::vector<std::string> args) {
    return Wait(dir, StartMok(dir, std::move(args)));
}

// The third value names the memory file, radio.mem. With --dir radio the tests expect the commands
// to work on radio/radio.mem.
const std::string kIni =
    "\"1\"\r\n\"0\"\r\n\"radio.mem\"\r\n\"1455000\"\r\n\"FM-"
    "N\"\r\n1440000\r\n1460000\r\n125\r\n\"soundoff\"\r\n"
    "\"\"\r\n0\r\n1\r\n1450000\r\n10\r\n\"none\"\r\n";

// Each test begins with one memory at 1455000 units of 100 Hz, which is 145.5 MHz. An import of
// 145500000 Hz therefore counts as already there.
class CommandLine : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    void SetUp() override {
        fs::create_directory(dir.Path() / "radio");
        dir.Write("radio/mok.ini", kIni);
        dir.Write("radio/radio.mem", "1455000,\"2M\",\"FM-N\",\" Calling\"\r\n");
    }
};

// The three bookmarks take one path each: 118100000 Hz becomes 1181000 and is new, 145500000 Hz is
// already held, and CW-U is refused. A refused line does not make the exit status nonzero.
TEST_F(CommandLine, ImportIntoTheMemoryFileOfDirPrintsRefusalsAndTheSummary) {
    dir.Write("bookmarks.csv",
              "# Tag name          ;  color\n"
              "Airband             ; #c0c0c0\n"
              "\n"
              "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
              "   118100000; Tower                    ; AM                  ;      10000; Airband\n"
              "   145500000; Calling                  ; Narrow FM           ;      10000; Untagged\n"
              "     7030000; Morse                    ; CW-U                ;        500; Untagged\n");
    auto ran = RunMok(dir, {"import", "bookmarks.csv", "--dir", "radio"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "imported 1, already there 1, refused 1\n");
    EXPECT_EQ(ran.err, "bookmarks.csv:7: modulation \"CW-U\" cannot be received\n");
    EXPECT_EQ(dir.Read("radio/radio.mem"),
              "1181000,\"Airband\",\"AM-W\",\" Tower\"\r\n"
              "1455000,\"2M\",\"FM-N\",\" Calling\"\r\n");
}

// All these commands must stop with status 2 and print nothing to standard output, so a script
// never sees a summary for work that was not done.
TEST_F(CommandLine, RefusalsExitTwoWithTheReason) {
    dir.Write("notes.txt", "hello\n");
    // err is only a part of the expected message; the loop searches standard error for it.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"import", "notes.txt", "-C", "radio"}, "format unknown"},
        {{"import", "none.csv", "-C", "radio"}, "none.csv: cannot be read"},
        {{"import", "notes.txt", "--format", "csv", "-C", "radio"}, "--format must be chirp or gqrx"},
        {{"import", "-C", "radio"}, "which file?"},
        {{"import", "notes.txt", "--group", "END", "-C", "radio"}, "would end the list"},
        {{"export", "out.csv", "-C", "radio"}, "--format chirp or --format gqrx is needed"},
        {{"export", "radio/radio.mem", "--format", "chirp", "-C", "radio"}, "is the memory file"},
        {{"export", "out.csv", "--format", "chirp", "-C", "nowhere"}, "nowhere/mok.ini: cannot be read"},
        {{"import", "notes.txt", "--bogus"}, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        auto ran = RunMok(dir, c.args);
        EXPECT_EQ(ran.status, 2) << c.args[1];
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "");
    }
    // Checked once after all cases: no refused export made a file, and neither the refused imports
    // nor the export aimed at radio.mem changed it.
    EXPECT_FALSE(dir.Exists("out.csv"));
    EXPECT_EQ(dir.Read("radio/radio.mem"), "1455000,\"2M\",\"FM-N\",\" Calling\"\r\n");
}

// The second record lacks its frequency, so its columns are shifted. The list itself is valid,
// which leaves the memory file as the only cause of status 2.
TEST_F(CommandLine, ADamagedMemoryFileExitsTwoUntouched) {
    const std::string damaged = "1455000,\"2M\",\"FM-N\",\" Calling\"\r\n\"AIR\",\"AM-N\",\" shifted\"\r\n";
    dir.Write("radio/radio.mem", damaged);
    dir.Write("in.csv", "Location,Frequency\n0,118.1\n");
    auto ran = RunMok(dir, {"import", "in.csv", "--dir", "radio"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "mok import: MEMORY FILE DAMAGED: radio/radio.mem\n");
    EXPECT_EQ(dir.Read("radio/radio.mem"), damaged);
}

// The import must take the lock before it reads. Had it read first, its write would drop the
// record stored meanwhile.
TEST_F(CommandLine, ImportWaitsForTheLockAndMergesIntoTheFileAsItIsThen) {
    dir.Write("in.csv", "Location,Frequency,Name\n0,118.1,Tower\n");
    const std::string mem = (dir.Path() / "radio/radio.mem").string();
    // An optional lets the test release the lock in the middle of the function by reset().
    std::optional<platform::FileLock> other(std::in_place, mem);
    ASSERT_TRUE(other->Held());
    auto started = StartMok(dir, {"import", "in.csv", "--dir", "radio"});
    // Another program stores while the import waits: after the import's start,
    // before it may read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The pause decides only how strict the test is: a mok that starts later than 300 ms reads the
    // stored file anyway and the test still passes.
    const std::string stored =
        "1455000,\"2M\",\"FM-N\",\" Calling\"\r\n1460000,\"2M\",\"FM-N\",\" Stored meanwhile\"\r\n";
    ASSERT_FALSE(platform::ReplaceFile(mem, stored, "dummy.$$$"));
    // This has to come before Wait(), or the test would wait for a process that is itself waiting
    // for this lock.
    other.reset();
    auto ran = Wait(dir, started);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The list has neither a mode nor a group, and the result is FM-N with an empty group.
    EXPECT_EQ(dir.Read("radio/radio.mem"), "1181000,\"\",\"FM-N\",\" Tower\"\r\n" + stored);
}

// Without --dir the settings and the memory file are taken from the working directory.
TEST_F(CommandLine, ExportThenImportInTheWorkingDirectory) {
    // The child gets its working directory when it is spawned, so the change must come before
    // RunMok. From radio, ../list.csv lands in dir.
    fs::current_path(dir.Path() / "radio");
    auto ran = RunMok(dir, {"export", "../list.csv", "--format", "chirp"});
    fs::current_path(dir.Path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "exported 1\n");
    // The leading line break ties the match to the start of a row below the header. The name comes
    // out without the space that the memory file keeps in front of it.
    EXPECT_NE(dir.Read("list.csv").find("\r\n0,Calling,145.500000,"), std::string::npos);
    EXPECT_EQ(RunMok(dir, {"import", "--help"}).status, 0);
}

}  // namespace
