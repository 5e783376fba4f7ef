// Appending to a shared log: the header once, a foreign file untouched, two
// processes appending at once never tearing a line, a reader's lock never
// holding the writer, the link and permission rules as root and as an
// ordinary user, and a row whole or not at all when writes fail or come back
// short (through the write seam, and on a real full file system).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AppendLog.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::AppendLogLine;
using platform::AppendOutcome;

const std::string kHead = "a,b\n";
constexpr uid_t kNobody = 65534;

void WriteHere(const char* name, const char* text) {
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

TEST(AppendLog, HeaderOnceThenLines) {
    testing_support::TempDir dir;
    EXPECT_EQ(AppendLogLine("log.csv", kHead, "1,2\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(AppendLogLine("log.csv", kHead, "3,4\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(dir.Read("log.csv"), "a,b\n1,2\n3,4\n");
    dir.Write("empty.csv", "");
    EXPECT_EQ(AppendLogLine("empty.csv", kHead, "5,6\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(dir.Read("empty.csv"), "a,b\n5,6\n");
}

TEST(AppendLog, ForeignOrUnwritableFileIsNotWritten) {
    testing_support::TempDir dir;
    for (const char* text : {"x,y\n1,2\n", "a,b", "a,bc\n", "A,B\n"}) {
        dir.Write("other.csv", text);
        EXPECT_EQ(AppendLogLine("other.csv", kHead, "1,2\n").outcome, AppendOutcome::Foreign) << text;
        EXPECT_EQ(dir.Read("other.csv"), text);
    }
    std::filesystem::create_directory(dir.Path() / "folder");
    EXPECT_EQ(AppendLogLine("folder", kHead, "1,2\n").outcome, AppendOutcome::Failed);
    EXPECT_EQ(AppendLogLine("missing/log.csv", kHead, "1,2\n").outcome, AppendOutcome::Failed);
}

TEST(AppendLog, TwoProcessesNeverTearALine) {
    testing_support::TempDir dir;
    constexpr int kLines = 2000;
    const std::string padding(150, 'x');  // long lines make a torn one likely
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            const std::string line = std::to_string(c) + "," + padding + "\n";
            for (int i = 0; i < kLines; ++i)
                if (AppendLogLine("log.csv", kHead, line).outcome != AppendOutcome::Written) _exit(1);
            _exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream in(dir.Read("log.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line + "\n", kHead);
    int counts[2] = {0, 0};
    while (std::getline(in, line)) {
        ASSERT_TRUE(line == "0," + padding || line == "1," + padding)
            << "[" << line.substr(0, 40) << "] " << line.size();
        ++counts[line[0] - '0'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

TEST(AppendLog, AReaderHoldingALockDoesNotHoldTheWriter) {
    testing_support::TempDir dir;
    dir.Write("log.csv", kHead + "1,2\n");
    const int reader = open("log.csv", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    EXPECT_EQ(AppendLogLine("log.csv", kHead, "3,4\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(dir.Read("log.csv"), kHead + "1,2\n3,4\n");
    // An empty file is locked for its header, within a bound: the row is
    // lost, the caller is not held.
    dir.Write("empty.csv", "");
    const int holder = open("empty.csv", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    const auto held = AppendLogLine("empty.csv", kHead, "5,6\n");
    EXPECT_EQ(held.outcome, AppendOutcome::Failed);
    EXPECT_EQ(held.error, "held by another program");
    EXPECT_EQ(dir.Read("empty.csv"), "");
    close(holder);
    close(reader);
}

// Runs `body` in a child process, as nobody when asked; its exit code.
int InChild(bool nobody, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (nobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

struct TargetCase {
    const char* what;
    std::function<void()> make;  // makes "log" (and what it points to), as the running user
    bool written;
};

// The memory file's rules, as root and as an ordinary user: a FIFO never
// blocks, a dangling link never gets its target made, a read-only log is
// left alone (root too).
TEST(AppendLog, WritesOnlyRegularFilesOfTheUserAndThroughTheirLinks) {
    const std::vector<TargetCase> cases = {
        {"a log", [] { WriteHere("log", "a,b\n"); }, true},
        {"a new file", [] {}, true},
        {"a link to a log of mine",
         [] {
             WriteHere("real", "a,b\n");
             symlink("real", "log");
         },
         true},
        {"a dangling link", [] { symlink("real", "log"); }, false},
        {"a link to /dev/null", [] { symlink("/dev/null", "log"); }, false},
        {"a FIFO", [] { mkfifo("log", 0644); }, false},
        {"a read-only log",
         [] {
             WriteHere("log", "a,b\n");
             chmod("log", 0444);
         },
         false},
        {"a link to a read-only log of mine",
         [] {
             WriteHere("real", "a,b\n");
             chmod("real", 0444);
             symlink("real", "log");
         },
         false},
        {"a link loop", [] { symlink("log", "log"); }, false},
    };
    for (const bool nobody : {false, true}) {
        if (nobody && geteuid() != 0) continue;  // already an ordinary user
        const auto base = nobody ? testing_support::TempBaseForNobody() : fs::temp_directory_path();
        if (base.empty()) {
            std::cout << "as nobody: no temporary folder that nobody may enter\n";
            continue;
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (nobody ? " (nobody)" : " (root)"));
            testing_support::TempDir dir(base);
            chmod(dir.Path().c_str(), 0777);
            const int code = InChild(nobody, [&c] {
                c.make();
                const bool hadReal = fs::exists(fs::symlink_status("real"));
                const auto result = AppendLogLine("log", kHead, "1,2\n");
                if ((result.outcome == AppendOutcome::Written) != c.written) return 1;
                if (!hadReal && fs::exists(fs::symlink_status("real"))) return 2;  // made where a link points
                const char* file = fs::is_symlink("log") ? "real" : "log";
                std::error_code ec;
                if (!fs::is_regular_file(file, ec)) return 0;
                std::FILE* f = std::fopen(file, "rb");
                char text[64] = {};
                const std::size_t n = f != nullptr ? std::fread(text, 1, sizeof text - 1, f) : 0;
                if (f != nullptr) std::fclose(f);
                return std::string(text, n) == (c.written ? "a,b\n1,2\n" : "a,b\n") ? 0 : 3;
            });
            EXPECT_EQ(code, 0);
        }
    }
}

// A link another user planted in a shared folder aims no write: not root's
// at a file of root's, not an ordinary user's at a file of theirs.
TEST(AppendLog, LinksOfAnotherUserAreNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const auto base = testing_support::TempBaseForNobody();
    if (base.empty()) GTEST_SKIP() << "no temporary folder that nobody may enter";
    testing_support::TempDir dir(base);
    chmod(dir.Path().c_str(), 01777);
    dir.Write("roots.csv", kHead);
    symlink("roots.csv", "planted");
    ASSERT_EQ(lchown("planted", kNobody, kNobody), 0);
    EXPECT_EQ(AppendLogLine("planted", kHead, "1,2\n").error, "link of another user");
    EXPECT_EQ(dir.Read("roots.csv"), kHead);

    const int code = InChild(true, [] {
        WriteHere("mine.csv", "a,b\n");
        return 0;
    });
    ASSERT_EQ(code, 0);
    symlink("mine.csv", "rootlink");  // root's link, in nobody's way
    const int refused = InChild(true, [] {
        return AppendLogLine("rootlink", kHead, "1,2\n").outcome == AppendOutcome::Failed ? 0 : 1;
    });
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(dir.Read("mine.csv"), kHead);
}

// What the fake write does on each call, in turn; the last one repeats.
enum class Call { Real, Interrupted, Again, Half, Full };
std::vector<Call> calls;
std::size_t callIndex = 0;

ssize_t FakeWrite(int fd, const void* data, std::size_t size) {
    const Call call = calls[std::min(callIndex++, calls.size() - 1)];
    switch (call) {
        case Call::Real:
            return write(fd, data, size);
        case Call::Interrupted:
            errno = EINTR;
            return -1;
        case Call::Again:
            errno = EAGAIN;
            return -1;
        case Call::Half:
            return write(fd, data, size / 2);  // as a disk that filled up part way
        case Call::Full:
            break;
    }
    errno = ENOSPC;
    return -1;
}

struct ShortWriteCase {
    const char* what;
    std::vector<Call> calls;
    bool written;
};

TEST(AppendLog, ARowGoesInWholeOrNotAtAll) {
    const std::string row = "3,4,a row long enough to be cut in two\n";
    const ShortWriteCase cases[] = {
        {"a signal, then the write", {Call::Interrupted, Call::Real}, true},
        {"would block, then the write", {Call::Again, Call::Real}, true},
        {"half, then the whole", {Call::Half, Call::Real}, true},
        {"half, then a full disk", {Call::Half, Call::Full}, false},
        {"half every time", {Call::Half}, false},
        {"a full disk", {Call::Full}, false},
        {"signals for ever", {Call::Interrupted}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        dir.Write("log.csv", kHead + "1,2\n");
        calls = c.calls;
        callIndex = 0;
        const auto previous = platform::SetAppendWriteCall(FakeWrite);
        const auto result = AppendLogLine("log.csv", kHead, row);
        platform::SetAppendWriteCall(previous);
        EXPECT_EQ(result.outcome == AppendOutcome::Written, c.written) << result.error;
        EXPECT_EQ(dir.Read("log.csv"), kHead + "1,2\n" + (c.written ? row : ""));
        if (!c.written) {
            EXPECT_NE(result.error, "");
        }
    }
}

// A real full file system: a small tmpfs, filled by rows until one fails.
TEST(AppendLog, OnAFullFileSystemEveryRowIsWhole) {
    testing_support::TempDir dir;
    fs::create_directory("small");
    if (mount("tmpfs", "small", "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    const std::string row = "a row of the log," + std::string(500, 'x') + "\n";
    int written = 0;
    platform::AppendResult result;
    for (int i = 0; i < 100; ++i) {
        result = AppendLogLine("small/log.csv", kHead, row);
        if (result.outcome != AppendOutcome::Written) break;
        ++written;
    }
    const std::string text = dir.Read("small/log.csv");
    umount2("small", MNT_DETACH);
    EXPECT_EQ(result.outcome, AppendOutcome::Failed);
    EXPECT_EQ(result.error, "cannot write: No space left on device");
    EXPECT_GT(written, 0);
    std::string whole = kHead;
    for (int i = 0; i < written; ++i) whole += row;
    EXPECT_EQ(text, whole);
}

// An append-only log (chattr +a) cannot be cut back: what a full disk left
// of a row is ended before the next row, so that row stays whole.
TEST(AppendLog, WhatCannotBeTakenBackIsEndedBeforeTheNextRow) {
    testing_support::TempDir dir;
    fs::create_directory("small");
    if (mount("tmpfs", "small", "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    struct Unmount {
        ~Unmount() { umount2("small", MNT_DETACH); }
    } unmount;
    dir.Write("small/log.csv", kHead + "1,2\n");
    const int fd = open("small/log.csv", O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                            (flags |= FS_APPEND_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    close(fd);
    if (!appendOnly) GTEST_SKIP() << "cannot make an append-only file here (" << std::strerror(errno) << ")";
    // The rest of the file system taken by another file.
    const int filler = open("small/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    const std::string row = "3," + std::string(6000, 'x') + "\n";  // more than the page the log has left
    const auto full = AppendLogLine("small/log.csv", kHead, row);
    EXPECT_EQ(full.outcome, AppendOutcome::Failed);
    const std::string left = dir.Read("small/log.csv").substr(kHead.size() + 4);
    ASSERT_FALSE(left.empty()) << "no part of the row went in: nothing to show";
    EXPECT_EQ(row.rfind(left, 0), 0u);
    fs::remove("small/filler");
    EXPECT_EQ(AppendLogLine("small/log.csv", kHead, "5,6\n").outcome, AppendOutcome::Written);
    EXPECT_EQ(dir.Read("small/log.csv"), kHead + "1,2\n" + left + "\n5,6\n");
    flags &= ~FS_APPEND_FL;
    const int again = open("small/log.csv", O_RDONLY | O_CLOEXEC);
    ioctl(again, FS_IOC_SETFLAGS, &flags);
    close(again);
}

}  // namespace
