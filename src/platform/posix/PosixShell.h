// Runs a command line through /bin/sh -c in the terminal that started the
// program and waits for it, as system() does: the program itself ignores
// Ctrl-C and Ctrl-\ meanwhile, the command gets them.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace posix {

class PosixShell : public platform::Shell {
public:
    // The command's exit status; 0 for an empty or blank command (nothing
    // runs), -1 when no shell could be started, 128 + n when signal n ended it.
    int Run(const std::string& commandLine) override;
};

}  // namespace posix
