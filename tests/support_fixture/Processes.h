// The programs a test runs beside it: started with their streams and
// environment set, and stopped by their PIDs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Whether `program` is found on the PATH.
bool Have(const std::string& program);

// A TCP socket bound to localhost at `port` (0: a free one; the port it got
// after), not listening yet; -1 when it cannot be had.
int BindLoopback(int& port);
// A localhost TCP port free just now, for a server the test starts.
int FreePort();

// Where a child's standard streams go (unset, the test's own) and what it
// finds in its environment: SpawnOptions().Out(log).Err(log).
struct SpawnOptions {
    std::vector<std::string> env;           // "NAME=value" over the test's own; "NAME" takes one away
    std::string in;                         // opened for reading
    std::string out, err;                   // appended to, made when missing
    std::vector<std::pair<int, int>> dups;  // descriptor, what the child has it as
    bool truncate = false;                  // `out` and `err` start empty
    int mode = 0644;                        // of the files made
    bool ownGroup = false;                  // leads a process group of its own

    SpawnOptions& Env(std::vector<std::string> vars) {
        env = std::move(vars);
        return *this;
    }
    SpawnOptions& In(std::string path) {
        in = std::move(path);
        return *this;
    }
    SpawnOptions& Out(std::string path) {
        out = std::move(path);
        return *this;
    }
    // `fd` as the child's `target` (stdout by default, over `out`).
    SpawnOptions& OutTo(int fd, int target = 1) {
        dups.emplace_back(fd, target);
        return *this;
    }
    SpawnOptions& Err(std::string path) {
        err = std::move(path);
        return *this;
    }
    // `out` and `err` made afresh with `fileMode`.
    SpawnOptions& Truncate(int fileMode = 0644) {
        truncate = true;
        mode = fileMode;
        return *this;
    }
    SpawnOptions& OwnGroup() {
        ownGroup = true;
        return *this;
    }
};

// Starts args[0] (looked up on the PATH when it has no '/'); its PID, or -1.
pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options = {});

// SIGTERM, up to `graceSeconds` for it to end, then SIGKILL; reaped and -1
// after. A negative grace waits as long as it takes.
void StopPid(pid_t& pid, double graceSeconds);

// Waits up to `limitSeconds` for the child to end, SIGKILL after; its exit
// code, or -1 when killed, killed by a signal or stopped for the limit
// (`timedOut`). `usage`: what it used.
int WaitExit(pid_t pid, double limitSeconds, bool* timedOut = nullptr, rusage* usage = nullptr);

}  // namespace testing_support
