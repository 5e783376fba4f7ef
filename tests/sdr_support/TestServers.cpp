#include "sdr_support/TestServers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace sdrtest {

namespace {

pid_t Spawn(const std::vector<std::string>& args, int out, const std::vector<std::string>& env = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envs(env);
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void StopPid(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

bool Have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

RtlTcpServer::RtlTcpServer(const std::string& server, const std::string& planFile, const std::string& logFile,
                           int port) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = Spawn({server, "--plan", planFile, "--log", logFile, "--port", std::to_string(port)}, pipeFds[1]);
    close(pipeFds[1]);
    std::string line;
    pollfd p{pipeFds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&p, 1, 5000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFds[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
}

RtlTcpServer::~RtlTcpServer() { Stop(); }

void RtlTcpServer::Stop() { StopPid(pid_); }

PrivatePulse::PrivatePulse(const std::string& folder, int rate) : folder_(folder), rate_(rate) {
    if (!Have("pulseaudio") || !Have("pacat") || !Have("pactl")) {
        failure_ = "pulseaudio, pacat or pactl is not installed";
        return;
    }
    namespace fs = std::filesystem;
    fs::create_directories(folder_ + "/runtime");
    std::ofstream(folder_ + "/default.pa")
        << "load-module module-native-protocol-unix socket=" << folder_ << "/native\n"
        << "load-module module-null-sink sink_name=iq rate=" << rate << " channels=2\n"
        << "set-default-sink iq\nset-default-source iq.monitor\n";
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder_ + "/runtime", "HOME=" + folder_,
                                          "PULSE_RUNTIME_PATH=" + folder_ + "/runtime"};
    pid_ = Spawn({"pulseaudio", "-n", "-F", folder_ + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                  "--disallow-exit", "--use-pid-file=no", "--log-target=stderr"},
                 -1, env);
    if (pid_ <= 0) {
        failure_ = "pulseaudio did not start";
        return;
    }
    setenv("PULSE_SERVER", ("unix:" + folder_ + "/native").c_str(), 1);
    for (int i = 0; i < 100; ++i) {
        if (std::system("pactl info >/dev/null 2>&1") == 0) return;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "pulseaudio did not start here";
    StopPid(pid_);
    unsetenv("PULSE_SERVER");
}

PrivatePulse::~PrivatePulse() {
    StopPid(player_);
    StopPid(pid_);
    if (failure_.empty()) unsetenv("PULSE_SERVER");
}

bool PrivatePulse::Play(const std::string& file) {
    player_ = Spawn({"pacat", "--playback", "--device=iq", "--format=float32le", "--channels=2",
                     "--rate=" + std::to_string(rate_), "--latency-msec=20", file},
                    -1);
    return player_ > 0;
}

}  // namespace sdrtest
