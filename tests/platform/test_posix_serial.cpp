// The termios serial port over a pseudo-terminal pair: the port opens the
// slave side as the receiver's line, the test reads and writes the master.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/PosixSerialPort.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Pty.h"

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
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_EQ(tio.c_cflag & HUPCL, 0u);  // a close or reconnect must not drop DTR and RTS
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

// A line that another program left with hang-up on close: every open clears
// it, also the read-only reopen of each level reading, or each close would
// pulse DTR and RTS.
TEST_F(PtyPair, ClearsHangUpOnCloseLeftOnTheLine) {
    for (const bool readWrite : {true, false}) {
        SCOPED_TRACE(readWrite ? "read and write" : "read only");
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        before.c_cflag |= HUPCL;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        ASSERT_NE(before.c_cflag & HUPCL, 0u) << "the pty keeps no HUPCL";

        posix::PosixSerialPort port(path);
        ASSERT_TRUE(port.Open(readWrite)) << port.LastError();
        termios tio{};
        ASSERT_EQ(tcgetattr(port.Descriptor(), &tio), 0);
        EXPECT_EQ(tio.c_cflag & HUPCL, 0u);
    }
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
    // On the open line, DiscardInput drops what came before.
    ASSERT_TRUE(port.Open(true));
    ASSERT_EQ(write(master, level, 1), 1);
    ASSERT_EQ(poll(&arrived, 1, 2000), 1);
    port.DiscardInput();
    EXPECT_FALSE(port.ReadByte(0.05).has_value());
    ASSERT_EQ(write(master, level + 1, 1), 1);
    EXPECT_EQ(port.ReadByte(1.0), std::optional<std::uint8_t>(0x45));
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

TEST_F(PtyPair, ReceiverThatTakesNoDataStallsWithoutWaitingOrClosing) {
    // In canonical mode the master would throw a full queue away.
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    posix::PosixSerialPort port(path);
    ASSERT_TRUE(port.Open(true));
    EXPECT_TRUE(port.Writable());
    testing_support::FillOutputQueue(path);
    EXPECT_FALSE(port.Writable());
    const std::uint8_t block[] = {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Write(block, sizeof block));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.1);
    EXPECT_EQ(port.LastError(), "the receiver takes no data");
    EXPECT_TRUE(port.IsOpen());  // stuck, not gone: no reopen
    // The receiver takes data again.
    std::vector<std::uint8_t> sink(1 << 16);
    for (int i = 0; i < 200 && !port.Writable(); ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) (void)read(master, sink.data(), sink.size());
    }
    EXPECT_TRUE(port.Writable());
    EXPECT_TRUE(port.Write(block, sizeof block));
}

// One program on a line: the second is refused with a clear reason, root
// included; the line is free again once the first closes it.
TEST_F(PtyPair, SecondProgramOnTheLineIsRefused) {
    posix::PosixSerialPort first(path);
    posix::PosixSerialPort second(path);
    ASSERT_TRUE(first.Open(true));
    EXPECT_FALSE(second.Open(true));
    EXPECT_NE(second.LastError().find("in use by another program"), std::string::npos) << second.LastError();
    first.Close();
    EXPECT_TRUE(second.Open(true)) << second.LastError();
}

TEST(PosixSerialPort, ExistingDevicesAreListedForAMissingOne) {
    testing_support::TempDir dev;
    EXPECT_EQ(posix::ExistingSerialDevices(dev.Path().string()), "");
    for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyACM0", "tty0", "null"}) dev.Write(name, "");
    std::filesystem::create_directories(dev.Path() / "serial/by-id");
    dev.Write("serial/by-id/usb-FTDI_FT232R-if00-port0", "");
    const std::string d = dev.Path().string();
    EXPECT_EQ(posix::ExistingSerialDevices(d), d + "/ttyUSB0, " + d + "/ttyUSB1, " + d + "/ttyACM0, " + d +
                                                   "/serial/by-id/usb-FTDI_FT232R-if00-port0");
    // A PC's many ttyS ports are given as their range, in number order.
    for (int i = 0; i < 12; ++i) dev.Write("ttyS" + std::to_string(i), "");
    const std::string list = posix::ExistingSerialDevices(d);
    EXPECT_EQ(list.rfind(d + "/ttyS0 to " + d + "/ttyS11, " + d + "/ttyUSB0", 0), 0u) << list;
}

// --- as an ordinary user: root is exempt from TIOCEXCL and from file
// modes, so a root-only run hides exactly the faults an operator meets ---

// Runs `body` in a child process as nobody (when we are root, else as
// ourselves) and returns what it reported: empty when all went well.
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            const group* nogroup = getgrnam("nogroup");
            if (nobody == nullptr || nogroup == nullptr || setgroups(0, nullptr) != 0 ||
                setgid(nogroup->gr_gid) != 0 || setuid(nobody->pw_uid) != 0)
                report = "cannot become nobody";
        }
        if (report.empty()) report = body();
        (void)write(fds[1], report.data(), report.size());
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died";
    return report;
}

TEST_F(PtyPair, OrdinaryUserReopensTheLineAndKeepsASecondProgramOff) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0) {
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(fchown(slave, nobody->pw_uid, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(fchmod(slave, 0600), 0);
    }
    const std::string report = AsOrdinaryUser([&] {
        posix::PosixSerialPort port(path);
        if (!port.Open(true)) return "first open: " + port.LastError();
        posix::PosixSerialPort second(path);
        if (second.Open(true)) return std::string("a second program opened the line");
        if (second.LastError().find("in use by another program") == std::string::npos)
            return "second: " + second.LastError();
        // Reconnecting (after a failed write, say) finds the line free.
        port.Close();
        if (!port.Open(true)) return "reopen: " + port.LastError();
        const std::uint8_t block[] = {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D};
        if (!port.Write(block, sizeof block)) return "write: " + port.LastError();
        return std::string();
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadMaster(6).size(), 6u);
}

TEST_F(PtyPair, DeviceWithoutPermissionSaysWhatToDo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a device nobody may not open";
    ASSERT_EQ(fchown(slave, 0, 0), 0);
    ASSERT_EQ(fchmod(slave, 0600), 0);
    const std::string report = AsOrdinaryUser([&] {
        posix::PosixSerialPort port(path);
        if (port.Open(true)) return std::string("opened");
        return port.LastError();
    });
    EXPECT_EQ(report,
              "cannot open: Permission denied (add your user to the dialout group, then log in again)");
}

}  // namespace
