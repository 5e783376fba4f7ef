// A window session that cannot start shows why in a message box before it
// exits, so a program started from a desktop menu never vanishes without a
// word. Runs on a private Xvfb server; skipped where Xvfb or xdotool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs args[0] from the PATH with the environment plus `extraEnv`.
pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions,
            const std::vector<std::string>& extraEnv = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var(*e);
        bool replaced = false;
        for (const auto& x : extraEnv) replaced = replaced || var.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
        if (!replaced) envStrings.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// A private X server, its display number reported through -displayfd.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_ =
            Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Output of a shell command.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
        pclose(p);
    }
    return out;
}

bool ExitedWithin(pid_t pid, int& status, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TEST(StartUpWindow, AStartUpErrorWaitsInAMessageBoxThenExits2) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    testing_support::TempDir dir;
    fs::create_directory(dir.Path() / "empty");
    Xvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (dir.Path() / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The desktop's own libraries leave allocations behind at exit in a
    // sanitizer build; leaks are the unit tests' business.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0";
    const pid_t mok = Spawn({MOK_BINARY, "--dir", (dir.Path() / "empty").string(), "--receiver", "sim"},
                            &actions, {"DISPLAY=" + server.Display(), asanOptions});
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(mok, 0);

    // The box is a top-level window named after the program (its name is
    // UTF-8 only, which xdotool's search by name does not read, so the names
    // are read one by one); Enter is its OK.
    const std::string xdotool = "DISPLAY=" + server.Display() + " timeout 10 xdotool ";
    int status = 0;
    bool endedAlone = false;
    std::string box;
    for (int i = 0; i < 200 && box.empty() && !(endedAlone = ExitedWithin(mok, status, 0.05)); ++i) {
        std::istringstream ids(Output(xdotool + "search --maxdepth 1 --class '' 2>/dev/null"));
        for (std::string id; box.empty() && ids >> id;) {
            if (Output(xdotool + "getwindowname " + id + " 2>/dev/null") == "mok\n") box = id;
        }
    }
    const bool found = !box.empty();
    if (found) std::system((xdotool + "windowfocus --sync " + box + " key Return >/dev/null 2>&1").c_str());
    const bool ended = endedAlone || ExitedWithin(mok, status, 20);
    if (!ended) {
        kill(mok, SIGKILL);
        waitpid(mok, &status, 0);
    }
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("no window support") != std::string::npos)
        GTEST_SKIP() << "mok was built without SDL";

    EXPECT_TRUE(found) << "no message box appeared; stderr: " << text.str();
    EXPECT_FALSE(endedAlone) << "the program did not wait for the box to be dismissed";
    ASSERT_TRUE(ended) << "Enter did not dismiss the box";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_NE(text.str().find((dir.Path() / "empty" / "mok.ini").string()), std::string::npos) << text.str();
}

}  // namespace
