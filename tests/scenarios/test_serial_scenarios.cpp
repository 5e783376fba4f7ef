// The real program on a pseudo-terminal as its receiver line, as root and as
// an ordinary user (root is exempt from device modes and TIOCEXCL, so a
// root-only run hides what an operator meets): every command block arrives
// with a "minix" level source, a receiver that takes no data costs one wait
// per tuning, a second program is kept off the line, start-up errors say
// what to do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Scenario.h"
#include "platform/posix/PosixSerialPort.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Processes.h"
#include "support_fixture/Pty.h"

namespace {

using scenario::BinaryForNobody;
using scenario::IniFields;
using scenario::IniText;

const std::string kMemories =
    "1445000,\"AIR\",\"AM-N\",\" TOWER\"\r\n"
    "9999999,\"END\",\"FM-N\",\" \"\r\n";

enum class User { Self, Nobody };

std::string UserName(const testing::TestParamInfo<User>& info) {
    return info.param == User::Self ? "Self" : "Nobody";
}

struct Outcome {
    int exitCode = -1;  // -1: killed at the time limit
    std::string stderrText;
    std::vector<std::string> log;
    double realSeconds = 0;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// mok headless on `device`, as nobody when asked (through setpriv, the way an
// administrator would drop root).
Outcome RunMok(const testing_support::TempDir& dir, const std::string& script, const std::string& device,
               User user, double timeLimit = 20) {
    const std::string d = dir.Path().string();
    dir.Write("script.txt", script);
    std::vector<std::string> args;
    if (user == User::Nobody)
        args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    for (const std::string& a :
         {user == User::Nobody ? scenario::BinaryForNobody() : std::string(MOK_BINARY),
          std::string("--headless"), std::string("--receiver"), std::string("serial"),
          std::string("--device"), device, std::string("--dir"), d, std::string("--script"),
          d + "/script.txt", std::string("--serial-log"), d + "/serial.log"})
        args.push_back(a);
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = testing_support::Spawn(
        args, testing_support::SpawnOptions().Out("/dev/null").Err(d + "/stderr.txt").Truncate(0666));
    if (pid < 0) {
        out.stderrText = "cannot start";
        return out;
    }
    out.exitCode = testing_support::WaitExit(pid, timeLimit);
    out.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.stderrText = dir.Read("stderr.txt");
    out.log = Lines(dir.Exists("serial.log") ? dir.Read("serial.log") : "");
    return out;
}

// A pty whose slave side is the receiver's line, handed to the user that
// runs mok, in a working directory that user may write.
class SerialLine : public testing::TestWithParam<User> {
protected:
    void SetUp() override {
        if (GetParam() == User::Nobody && geteuid() != 0)
            GTEST_SKIP() << "already an ordinary user: see Self";
        if (GetParam() == User::Nobody && testing_support::TempBaseForNobody().empty())
            GTEST_SKIP()
                << "no temporary folder that nobody may enter (TMPDIR, /tmp and /var/tmp are closed to it)";
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = name;
        // Raw from the start: no echo of the level bytes before mok sets the line.
        // The master raw too: in canonical mode a full queue is thrown away
        // rather than held, and the line would never stay stuck.
        for (const int fd : {slave, master}) {
            termios tio{};
            tcgetattr(fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
        if (GetParam() == User::Nobody) {
            const passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            ASSERT_EQ(fchown(slave, nobody->pw_uid, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(fchmod(slave, 0600), 0);
            ASSERT_EQ(chown(dir.Path().c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
            // The program itself must be within nobody's reach.
            ASSERT_EQ(std::system(("/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups test -x " +
                                   scenario::BinaryForNobody())
                                      .c_str()),
                      0)
                << scenario::BinaryForNobody() << " is not readable by nobody";
        }
    }
    void TearDown() override {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void WriteFiles(const std::string& signalInput) {
        IniFields f;
        f.signalInput = signalInput;
        f.sound = "soundoff";
        dir.Write("mok.ini", IniText(f));
        dir.Write("mok.mem", kMemories);
        if (GetParam() == User::Nobody) {
            const passwd* nobody = getpwnam("nobody");
            for (const char* file : {"mok.ini", "mok.mem"})
                ASSERT_EQ(chown((dir.Path() / file).c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
        }
    }

    // Where nobody may enter, when it is to run the program.
    static std::filesystem::path Base() {
        const std::filesystem::path base = testing_support::TempBaseForNobody();
        return GetParam() == User::Nobody && !base.empty() ? base : std::filesystem::temp_directory_path();
    }
    testing_support::TempDir dir{Base()};
    int master = -1, slave = -1;
    std::string path;
};

// Six tunings (the first pass and five F3 presses) with a "minix" level
// source that answers every reading: all 24 blocks reach the receiver.
TEST_P(SerialLine, EveryCommandBlockArrivesWithAMinixLevelSource) {
    WriteFiles("minix");
    std::atomic<bool> stop{false};
    std::vector<std::uint8_t> received;
    std::thread receiver([&] {
        const std::uint8_t level = 0x45;
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 1) > 0) {
                std::uint8_t buffer[256];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) received.insert(received.end(), buffer, buffer + n);
            }
            (void)write(master, &level, 1);
        }
    });
    std::string script;
    for (int i = 0; i < 5; ++i) script += "wait 0.5\nkey F3\n";
    script += "wait 0.5\n";
    const Outcome r = RunMok(dir, script, path, GetParam());
    // What is still on its way through the pty.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    receiver.join();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_EQ(r.log.size(), 24u) << r.stderrText;
    std::string logged;
    for (const auto& line : r.log) logged += line.substr(line.find(' '));
    std::string arrived;
    char hex[8];
    for (const std::uint8_t b : received) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        arrived += hex;
    }
    EXPECT_EQ(received.size(), 24u * 6u);
    EXPECT_EQ(arrived, logged);
}

// A receiver that takes no data (nobody reads the pty): each tuning waits
// once and sends only its first block; Esc right after start-up ends the
// program at once.
TEST_P(SerialLine, ReceiverThatTakesNoDataCostsOneWaitPerTuning) {
    WriteFiles("none");
    testing_support::FillOutputQueue(path);
    // Esc while the first tuning waits: the program ends before any block went.
    Outcome r = RunMok(dir, "wait 0.05\nkey Esc\n", path, GetParam());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_LT(r.realSeconds, 3.0);  // each block waited 2 s of real time before
    EXPECT_TRUE(r.log.empty());

    r = RunMok(dir, "key Space\nwait 20\n", path, GetParam());
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_GE(r.log.size(), 5u);
    double previous = -10;
    for (const auto& line : r.log) {
        const double t = std::strtod(line.c_str(), nullptr);
        EXPECT_GE(t - previous, 2.0) << line;  // one wait, one block per tuning
        EXPECT_EQ(line.substr(line.find(' ') + 1, 2), "0A") << line;
        previous = t;
    }
}

// A "minix" source that never answers: each reading waits its 0.2 s on the
// device, and the virtual clock passes them too, so the tunings of a scan
// lie their four pauses (0.25 s) and that wait apart.
TEST_P(SerialLine, ASilentLevelSourceCostsTheScriptItsRealWait) {
    WriteFiles("minix");
    std::atomic<bool> stop{false};
    std::thread receiver([&] {  // takes every block, answers nothing
        while (!stop) {
            pollfd p{master, POLLIN, 0};
            std::uint8_t buffer[256];
            if (poll(&p, 1, 1) > 0) (void)read(master, buffer, sizeof buffer);
        }
    });
    const Outcome r = RunMok(dir, "key Alt-F2\nwait 3\n", path, GetParam());
    stop = true;
    receiver.join();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_GE(r.log.size(), 8u) << r.stderrText;
    ASSERT_LE(r.log.size(), 3 / 0.45 * 4 + 4) << r.stderrText;
    for (std::size_t i = 4; i < r.log.size(); i += 4) {
        const double gap =
            std::strtod(r.log[i].c_str(), nullptr) - std::strtod(r.log[i - 4].c_str(), nullptr);
        EXPECT_GE(gap, 0.45) << r.log[i];
    }
}

// A second program on the same line: one clear line and exit 2.
TEST_P(SerialLine, SecondProgramOnTheLineGetsOneLineAndExitTwo) {
    WriteFiles("none");
    posix::PosixSerialPort first(path);  // the program already there
    ASSERT_TRUE(first.Open(true)) << first.LastError();
    const Outcome r = RunMok(dir, "wait 1\n", path, GetParam());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.stderrText,
              "mok: serial port " + path +
                  ": in use by another program (close it, or give this one another --device)\n");
    EXPECT_TRUE(r.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Users, SerialLine, testing::Values(User::Self, User::Nobody), UserName);

// A TMPDIR inside a private folder (mktemp -d's 0700) is passed over for
// the folders nobody works in: they go where nobody may enter.
TEST(SerialLineFolder, APrivateTmpdirIsPassedOverForNobody) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    testing_support::TempDir closed;
    ASSERT_EQ(chmod(closed.Path().c_str(), 0700), 0);
    const std::filesystem::path inner = closed.Path() / "tmp";
    std::filesystem::create_directory(inner);
    ASSERT_EQ(chmod(inner.c_str(), 01777), 0);
    const char* was = std::getenv("TMPDIR");
    const std::string previous = was != nullptr ? was : "";
    setenv("TMPDIR", inner.c_str(), 1);
    const std::filesystem::path base = testing_support::TempBaseForNobody();
    was != nullptr ? setenv("TMPDIR", previous.c_str(), 1) : unsetenv("TMPDIR");
    ASSERT_FALSE(base.empty());
    EXPECT_NE(base.string().rfind(closed.Path().string(), 0), 0u) << base;
    EXPECT_EQ(std::system(("/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups test -x '" +
                           base.string() + "'")
                              .c_str()),
              0)
        << base;
}

// Start-up errors name the device once and say what to do.
TEST(SerialStartUp, ErrorsNameTheDeviceOnceAndSayWhatToDo) {
    testing_support::TempDir dir;
    IniFields f;
    dir.Write("mok.ini", IniText(f));
    dir.Write("mok.mem", kMemories);
    Outcome r = RunMok(dir, "wait 1\n", "/dev/null", User::Self);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.stderrText, "mok: serial port /dev/null: not a serial device\n");

    r = RunMok(dir, "wait 1\n", "/dev/mok-no-such-port", User::Self);
    EXPECT_EQ(r.exitCode, 2);
    const std::string here = posix::ExistingSerialDevices("/dev");
    EXPECT_EQ(r.stderrText,
              "mok: serial port /dev/mok-no-such-port: cannot open: No such file or directory (" +
                  (here.empty() ? std::string("no serial devices found") : "serial devices here: " + here) +
                  ")\n");
}

}  // namespace
