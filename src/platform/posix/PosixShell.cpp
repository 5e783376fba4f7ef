/*
 * Runs the command in a child shell while the parent ignores the keyboard's interrupt and quit
 * signals, then turns the wait status into a single number. The old signal handling is saved first
 * and put back on success and failure alike.
 */
#include "platform/posix/PosixShell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace posix {

int PosixShell::Run(const std::string& commandLine) {
    if (commandLine.find_first_not_of(" \t\r\n") == std::string::npos) return 0;

    // The operator's Ctrl-C belongs to the command, not to this program (the
    // window backend would take it as a request to quit).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {
    }, oldQuit{};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    // An ignored signal stays ignored across exec, so without this reset the command would be deaf
    // to Ctrl-C as well. The signal mask is inherited too, hence the empty one below.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&attr, &noMask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const char* argv[] = {"sh", "-c", commandLine.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);

    int result = -1;
    if (spawned == 0) {
        int status = 0;
        pid_t r;
        do {
            // A signal handled here can interrupt the wait while the command still runs, so the
            // wait is taken up again.
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            // An exit status of 3 gives 3; a shell killed by signal 9 gives 137.
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = 128 + WTERMSIG(status);
        }
    }

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

}  // namespace posix
