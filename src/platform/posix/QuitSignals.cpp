/*
 * Turns SIGTERM and SIGINT into a flag that the program polls; once set, it stays set.
 */
#include "platform/posix/QuitSignals.h"

#include <signal.h>

#include <csignal>

namespace posix {

namespace {

volatile std::sig_atomic_t signalled = 0;

void Note(int) { signalled = 1; }

}  // namespace

void CatchQuitSignals() {
    struct sigaction note {};
    note.sa_handler = Note;
    sigemptyset(&note.sa_mask);
    // Lets restartable system calls carry on after the handler instead of failing with EINTR.
    note.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &note, nullptr);
    sigaction(SIGINT, &note, nullptr);
}

bool QuitSignalled() { return signalled != 0; }

}  // namespace posix
