#include "support_fixture/PrivatePulse.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

namespace {

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const std::string& log) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool Exists(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

PrivatePulse::PrivatePulse() {
    if (!Exists("pulseaudio") || !Exists("pacat") || !Exists("pactl")) {
        failure_ = "pulseaudio, pacat or pactl is not installed";
        return;
    }
    std::random_device rd;
    for (;;) {
        folder_ = (std::filesystem::temp_directory_path() / ("mok-pulse-" + std::to_string(rd()))).string();
        if (mkdir(folder_.c_str(), 0755) == 0) break;
    }
    chmod(folder_.c_str(), 0755);  // reachable by nobody
    const std::string socket = folder_ + "/native";
    server_ = "unix:" + socket;
    std::ofstream(folder_ + "/default.pa")
        << "load-module module-null-sink sink_name=tone rate=48000\n"
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
        << "set-default-sink tone\n"
        << "set-default-source tone.monitor\n";
    pid_ = Spawn({"pulseaudio", "-n", "-F", folder_ + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                  "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr"},
                 {"XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_}, folder_ + "/pulse.log");
    if (pid_ < 0) {
        failure_ = "pulseaudio cannot be started";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "pulseaudio stopped at once (see its log)";
            return;
        }
        if (access(socket.c_str(), F_OK) == 0 &&
            std::system(("PULSE_SERVER=" + server_ + " pactl info >/dev/null 2>&1").c_str()) == 0) {
            chmod(socket.c_str(), 0777);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "pulseaudio did not answer within 10 s";
}

PrivatePulse::~PrivatePulse() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) != pid_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

pid_t PrivatePulse::Play(const std::string& wav) const {
    return Spawn({"pacat", "--latency-msec=20", "--file-format=wav", wav}, {"PULSE_SERVER=" + server_},
                 folder_ + "/pacat.log");
}

bool PrivatePulse::WaitPlaying(double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const std::string command =
        "PULSE_SERVER=" + server_ + " pactl list short sink-inputs 2>/dev/null | grep -q .";
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::system(command.c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

PrivatePulse::Listener::Listener(const PrivatePulse& pulse) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {
        "parec", "--latency-msec=10", "--format=s16le", "--rate=48000", "--channels=1", "-d", "tone.monitor"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("PULSE_SERVER=" + pulse.Server());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    pipe_ = fds[0];
    reader_ = std::thread([this] {
        std::int16_t buffer[480];
        for (;;) {
            const ssize_t n = read(pipe_, buffer, sizeof buffer);
            if (n <= 0) return;
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            const auto count = static_cast<std::size_t>(n) / 2;
            for (std::size_t i = 0; i < count && firstLoud_.load() < 0; ++i)
                if (std::abs(static_cast<int>(buffer[i])) > 8192)
                    firstLoud_.store(now - static_cast<double>(count - i) / 48000);
        }
    });
}

PrivatePulse::Listener::~Listener() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (pipe_ >= 0) close(pipe_);
}

void PrivatePulse::Stop(pid_t player) {
    if (player <= 0) return;
    kill(player, SIGTERM);
    waitpid(player, nullptr, 0);
}

}  // namespace testing_support
