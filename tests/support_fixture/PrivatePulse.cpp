/*
 * Runs a separate PulseAudio server in a folder of its own and tracks the players and recorders
 * that connect to it. The constructor writes the server's start script, spawns it and polls until
 * it answers; server_ then directs each child to it through PULSE_SERVER. Players are kept by PID
 * in players_, so that they can be stopped singly or all together before the server ends. A
 * Listener reads the monitor through a pipe on its own thread and passes the time of the first
 * loud sample back through an atomic.
 */
#include "support_fixture/PrivatePulse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support_fixture/Processes.h"

namespace testing_support {

PrivatePulse::PrivatePulse(const PulseOptions& options) : options_(options) {
    if (!Have("pulseaudio") || !Have("pacat") || !Have("pactl")) {
        failure_ = "pulseaudio, pacat or pactl is not installed";
        return;
    }
    std::random_device rd;
    for (;;) {
        folder_ = (std::filesystem::temp_directory_path() / ("mok-pulse-" + std::to_string(rd()))).string();
        if (mkdir(folder_.c_str(), 0755) == 0) break;
    }
    // The umask can take bits away from the mode given to mkdir, while chmod sets them exactly.
    chmod(folder_.c_str(), 0755);  // reachable by nobody
    const std::string socket = folder_ + "/native";
    server_ = "unix:" + socket;
    const std::string& sink = options_.sink;
    std::ofstream pa(folder_ + "/default.pa");
    pa << "load-module module-null-sink sink_name=" << sink << " rate=" << options_.rate;
    // With 0 the argument is left out and the server picks the channel count.
    if (options_.channels > 0) pa << " channels=" << options_.channels;
    pa << "\nload-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
       << "set-default-sink " << sink << "\n"
       << "set-default-source " << sink << ".monitor\n";
    pa.close();
    const std::string log = folder_ + "/pulse.log";
    // Without daemonizing, the spawned PID is the server itself, which the waiting and stopping
    // below depend on. -n with -F loads just the script written above, and the idle and exit
    // options keep the server up while no client is connected. HOME and XDG_RUNTIME_DIR point into
    // the folder to keep it apart from the user's own server.
    pid_ = Spawn({"pulseaudio", "-n", "-F", folder_ + "/default.pa", "--daemonize=no", "--exit-idle-time=-1",
                  "--disallow-exit", "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr"},
                 SpawnOptions()
                     .Env({"XDG_RUNTIME_DIR=" + folder_, "HOME=" + folder_})
                     .In("/dev/null")
                     .Out(log)
                     .Err(log));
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
        // The socket file can exist before the server answers, so pactl has to get a reply as
        // well.
        if (access(socket.c_str(), F_OK) == 0 &&
            std::system(("PULSE_SERVER=" + server_ + " pactl info >/dev/null 2>&1").c_str()) == 0) {
            // Connecting to a Unix socket needs write permission on it, so this opens it to other
            // users.
            chmod(socket.c_str(), 0777);
            if (options_.setServer) setenv("PULSE_SERVER", server_.c_str(), 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "pulseaudio did not answer within 10 s";
}

PrivatePulse::~PrivatePulse() {
    for (pid_t& player : players_) StopPid(player, 2);
    StopPid(pid_, 2);
    // Mirrors the constructor, which sets the variable only on its success path.
    if (options_.setServer && failure_.empty()) unsetenv("PULSE_SERVER");
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

pid_t PrivatePulse::Player(std::vector<std::string> args) {
    const std::string log = folder_ + "/pacat.log";
    // The PID is recorded only for a player that started, so players_ holds no -1 from a failed
    // spawn.
    const pid_t pid =
        Spawn(args, SpawnOptions().Env({"PULSE_SERVER=" + server_}).In("/dev/null").Out(log).Err(log));
    if (pid > 0) players_.push_back(pid);
    return pid;
}

pid_t PrivatePulse::Play(const std::string& wav) {
    return Player({"pacat", "--latency-msec=20", "--file-format=wav", wav});
}

pid_t PrivatePulse::PlayRaw(const std::string& file) {
    // Raw samples carry no header, so pacat must be told the layout; an unset channel count is
    // taken as 2.
    const int channels = options_.channels > 0 ? options_.channels : 2;
    return Player({"pacat", "--playback", "--device=" + options_.sink, "--format=float32le",
                   "--channels=" + std::to_string(channels), "--rate=" + std::to_string(options_.rate),
                   "--latency-msec=20", file});
}

// Looks the PID up first, so that a number this object did not start is not signalled. StopPid
// reaps the child, after which the entry must go, as the system may reuse the PID.
void PrivatePulse::Stop(pid_t player) {
    const auto it = std::find(players_.begin(), players_.end(), player);
    if (player <= 0 || it == players_.end()) return;  // not one of ours, or stopped already
    StopPid(*it, 2);
    players_.erase(it);
}

bool PrivatePulse::WaitPlaying(double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // grep -q . succeeds as soon as pactl lists one line, so a stream on any sink of this server
    // counts.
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
    // O_CLOEXEC keeps both pipe ends out of other children; a stray copy of the write end would
    // hold back the end of file that the reader waits for.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int rate = pulse.options_.rate;
    pid_ = Spawn({"parec", "--latency-msec=10", "--format=s16le", "--rate=" + std::to_string(rate),
                  "--channels=1", "-d", pulse.options_.sink + ".monitor"},
                 SpawnOptions().Env({"PULSE_SERVER=" + pulse.Server()}).OutTo(fds[1]).Err("/dev/null"));
    // The parent must give up its write end, or read would not return 0 after parec ends and the
    // join in the destructor would hang.
    close(fds[1]);
    pipe_ = fds[0];
    reader_ = std::thread([this, rate] {
        std::int16_t buffer[480];
        for (;;) {
            const ssize_t n = read(pipe_, buffer, sizeof buffer);
            if (n <= 0) return;
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            const auto count = static_cast<std::size_t>(n) / 2;
            // The newest sample is taken to arrive at `now`, so sample i lies (count - i) / rate
            // seconds earlier: with 480 samples at 48000, i = 240 gives 5 ms before `now`. The
            // value 8192 is a quarter of 32768. Once a time is stored the loop is skipped until
            // Again sets it negative, but reading goes on so that the pipe does not fill up.
            for (std::size_t i = 0; i < count && firstLoud_.load() < 0; ++i)
                if (std::abs(static_cast<int>(buffer[i])) > 8192)
                    firstLoud_.store(now - static_cast<double>(count - i) / rate);
        }
    });
}

// The order matters: the end of parec closes the last write end, read then returns 0, the thread
// finishes and can be joined, and only then is the descriptor closed that it was reading.
PrivatePulse::Listener::~Listener() {
    StopPid(pid_, -1);
    if (reader_.joinable()) reader_.join();
    if (pipe_ >= 0) close(pipe_);
}

}  // namespace testing_support
