/*
 * Starts, awaits and stops child processes for the tests, and finds free loopback ports. Spawn
 * turns a SpawnOptions into the argument, environment and file-action lists of posix_spawnp and
 * returns a PID that the caller owns. That PID has to go once through StopPid or WaitExit, or be
 * waited for by the caller, so that no zombie is left. Both poll without blocking, so that they
 * can enforce a time limit.
 */
#include "support_fixture/Processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace testing_support {

// The name goes into a shell command unquoted, so it must be a plain program name.
bool Have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// `port` works both ways: 0 asks the system for a free port, and the number really bound is
// written back. On failure it is left as it was. The returned socket is bound but not listening,
// and the caller must close it.
int BindLoopback(int& port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// Nothing holds the port after the return, so it should be put to use soon; 0 means that none
// could be bound.
int FreePort() {
    int port = 0;
    const int s = BindLoopback(port);
    if (s >= 0) close(s);
    return port;
}

pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options) {
    if (args.empty()) return -1;
    std::vector<std::string> argStrings(args);
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The given variables first, and the test's own only where not given
    // (nor taken away), so that the given ones hold.
    std::vector<std::string> env;
    // An entry without '=' is not passed on, but still removes the variable of that name below.
    for (const auto& x : options.env)
        if (x.find('=') != std::string::npos) env.push_back(x);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var(*e);
        bool replaced = false;
        // Compares the name including its '=', so "HOME=/x" or a bare "HOME" replaces HOME but
        // leaves HOMEDIR alone.
        for (const auto& x : options.env)
            replaced = replaced || var.rfind(x.substr(0, x.find('=')) + "=", 0) == 0;
        if (!replaced) env.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int flags = O_WRONLY | O_CREAT | (options.truncate ? O_TRUNC : O_APPEND);
    if (!options.in.empty()) posix_spawn_file_actions_addopen(&actions, 0, options.in.c_str(), O_RDONLY, 0);
    bool outGiven = false;
    // File actions run in the child in the order they are added. A descriptor duplicated onto 1
    // takes precedence, since opening options.out afterwards would replace it.
    for (const auto& [fd, target] : options.dups) {
        posix_spawn_file_actions_adddup2(&actions, fd, target);
        outGiven = outGiven || target == 1;
    }
    if (!outGiven && !options.out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.out.c_str(), flags, options.mode);
    if (!options.err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, options.err.c_str(), flags, options.mode);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group numbered by its own PID, so it can be
    // signalled together with its descendants.
    if (options.ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// `pid` must be a direct child that has not been reaped yet. It is set to -1 at the end, so a
// repeated call does nothing. A negative grace waits without limit and sends no SIGKILL.
void StopPid(pid_t& pid, double graceSeconds) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (graceSeconds >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
        while (waitpid(pid, nullptr, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Returns the exit status, or -1 for a bad PID, a death by signal or a timeout; `timedOut` tells
// the last one apart. The child is reaped in each case where it was waited for, so the caller's
// copy of the PID must not be signalled afterwards.
int WaitExit(pid_t pid, double limitSeconds, bool* timedOut, rusage* usage) {
    if (timedOut != nullptr) *timedOut = false;
    if (pid <= 0) return -1;
    rusage own{};
    rusage* used = usage != nullptr ? usage : &own;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    int status = 0;
    // wait4 reaps the child and fills in its resource use in one step, which waitpid cannot do.
    while (wait4(pid, &status, WNOHANG, used) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, used);
            if (timedOut != nullptr) *timedOut = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
