/*
 * Exercises safe file replacement, bounded whole-file reading and lock files against real files,
 * links, FIFOs, limits and processes. Each test first makes a temporary folder when it needs one,
 * then works by bare relative names, so results depend on that folder being current. ReplaceFile
 * reports failure through a value, so an empty result means success. After a replace, the tests
 * usually check both the content and, through Others, that no temporary stayed behind. Child
 * processes report back only by exit code, because their failed assertions are recorded in their
 * own memory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/SafeFile.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::FileLock;
using platform::ReadFailure;
using platform::ReadRegularFile;
using platform::ReadWholeFile;
using platform::ReplaceFile;

// Serves as both user id and group id, in AsNobody and in the chown calls.
constexpr uid_t kNobody = 65534;

// Returns void because ASSERT macros need that; a failed ASSERT_NE leaves only this helper, and
// the calling test goes on.
void WriteHere(const char* name, const char* text) {
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

// Names in the current folder other than `keep`.
std::vector<std::string> Others(std::initializer_list<std::string> keep) {
    // Directory order is unspecified, so callers compare the result with an empty vector, not with
    // a list of names.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
    }
    return names;
}

// Runs `body` in a child process as the user nobody; its exit code.
int AsNobody(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        // The group must change first: once setuid has given up root, setgid would be refused.
        // Exit code 100 marks a failed switch, so bodies should return other values.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
        // _exit skips destructors and exit handlers, so the child neither runs the parent's
        // cleanup nor flushes its copied stdio buffers.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 101 stands for a child that ended without exiting normally, such as one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(SafeFile, ReplacesKeepingModeAndLinksAndLeavesNoTemporary) {
    testing_support::TempDir dir;
    dir.Write("real.txt", "old");
    // 0640 differs from the 0644 that a new file gets under a common umask, so a mode that was not
    // carried over shows up.
    ASSERT_EQ(chmod("real.txt", 0640), 0);
    fs::create_symlink("real.txt", "link.txt");

    ASSERT_FALSE(ReplaceFile("link.txt", "new", "x.tmp").has_value());
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(dir.Read("real.txt"), "new");
    struct stat sb {};
    ASSERT_EQ(stat("real.txt", &sb), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(sb.st_mode & 07777, 0640u);
    EXPECT_EQ(Others({"real.txt", "link.txt"}), std::vector<std::string>{});
}

TEST(SafeFile, AnotherProgramsTemporaryIsLeftAlone) {
    testing_support::TempDir dir;
    // The bare base name as another program (or an older mok) uses it, and a
    // leftover link of that name.
    dir.Write("x.tmp", "half written by someone else");
    dir.Write("precious.txt", "keep me");
    // If the temporary were opened under the plain name y.tmp, the write would go through this
    // link into precious.txt.
    fs::create_symlink("precious.txt", "y.tmp");

    ASSERT_FALSE(ReplaceFile("target.txt", "data", "x.tmp").has_value());
    ASSERT_FALSE(ReplaceFile("target.txt", "data2", "y.tmp").has_value());
    EXPECT_EQ(dir.Read("x.tmp"), "half written by someone else");
    EXPECT_EQ(dir.Read("precious.txt"), "keep me");
    EXPECT_EQ(dir.Read("target.txt"), "data2");
    EXPECT_EQ(Others({"x.tmp", "y.tmp", "precious.txt", "target.txt"}), std::vector<std::string>{});
}

TEST(SafeFile, TemporariesAreUniqueAcrossProcesses) {
    testing_support::TempDir dir;
    // Forked writers start from the same memory: their temporaries must
    // still differ, or one would rename the other's half-written file.
    constexpr int kWriters = 4;
    constexpr int kRounds = 50;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Length and letter both identify the writer: w = 2 writes 1002 times 'c'. A file
            // mixed from two writers, or cut short, cannot match both.
            const std::string mine(1000 + w, static_cast<char>('a' + w));
            for (int i = 0; i < kRounds; ++i)
                if (ReplaceFile("shared.txt", mine, "dummy.$$$")) _exit(1);
            // Leaves without unwinding, so the child does not destroy its copy of dir while the
            // others still write there.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string last = dir.Read("shared.txt");
    ASSERT_FALSE(last.empty());
    // Recovers the writer from the first letter and rebuilds its whole text: 'c' gives 2, so 1002
    // letters are expected. Any writer may come last, but the file must be entirely its own.
    const int w = last.front() - 'a';
    EXPECT_EQ(last, std::string(1000 + w, last.front()));
    EXPECT_EQ(Others({"shared.txt"}), std::vector<std::string>{});
}

TEST(SafeFile, AFailedWriteRemovesItsTemporaryAndLeavesTheTarget) {
    testing_support::TempDir dir;
    dir.Write("target.txt", "old");
    // A file size limit makes the write of the temporary fail part way.
    struct sigaction ignore {
    }, previous{};
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that ReplaceFile can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit drops, so the saved value can be set again without privileges. With 10
    // bytes allowed, the 100-byte text cannot be written whole.
    small.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &small);
    auto error = ReplaceFile("target.txt", std::string(100, 'n'), "x.tmp");
    // The limit and the signal action hold for the whole process, so both are restored before any
    // check runs or prints.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(error.has_value());
    EXPECT_EQ(dir.Read("target.txt"), "old");
    EXPECT_EQ(Others({"target.txt"}), std::vector<std::string>{});
    // Covers a failure before any data is written: with the folder missing, no temporary can be
    // created beside the target.
    EXPECT_TRUE(ReplaceFile("no-such-dir/f", "data", "x.tmp").has_value());
}

// Every case: what the target is, and whether a replace may write it.
struct TargetCase {
    const char* what;
    // Runs after the case's TempDir is made, so its relative names land in that fresh folder.
    std::function<void()> make;  // makes "target" (and what it points to)
    bool written;
};

TEST(SafeFile, WritesOnlyRegularFilesOfTheUserAndThroughTheirLinks) {
    const std::vector<TargetCase> cases = {
        {"a regular file", [] { WriteHere("target", "old"); }, true},
        {"a new file", [] {}, true},
        {"a link to a file of mine",
         [] {
             WriteHere("real", "old");
             fs::create_symlink("real", "target");
         },
         true},
        {"a link to a link to a file of mine",
         [] {
             WriteHere("real", "old");
             // Builds the chain target, middle, real; the new text must be readable through both
             // links.
             fs::create_symlink("real", "middle");
             fs::create_symlink("middle", "target");
         },
         true},
        {"a dangling link", [] { fs::create_symlink("real", "target"); }, false},
        {"a link to a folder",
         [] {
             fs::create_directory("real");
             fs::create_symlink("real", "target");
         },
         false},
        {"a link to /dev/null", [] { fs::create_symlink("/dev/null", "target"); }, false},
        {"a FIFO", [] { mkfifo("target", 0644); }, false},
        {"a read-only file",
         [] {
             // A rename needs write permission on the folder, not on the file, so mode 0444 alone
             // would not stop a replacement.
             WriteHere("target", "old");
             chmod("target", 0444);
         },
         false},
        {"a link to a read-only file of mine",
         [] {
             WriteHere("real", "old");
             chmod("real", 0444);
             fs::create_symlink("real", "target");
         },
         false},
        {"a link loop", [] { fs::create_symlink("target", "target"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        c.make();
        // symlink_status looks at the name itself without following it. For the dangling link,
        // "real" is absent here and must still be absent after the refused replace.
        const bool hadReal = fs::exists(fs::symlink_status("real"));
        // Content is saved only for a regular file; when "real" is a folder or absent, this stays
        // empty and is not compared later.
        const std::string before = fs::is_regular_file("real") ? dir.Read("real") : "";
        const bool failed = ReplaceFile("target", "new", "x.tmp").has_value();
        EXPECT_EQ(!failed, c.written);
        if (c.written) {
            EXPECT_EQ(dir.Read("target"), "new");
        } else {
            if (fs::is_regular_file("real")) {
                EXPECT_EQ(dir.Read("real"), before);
            }
            if (!hadReal) {
                EXPECT_FALSE(fs::exists(fs::symlink_status("real")));  // never created
            }
            // Does not follow links, so only the plain read-only file gets here among the refused
            // cases. Following would also throw on the link loop.
            if (fs::is_regular_file(fs::symlink_status("target"))) {
                EXPECT_EQ(dir.Read("target"), "old");
            }
        }
        // The names a case may create are all listed, so anything else is a leftover temporary,
        // whether the replace succeeded or was refused.
        EXPECT_EQ(Others({"target", "real", "middle"}), std::vector<std::string>{});
    }
}

TEST(SafeFile, LinksOfAnotherUserOrToTheirFilesAreNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    testing_support::TempDir dir;
    // Root in a folder others can write to: a link planted by another user
    // must not aim root's write at a file of root's.
    dir.Write("precious", "root's");
    fs::create_symlink("precious", "planted");
    // lchown changes the owner of the link itself, whereas chown would follow it and give away
    // "precious".
    ASSERT_EQ(lchown("planted", kNobody, kNobody), 0);
    EXPECT_TRUE(ReplaceFile("planted", "new", "x.tmp").has_value());
    EXPECT_EQ(dir.Read("precious"), "root's");

    // Root's own link to another user's file.
    dir.Write("theirs", "nobody's");
    // Here chown changes the file and the link made next belongs to root, so the refusal must come
    // from the owner of the file, not of the link.
    ASSERT_EQ(chown("theirs", kNobody, kNobody), 0);
    fs::create_symlink("theirs", "mine");
    EXPECT_TRUE(ReplaceFile("mine", "new", "x.tmp").has_value());
    EXPECT_EQ(dir.Read("theirs"), "nobody's");
    // Both names must still be links: a refusal must not put a regular file in their place either.
    EXPECT_TRUE(fs::is_symlink("planted") && fs::is_symlink("mine"));
}

TEST(SafeFile, AnOrdinaryUserKeepsTheSameRules) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    testing_support::TempDir dir;
    // The folder was made by root; nobody needs write access to it to create "own", the link and
    // the temporary.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    dir.Write("rootfile", "root's");
    chmod("rootfile", 0666);  // writable by all, yet not nobody's
    // Each nonzero code names the step that went wrong, so a failed comparison below tells which
    // rule broke.
    const int code = AsNobody([] {
        WriteHere("own", "old");
        chmod("own", 0444);
        // No error means the replace went through, which is the wrong outcome here and for the
        // link below.
        if (!ReplaceFile("own", "new", "x.tmp")) return 1;  // read-only: refused
        symlink("rootfile", "link");
        if (!ReplaceFile("link", "new", "x.tmp")) return 2;  // another user's file
        chmod("own", 0644);
        if (ReplaceFile("own", "new", "x.tmp")) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.Read("rootfile"), "root's");
    EXPECT_EQ(dir.Read("own"), "new");
}

TEST(SafeFile, ReadRegularFileGivesAllOrSaysWhy) {
    testing_support::TempDir dir;
    // 200000 bytes with a different last one make a short read or a lost tail visible.
    std::string big(200000, 'a');
    big.back() = 'z';
    dir.Write("big", big);
    dir.Write("empty", "");
    fs::create_directory("folder");
    fs::create_symlink("big", "link");
    // /dev/zero never reaches an end, so it must be refused by type and not read up to the limit.
    fs::create_symlink("/dev/zero", "zero");
    fs::create_symlink("nowhere", "dangling");
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    // Sparse: larger than the limit without taking the disk space.
    {
        std::FILE* f = std::fopen("huge", "w");
        ASSERT_NE(f, nullptr);
        // One byte over kReadLimit, the smallest size that must be refused.
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(platform::kReadLimit) + 1), 0);
        std::fclose(f);
    }

    EXPECT_EQ(ReadWholeFile("big"), big);
    EXPECT_EQ(ReadWholeFile("link"), big);
    // An empty file is a successful read of no bytes, unlike the failures listed below.
    EXPECT_EQ(ReadWholeFile("empty"), std::string());
    const struct {
        const char* name;
        ReadFailure failure;
        const char* error;
    } failures[] = {
        {"missing", ReadFailure::Missing, "cannot be read: No such file or directory"},
        {"dangling", ReadFailure::Missing, "cannot be read: No such file or directory"},
        {"folder", ReadFailure::NotRegular, "is not a regular file"},
        {"fifo", ReadFailure::NotRegular, "is not a regular file"},
        {"zero", ReadFailure::NotRegular, "is not a regular file"},
        {"huge", ReadFailure::TooLarge, "is larger than 256 MiB"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        const auto read = ReadRegularFile(f.name);
        EXPECT_FALSE(read.data.has_value());
        EXPECT_EQ(read.failure, f.failure);
        EXPECT_EQ(read.error, f.error);
    }
}

TEST(SafeFile, ReadRegularFileReadsFilesThatDoNotTellTheirSize) {
    // Files of /proc say size 0 and still have content.
    const auto read = ReadRegularFile("/proc/self/status");
    // A reader that trusted the reported size of 0 would return nothing, and the search for "Pid:"
    // would fail.
    ASSERT_TRUE(read.data.has_value());
    EXPECT_NE(read.data->find("Pid:"), std::string::npos);
}

TEST(FileLock, OneHolderAtATime) {
    testing_support::TempDir dir;
    // The pipe orders the two processes: the child writes its byte only once it holds the lock, so
    // the parent cannot try too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileLock lock("mok.mem");
        if (!lock.Held()) _exit(1);
        char c = 'x';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // _exit skips the FileLock destructor, so the parent can get the lock only if it ends with
        // the process that held it.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    {
        // This attempt must give up while the child still sleeps with the lock. The expected error
        // also fixes the lock file's name as the given name plus ".lock".
        FileLock busy("mok.mem", 0.05);
        EXPECT_FALSE(busy.Held());
        EXPECT_EQ(busy.Error(), "mok.mem.lock: held by another program");
    }
    const auto start = std::chrono::steady_clock::now();
    FileLock waited("mok.mem");
    EXPECT_TRUE(waited.Held()) << waited.Error();
    // The busy attempt has already used part of the child's 300 ms, so the bar is 100 ms: enough
    // to prove a wait, with slack for slow scheduling.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(fs::is_regular_file("mok.mem.lock"));
}

TEST(FileLock, RefusesALinkOrAFifoAsLockFile) {
    testing_support::TempDir dir;
    // The link dangles on purpose: an open that followed it and created files would make "victim",
    // which is checked below.
    fs::create_symlink("victim", "a.lock");
    ASSERT_EQ(mkfifo("b.lock", 0644), 0);
    FileLock link("a");
    EXPECT_FALSE(link.Held());
    EXPECT_EQ(link.Error(), "a.lock: is a link");
    EXPECT_FALSE(fs::exists(fs::symlink_status("victim")));
    FileLock fifo("b");  // must not hang in the open
    EXPECT_FALSE(fifo.Held());
    EXPECT_EQ(fifo.Error(), "b.lock: is not a regular file");
}

}  // namespace
