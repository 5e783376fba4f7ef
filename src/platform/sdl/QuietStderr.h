// Holds stderr on /dev/null while it lives. Libraries that SDL loads print
// pages of complaints when there is no sound card or no Wayland display;
// for this program those are plain facts it reports itself, in one line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace sdl {

class QuietStderr {
public:
    // The saved copy is close-on-exec: a helper SDL starts must not keep it.
    QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace sdl
