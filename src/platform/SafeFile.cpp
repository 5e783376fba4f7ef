// Safe replacement, whole-file reading and file stamps (POSIX).
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Two writes closer than this may carry the same timestamp (the kernel
// stamps files from a coarse clock).
constexpr long long kRacyNs = 100'000'000;

std::string Folder(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The file a symbolic link points to, so the link itself stays a link.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 16; ++hops) {
        struct stat sb {};
        if (lstat(current.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return current;
        std::string target(4096, '\0');
        ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return current;
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : Folder(current) + "/" + target;
    }
    return current;
}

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

std::optional<std::string> ReplaceFile(const std::string& path, const std::string& contents,
                                       const std::string& tempName) {
    if (path.empty()) return std::string("no file name");
    const std::string target = ResolveLinks(path);
    const std::string folder = Folder(target);
    const std::string temp = folder + "/" + tempName;

    mode_t mode = 0666;
    struct stat old {};
    bool hadOld = stat(target.c_str(), &old) == 0;
    if (hadOld) mode = old.st_mode & 07777;

    // A fresh file: a leftover temporary that is a link (or has another
    // name) must not have the file it points to emptied.
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // read() marks a read error (a folder, an I/O error) as bad; copying the
    // stream buffer would hand back what came before it as the whole file.
    std::string data;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        data.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad() || !in.eof()) return std::nullopt;
    return data;
}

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
