// The termios serial port over a pseudo-terminal pair: the port opens the
// slave side as the receiver's line, the test reads and writes the master.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/PosixSerialPort.h"

namespace {

class PtyPair : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
    }
    void TearDown() override {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // Everything the master receives within a short time.
    std::vector<std::uint8_t> ReadMaster(std::size_t want) {
        std::vector<std::uint8_t> got;
        while (got.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;  // generous: the pty hands data over in a kernel worker
            std::uint8_t buf[64];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int master = -1;
    int slave = -1;
    std::string path;
};

TEST_F(PtyPair, TuningArrivesUnchangedAt4800EightDataTwoStopRaw) {
    posix::PosixSerialPort port(path);
    ASSERT_TRUE(port.Open(true)) << port.LastError();
    EXPECT_EQ(port.Name(), path);

    termios tio{};
    ASSERT_EQ(tcgetattr(port.Descriptor(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B4800));
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B4800));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);  // 0A must not become 0D 0A
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);

    // A tuning: the frequency and the mode block, each twice.
    const std::vector<std::uint8_t> tuning = {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D, 0x16, 0x14,
                                              0x50, 0x12, 0x50, 0x0D, 0x0A, 0x14, 0x50, 0x12,
                                              0x50, 0x0D, 0x16, 0x14, 0x50, 0x12, 0x50, 0x0D};
    for (std::size_t i = 0; i < tuning.size(); i += 6) ASSERT_TRUE(port.Write(tuning.data() + i, 6));
    EXPECT_EQ(ReadMaster(tuning.size()), tuning);

    EXPECT_EQ(port.ModemStatus(), 0);  // a pty has no modem lines
}

TEST_F(PtyPair, ReadsOneByteOrGivesUpAtTheTimeLimit) {
    posix::PosixSerialPort port(path);
    ASSERT_TRUE(port.Open(false));
    EXPECT_FALSE(port.ReadByte(0.05).has_value());
    const std::uint8_t level[] = {0xC5, 0x45};
    ASSERT_EQ(write(master, level, 2), 2);
    EXPECT_EQ(port.ReadByte(1.0), std::optional<std::uint8_t>(0xC5));
    EXPECT_EQ(port.ReadByte(1.0), std::optional<std::uint8_t>(0x45));
    // Reopening drops what was waiting: a level reading wants a fresh byte.
    ASSERT_EQ(write(master, level, 1), 1);
    pollfd arrived{slave, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 2000), 1);
    ASSERT_TRUE(port.Open(false));
    EXPECT_FALSE(port.ReadByte(0.05).has_value());
    // Opened for input only, it refuses to write.
    EXPECT_FALSE(port.Write(level, 1));
}

TEST_F(PtyPair, UnpluggedDeviceFailsWritesWithoutCrashingAndRetries) {
    posix::PosixSerialPort port(path);
    ASSERT_TRUE(port.Open(true));
    close(slave);
    slave = -1;
    close(master);  // the adapter goes away
    master = -1;
    const std::uint8_t block[] = {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D};
    EXPECT_FALSE(port.Write(block, sizeof block));
    EXPECT_FALSE(port.LastError().empty());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ModemStatus(), 0);
    EXPECT_FALSE(port.ReadByte(0.01).has_value());
    // The next command tries to open the device again, and fails the same way.
    EXPECT_FALSE(port.Write(block, sizeof block));
    EXPECT_FALSE(port.LastError().empty());
}

TEST(PosixSerialPort, MissingOrNonSerialDeviceDoesNotOpen) {
    posix::PosixSerialPort missing("/dev/mok-no-such-port");
    EXPECT_FALSE(missing.Open(true));
    // The caller names the device; the reason says what is there instead.
    EXPECT_EQ(missing.LastError().find("/dev/mok-no-such-port"), std::string::npos) << missing.LastError();
    EXPECT_NE(missing.LastError().find("No such file"), std::string::npos) << missing.LastError();
    const std::string here = posix::ExistingSerialDevices("/dev");
    EXPECT_NE(missing.LastError().find(here.empty() ? "(no serial devices found)"
                                                    : "(serial devices here: " + here + ")"),
              std::string::npos)
        << missing.LastError();
    posix::PosixSerialPort notTty("/dev/null");  // writing to a file would fill it with command blocks
    EXPECT_FALSE(notTty.Open(true));
    EXPECT_NE(notTty.LastError().find("not a serial device"), std::string::npos);
}

TEST(PosixSerialPort, ModemLinesMapToTheStatusRegisterBits) {
    const struct {
        int bits;
        std::uint8_t status;
    } cases[] = {
        {0, 0x00},
        {TIOCM_RNG, 0x40},
        {TIOCM_CAR, 0x80},
        {TIOCM_DSR, 0x20},
        {TIOCM_CTS, 0x10},
        {TIOCM_DTR | TIOCM_RTS, 0x00},
        {TIOCM_RNG | TIOCM_CAR | TIOCM_DSR | TIOCM_CTS, 0xF0},
    };
    for (const auto& c : cases) EXPECT_EQ(posix::ModemStatusByte(c.bits), c.status) << c.bits;
}

}  // namespace
