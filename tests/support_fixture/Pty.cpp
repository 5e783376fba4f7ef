#include "support_fixture/Pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace testing_support {

void FillOutputQueue(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    // The pty moves what it holds on in a kernel worker: fill until it stays full.
    const std::vector<std::uint8_t> chunk(64, 0x55);
    for (bool more = true; more;) {
        more = false;
        while (write(fd, chunk.data(), chunk.size()) > 0) more = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(fd);
}

}  // namespace testing_support
