// How soon the window shows the panel: from the start of the program to the
// first frame on the screen of a private Xvfb server (no window manager), the
// demo with the simulated receiver and its sound on. The server's screen is
// read from its frame-buffer file: the frame has come when the black screen
// holds the panel's dark grey. Real time, one program start an iteration.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support_fixture/Fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env, int displayFd = -1) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> strings = env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var(*e);
        if (var.rfind("DISPLAY=", 0) != 0) strings.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A private X server with a black root, its screen kept in a file.
class Xvfb {
public:
    explicit Xvfb(const fs::path& frameDir) : file_(frameDir / "Xvfb_screen0") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-fbdir", frameDir.string(),
                      "-nolisten", "tcp", "-br"},
                     {}, fds[1]);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        const int fd = open(file_.c_str(), O_RDONLY);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) return;
        size_ = static_cast<std::size_t>(st.st_size);
        map_ = static_cast<const std::uint8_t*>(mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0));
        close(fd);
        if (map_ == MAP_FAILED) map_ = nullptr;
    }
    ~Xvfb() {
        if (map_ != nullptr) munmap(const_cast<std::uint8_t*>(map_), size_);
        Stop(pid_);
    }
    const std::string& Display() const { return display_; }
    bool Ready() const { return map_ != nullptr; }

    // Whether some of the screen shows the dark grey (0x555555) most of the panel is drawn in.
    bool ShowsThePanel() const {
        const auto word = [this](std::size_t at) {
            return std::uint32_t(map_[at]) << 24 | std::uint32_t(map_[at + 1]) << 16 |
                   std::uint32_t(map_[at + 2]) << 8 | map_[at + 3];
        };
        const std::size_t start = word(0) + std::size_t{word(76)} * 12;  // header, colour table
        int grey = 0;
        for (std::size_t at = start; at + 4 <= size_; at += 4 * 7) {
            if (map_[at] == 0x55 && map_[at + 1] == 0x55 && map_[at + 2] == 0x55 && ++grey > 2000) return true;
        }
        return false;
    }

private:
    fs::path file_;
    pid_t pid_ = -1;
    std::string display_;
    const std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
};

void BM_FirstFrame(benchmark::State& state) {
    testing_support::TempDir dir;
    fs::create_directory(dir.Path() / "frame");
    Xvfb server(dir.Path() / "frame");
    if (!server.Ready()) {
        state.SkipWithError("Xvfb did not start (is it installed?)");
        return;
    }
    // The demo copy of the build tree, in a folder of its own.
    const fs::path demo = fs::path(MOK_BINARY).parent_path() / "demo";
    for (const char* name : {"mok.ini", "memories.txt", "mok.set", "stations.txt"})
        fs::copy_file(demo / name, dir.Path() / name);
    for (auto _ : state) {
        const auto start = Clock::now();
        const pid_t mok = Spawn({MOK_BINARY, "--dir", dir.Path().string(), "--receiver", "sim", "--stations",
                                 (dir.Path() / "stations.txt").string(), "--hit-log", "none"},
                                {"DISPLAY=" + server.Display()});
        bool shown = false;
        while (!(shown = server.ShowsThePanel()) && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Stop(mok);
        if (!shown) {
            state.SkipWithError("the panel did not show within 10 s");
            return;
        }
        state.SetIterationTime(seconds);
        // The next start finds a black screen again.
        while (server.ShowsThePanel()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

}  // namespace
