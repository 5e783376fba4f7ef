// Which directory mok works in when started without --dir: the current one
// when it holds mok.ini, else the configuration folder, which the first run
// fills from the demo. The real binary runs headless with HOME and
// XDG_CONFIG_HOME pointed into a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support_fixture/Fixture.h"

// Each test runs the real binary as a child process inside a temporary tree and judges it from
// outside, by its exit code, its stderr and the files it leaves. The fixture turns a test's
// environment changes and extra arguments into a call of Mok, which builds the argument and
// environment lists, forks, waits for the end and collects the outcome. The inherited environment
// is the base, so a test names only the variables it changes. The harness keeps its own script and
// stderr file in the scratch directory, because some tests require the start directory to stay
// empty.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 when a signal ended the child, including the kill at the deadline, so
// such a run matches no expected code.
struct Outcome {
    int exitCode = -1;
    std::string stderrText;
};

// Binary mode keeps the bytes as they are, so contents compare exactly. A file that cannot be
// opened reads as an empty string, just like an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts mok in `cwd` with the environment, where each of `env` ("NAME=value",
// or "NAME" to remove it) replaces the variable of that name.
Outcome Mok(const fs::path& cwd, const std::vector<std::string>& env, const std::vector<std::string>& args,
            const fs::path& scratch) {
    const fs::path script = scratch / "script.txt";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the child starts.
    std::ofstream(script) << "wait 1\n";
    std::vector<std::string> argv = {MOK_BINARY, "--headless", "--receiver",
                                     "sim",      "--script",   script.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var(*e);
        bool replaced = false;
        // The "=" is part of the compared prefix: both "HOME" and "HOME=/x" look for "HOME=", so a
        // longer name such as HOMEPAGE is left alone.
        for (const auto& x : env) replaced = replaced || var.rfind(x.substr(0, x.find('=')) + "=", 0) == 0;
        if (!replaced) envStrings.push_back(var);
    }
    // A bare name was only filtered out above and so ends up unset, while "NAME=" is passed on as
    // set but empty.
    for (const auto& x : env)
        if (x.find('=') != std::string::npos) envStrings.push_back(x);

    const fs::path errPath = scratch / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // These arrays only point into argv and envStrings, which must stay alive and unchanged
        // until execve; both need the closing null pointer.
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        for (auto& s : envStrings) e.push_back(s.data());
        e.push_back(nullptr);
        // The directory and the streams change in the child only. A failure here, or in execve,
        // shows as exit code 127; _exit keeps the child from running the test program's exit
        // handlers or flushing its copied buffers.
        if (chdir(cwd.c_str()) != 0 || !freopen(errPath.c_str(), "w", stderr) ||
            !freopen("/dev/null", "w", stdout))
            _exit(127);
        execve(MOK_BINARY, a.data(), e.data());
        _exit(127);
    }
    Outcome r;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling lets a hung child be killed after 30 seconds; the blocking wait after the kill reaps
    // it and fills in status.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    // Read only after the child has been reaped, so its output is complete.
    r.stderrText = ReadFile(errPath);
    return r;
}

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class WorkDir : public ::testing::Test {
protected:
    WorkDir() {
        for (const char* name : {"start", "home", "xdg", "scratch"}) fs::create_directory(dir.Path() / name);
    }
    fs::path P(const std::string& name) const { return dir.Path() / name; }
    Outcome Start(const std::vector<std::string>& env, const std::vector<std::string>& args = {}) const {
        return Mok(P("start"), env, args, P("scratch"));
    }
    // The bare XDG_CONFIG_HOME removes the variable, so a value set on the developer's machine
    // cannot leak in.
    std::vector<std::string> Homes() const { return {"HOME=" + P("home").string(), "XDG_CONFIG_HOME"}; }
    // Every file of the demo is in `folder`, with the demo's content.
    void ExpectDemoIn(const fs::path& folder) const {
        int files = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(MOK_SOURCE_DIR) / "demo")) {
            ++files;
            EXPECT_EQ(ReadFile(folder / entry.path().filename()), ReadFile(entry.path()))
                << entry.path().filename();
        }
        // Without a minimum, an empty demo directory would pass with nothing compared.
        EXPECT_GE(files, 4);
    }

    testing_support::TempDir dir;
};

TEST_F(WorkDir, FirstRunFillsTheConfigFolderFromTheDemoAndSaysWhere) {
    const Outcome r = Start({"HOME=" + P("home").string(), "XDG_CONFIG_HOME=" + P("xdg").string()});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ExpectDemoIn(P("xdg") / "mok");
    EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
    EXPECT_NE(r.stderrText.find((P("xdg") / "mok").string()), std::string::npos) << r.stderrText;
    EXPECT_FALSE(fs::exists(P("home") / ".config")) << "XDG_CONFIG_HOME is the folder to use";
    EXPECT_TRUE(fs::is_empty(P("start"))) << "nothing is written where mok was started";
}

TEST_F(WorkDir, WithoutXdgConfigHomeTheFolderIsUnderHome) {
    // The variable is unset, then empty, then a relative path; all three must lead to the folder
    // under HOME.
    for (const std::vector<std::string>& env : {Homes(),
                                                {"HOME=" + P("home").string(), "XDG_CONFIG_HOME="},
                                                {"HOME=" + P("home").string(), "XDG_CONFIG_HOME=relative"}}) {
        // Makes each round a first run again; otherwise the files of the round before would
        // satisfy the check.
        fs::remove_all(P("home") / ".config");
        const Outcome r = Start(env);
        ASSERT_EQ(r.exitCode, 0) << env[1] << ": " << r.stderrText;
        ExpectDemoIn(P("home") / ".config" / "mok");
        EXPECT_FALSE(fs::exists(P("start") / "relative")) << env[1];
    }
}

TEST_F(WorkDir, LaterRunsUseTheFolderQuietlyAndKeepItsFiles) {
    ASSERT_EQ(Start(Homes()).exitCode, 0);
    const fs::path folder = P("home") / ".config" / "mok";
    // Overwrites the demo's copy, so finding MINE afterwards proves that the second run did not
    // fill the folder again.
    std::ofstream(folder / "memories.txt", std::ios::trunc) << "1455000,\"MINE\",\"FM-N\",\" Mine\"\r\n";
    const Outcome r = Start(Homes(), {"--text-dump", P("scratch/dump.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    EXPECT_NE(ReadFile(folder / "memories.txt").find("MINE"), std::string::npos);
    // The run worked on that memory file: its name is on the panel.
    EXPECT_NE(ReadFile(P("scratch/dump.txt")).find("Mine"), std::string::npos);
}

TEST_F(WorkDir, AFolderWithoutMokIniGetsTheMissingDemoFilesOnly) {
    const fs::path folder = P("home") / ".config" / "mok";
    fs::create_directories(folder);
    // The folder exists but has no mok.ini, so filling must add files around this one without
    // replacing it.
    std::ofstream(folder / "memories.txt") << "1455000,\"MINE\",\"FM-N\",\" Mine\"\r\n";
    const Outcome r = Start(Homes());
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(ReadFile(folder / "memories.txt").find("MINE"), std::string::npos);
    EXPECT_EQ(ReadFile(folder / "mok.ini"), ReadFile(fs::path(MOK_SOURCE_DIR) / "demo" / "mok.ini"));
    EXPECT_EQ(ReadFile(folder / "mok.set"), ReadFile(fs::path(MOK_SOURCE_DIR) / "demo" / "mok.set"));
}

TEST_F(WorkDir, AMokIniInTheCurrentDirectoryIsUsedAsBefore) {
    fs::copy_file(fs::path(MOK_SOURCE_DIR) / "demo" / "mok.ini", P("start") / "mok.ini");
    std::ofstream(P("start") / "memories.txt") << "1455000,\"HERE\",\"FM-N\",\" Here\"\r\n";
    const Outcome r = Start(Homes(), {"--text-dump", P("scratch/dump.txt").string()});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    EXPECT_FALSE(fs::exists(P("home") / ".config"));
    EXPECT_NE(ReadFile(P("scratch/dump.txt")).find("Here"), std::string::npos);
}

TEST_F(WorkDir, DirWithoutMokIniExits2NamingTheDirectory) {
    fs::create_directory(P("empty"));
    const Outcome r = Start(Homes(), {"--dir", P("empty").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
    EXPECT_NE(r.stderrText.find((P("empty") / "mok.ini").string() + ": cannot be read"), std::string::npos)
        << r.stderrText;
    EXPECT_FALSE(fs::exists(P("home") / ".config")) << "--dir never falls back to the configuration folder";
    EXPECT_TRUE(fs::is_empty(P("empty")));
}

TEST_F(WorkDir, NoHomeAndNoXdgConfigHomeExit2WithAHint) {
    const Outcome r = Start({"HOME", "XDG_CONFIG_HOME"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Lines(r.stderrText), 1) << r.stderrText;
    EXPECT_NE(r.stderrText.find("--dir"), std::string::npos) << r.stderrText;
}

}  // namespace
