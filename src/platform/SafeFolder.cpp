/*
 * Finds the folder a write may land in by walking a path link by link. Each round of the loop
 * looks at one name with lstat, so a link is seen itself and its owner checked before its text is
 * followed. A missing folder is made just for the name the caller gave. The caller's target is set
 * in the last step before success, so an error leaves it as it was.
 */
#include "platform/SafeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Rounds 0 to 16 allow sixteen links and then the folder; a link loop ends in "too many links".
constexpr int kMaxLinks = 16;

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Root passes access checks whatever the bits say, so for root the bits decide. New entries in a
// folder need both write and search permission.
bool Writable(const std::string& path, const struct stat& sb) {
    if (geteuid() == 0) return (sb.st_mode & 0222) != 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::optional<std::string> WritableFolder(const std::string& path, bool create, std::string& target) {
    if (path.empty()) return std::string("no folder name");
    const uid_t user = geteuid();
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat sb {};
        if (lstat(current.c_str(), &sb) != 0) {
            if (errno != ENOENT) return std::string("cannot look at the folder: ") + std::strerror(errno);
            if (hops > 0) return std::string("link to a missing folder");
            if (!create) return std::string("no such folder");
            if (mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
                return std::string("cannot make the folder: ") + std::strerror(errno);
            // Made now, or by another program at the same moment: look again.
            if (lstat(current.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
                return std::string("cannot make the folder");
        }
        if (S_ISLNK(sb.st_mode)) {
            if (sb.st_uid != user) return std::string("link of another user");
            std::string next(4096, '\0');
            const ssize_t n = readlink(current.c_str(), next.data(), next.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= next.size())
                return std::string("cannot read link: ") + std::strerror(errno);
            next.resize(static_cast<std::size_t>(n));
            // A relative link counts from the folder holding it: "rec/day" pointing to "../data"
            // becomes "rec/../data".
            current = next.front() == '/' ? next : Parent(current) + "/" + next;
            continue;
        }
        if (!S_ISDIR(sb.st_mode)) return std::string("not a folder");
        if (hops > 0 && sb.st_uid != user) return std::string("link to a folder of another user");
        if (!Writable(current, sb)) return std::string("folder is not writable");
        target = current;
        return std::nullopt;
    }
    return std::string("too many links");
}

}  // namespace platform
