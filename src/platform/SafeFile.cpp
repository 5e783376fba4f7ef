// Reading, locking and safe replacement of files, and file stamps (POSIX).
//   reading   - regular files only, with a size limit; or line by line
//   FileLock  - flock on the lock file beside the target
//   replacing - the link and permission rules, a unique temporary, rename
//   identity
//   stamps
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {

namespace {

// Two writes closer than this may carry the same timestamp (the kernel
// stamps files from a coarse clock).
constexpr long long kRacyNs = 100'000'000;

// Links followed before a chain counts as a loop.
constexpr int kMaxLinks = 16;

std::string Folder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- reading

FileRead ReadRegularFile(const std::string& path) {
    FileRead result;
    auto fail = [&](ReadFailure failure, std::string error) {
        result.failure = failure;
        result.error = std::move(error);
        return result;
    };
    const std::string limitText = "is larger than " + std::to_string(kReadLimit >> 20) + " MiB";

    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device can act on it.
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return fail(ReadFailure::Missing, ErrorText("cannot be read"));
        return fail(ReadFailure::Unreadable, ErrorText("cannot be read"));
    }
    if (!S_ISREG(sb.st_mode)) return fail(ReadFailure::NotRegular, "is not a regular file");
    if (static_cast<unsigned long long>(sb.st_size) > kReadLimit)
        return fail(ReadFailure::TooLarge, limitText);

    // Non-blocking, so a FIFO swapped in since the look cannot hang the open.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return fail(ReadFailure::Missing, ErrorText("cannot be read"));
        return fail(ReadFailure::Unreadable, ErrorText("cannot be read"));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    if (fstat(fd, &sb) != 0) return fail(ReadFailure::Unreadable, ErrorText("cannot be read"));
    if (!S_ISREG(sb.st_mode)) return fail(ReadFailure::NotRegular, "is not a regular file");

    // The file may grow while it is read: the limit holds for what is read.
    std::string data;
    const std::size_t expected = static_cast<std::size_t>(sb.st_size);
    data.resize(expected + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == data.size()) {
            if (data.size() > kReadLimit) return fail(ReadFailure::TooLarge, limitText);
            data.resize(std::min(kReadLimit + 1, data.size() * 2));
        }
        ssize_t n = read(fd, data.data() + have, data.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A read error must not pass for a shorter file.
            return fail(ReadFailure::Unreadable, ErrorText("cannot be read"));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > kReadLimit) return fail(ReadFailure::TooLarge, limitText);
    data.resize(have);
    result.data = std::move(data);
    return result;
}

std::optional<std::string> ReadWholeFile(const std::string& path) { return ReadRegularFile(path).data; }

LinesRead ReadLines(const std::string& path, std::size_t maxLine,
                    const std::function<bool(std::string_view line, bool ended)>& line) {
    LinesRead result;
    auto fail = [&](ReadFailure failure, std::string error) {
        result.failure = failure;
        result.error = std::move(error);
        return result;
    };
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0) {
        const auto failure =
            errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable;
        return fail(failure, ErrorText("cannot be read"));
    }
    if (!S_ISREG(sb.st_mode)) return fail(ReadFailure::NotRegular, "is not a regular file");
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const auto failure = errno == ENOENT ? ReadFailure::Missing : ReadFailure::Unreadable;
        return fail(failure, ErrorText("cannot be read"));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    if (fstat(fd, &sb) != 0) return fail(ReadFailure::Unreadable, ErrorText("cannot be read"));
    if (!S_ISREG(sb.st_mode)) return fail(ReadFailure::NotRegular, "is not a regular file");
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::string buffer(kChunk + maxLine + 1, '\0');
    std::size_t begin = 0, end = 0;  // the bytes not yet handed over
    auto tooLong = [&] {
        return fail(ReadFailure::TooLarge, "line " + std::to_string(result.lines + 1) + " is longer than " +
                                               std::to_string(maxLine) + " bytes");
    };
    for (;;) {
        if (begin > 0 && buffer.size() - end < kChunk) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        const ssize_t n = read(fd, buffer.data() + end, buffer.size() - end);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ReadFailure::Unreadable, ErrorText("cannot be read"));
        }
        if (n == 0) break;
        std::size_t scan = end;
        end += static_cast<std::size_t>(n);
        while (const void* found = std::memchr(buffer.data() + scan, '\n', end - scan)) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
            if (at - begin > maxLine) return tooLong();
            ++result.lines;
            if (!line(std::string_view(buffer.data() + begin, at - begin), true)) return result;
            begin = scan = at + 1;
        }
        if (end - begin > maxLine) return tooLong();
    }
    if (end > begin) {
        ++result.lines;
        line(std::string_view(buffer.data() + begin, end - begin), false);
    }
    return result;
}

// ---------------------------------------------------------------- FileLock

FileLock::FileLock(const std::string& path, double waitSeconds) {
    const std::string lockPath = path + ".lock";
    // No link is followed (a planted link must not have its target created)
    // and a FIFO planted here must not hang the open.
    fd_ = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ =
            lockPath + ": " + (errno == ELOOP ? std::string("is a link") : ErrorText("cannot be opened"));
        return;
    }
    struct stat sb {};
    if (fstat(fd_, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        error_ = lockPath + ": is not a regular file";
        close(fd_);
        fd_ = -1;
        return;
    }
    // Others hold it only for one store; a holder that keeps it longer (a
    // stopped program) must not freeze this one for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            error_ =
                lockPath + ": " +
                (errno == EWOULDBLOCK ? std::string("held by another program") : ErrorText("cannot lock"));
            close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the flock
}

// ---------------------------------------------------------------- replacing

namespace {

bool WritableByUser(const std::string& path, const struct stat& sb) {
    // Root may write anything, but a file without a write bit is its owner's
    // "leave it alone".
    if (geteuid() == 0) return (sb.st_mode & 0222) != 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// "<base>.XXXXXX" with six random letters and digits.
std::string TemporaryName(const std::string& base) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    // getrandom differs in every process, also right after a fork.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        auto seed =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<unsigned long long>(getpid());
        for (auto& b : bytes) b = static_cast<unsigned char>(seed >>= 5);
    }
    std::string name = base + ".";
    for (unsigned char b : bytes) name += kAlphabet[b % (sizeof kAlphabet - 1)];
    return name;
}

}  // namespace

// A link is followed only through links of this user to a regular file of
// this user, so a link planted by another user in a shared folder cannot aim
// a write.
std::optional<std::string> WriteTarget(const std::string& path, std::string& target) {
    const uid_t user = geteuid();
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat sb {};
        if (lstat(current.c_str(), &sb) != 0) {
            if (errno != ENOENT) return ErrorText("cannot look at the file");
            if (hops > 0) return std::string("link to a missing file");
            target = current;  // a new file
            return std::nullopt;
        }
        if (S_ISLNK(sb.st_mode)) {
            if (sb.st_uid != user) return std::string("link of another user");
            std::string next(4096, '\0');
            ssize_t n = readlink(current.c_str(), next.data(), next.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) return ErrorText("cannot read link");
            next.resize(static_cast<std::size_t>(n));
            current = next.front() == '/' ? next : Folder(current) + "/" + next;
            continue;
        }
        if (!S_ISREG(sb.st_mode)) return std::string("not a regular file");
        if (hops > 0 && sb.st_uid != user) return std::string("link to a file of another user");
        if (!WritableByUser(current, sb)) return std::string("file is not writable");
        target = current;
        return std::nullopt;
    }
    return std::string("too many links");
}

std::optional<std::string> ReplaceFile(const std::string& path, const std::string& contents,
                                       const std::string& tempBase) {
    if (path.empty()) return std::string("no file name");
    std::string target;
    if (auto refused = WriteTarget(path, target)) return refused;
    const std::string folder = Folder(target);

    mode_t mode = 0666;
    struct stat old {};
    bool hadOld = stat(target.c_str(), &old) == 0;
    if (hadOld) mode = old.st_mode & 07777;

    // A name of its own, so a second program's temporary is never touched;
    // O_EXCL also refuses a leftover link of that name.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/" + TemporaryName(tempBase);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return ErrorText("cannot create temporary file");
    auto fail = [&](const char* what) {
        std::string text = ErrorText(what);
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return std::optional<std::string>(text);
    };
    if (hadOld && fchmod(fd, mode) != 0) return fail("cannot set permissions");
    if (!WriteAll(fd, contents)) return fail("cannot write temporary file");
    if (fsync(fd) != 0) return fail("cannot flush temporary file");
    int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot close temporary file");
    if (rename(temp.c_str(), target.c_str()) != 0) return fail("cannot rename temporary file");

    // Make the rename itself durable. Some file systems cannot sync a
    // folder; the new content is in place either way.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- identity

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat sb {};
        if (lstat(current.c_str(), &sb) != 0) {
            if (errno != ENOENT) return std::nullopt;
            struct stat folder {};
            if (stat(Folder(current).c_str(), &folder) != 0) return std::nullopt;
            const auto slash = current.rfind('/');
            FileIdentity id{static_cast<unsigned long long>(folder.st_dev),
                            static_cast<unsigned long long>(folder.st_ino),
                            slash == std::string::npos ? current : current.substr(slash + 1)};
            if (id.newName.empty()) return std::nullopt;
            return id;
        }
        if (!S_ISLNK(sb.st_mode))
            return FileIdentity{
                static_cast<unsigned long long>(sb.st_dev), static_cast<unsigned long long>(sb.st_ino), {}};
        std::string next(4096, '\0');
        const ssize_t n = readlink(current.c_str(), next.data(), next.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) return std::nullopt;
        next.resize(static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : Folder(current) + "/" + next;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- stamps

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.device = static_cast<unsigned long long>(sb.st_dev);
    stamp.inode = static_cast<unsigned long long>(sb.st_ino);
    stamp.size = static_cast<long long>(sb.st_size);
    stamp.mtimeNs = static_cast<long long>(sb.st_mtim.tv_sec) * 1'000'000'000LL + sb.st_mtim.tv_nsec;
    const long long nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    // A file stamped in the future (clock set back, network file system)
    // counts as racy too.
    stamp.racy = nowNs - stamp.mtimeNs < kRacyNs;
    return stamp;
}

}  // namespace platform
