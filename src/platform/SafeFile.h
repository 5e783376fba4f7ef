// Files the program reads and replaces.
//   ReadRegularFile - a whole regular file, size-limited, or why not
//   ReadLines       - a regular file of any size, line by line
//   FileLock        - the exclusive lock of one read-modify-write
//   ReplaceFile     - old content or new after a crash, never neither
//   WriteTarget     - where a write of a path may land, by the link rules
//   IdentityOf      - which file a name leads to
//   StampOf         - tells one version of a file from another
//
// A read-modify-write (a store, a save, an import) is:
//     platform::FileLock lock(path);
//     if (!lock.Held()) ... lock.Error() ...
//     auto now = platform::ReadRegularFile(path);   // the file as it is now
//     ... apply the change ...
//     platform::ReplaceFile(path, contents, "base.$$$");
// so two programs on one folder never lose each other's changes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Files larger than this are refused by every reader: a million memories take
// about 50 MB, and a link to /dev/zero or a runaway file must not eat memory.
inline constexpr std::size_t kReadLimit = std::size_t{256} << 20;  // 256 MiB

enum class ReadFailure {
    None,
    Missing,     // no such file (a dangling link too)
    NotRegular,  // a folder, FIFO, device or socket (links are followed)
    TooLarge,    // more than kReadLimit bytes
    Unreadable,  // no permission, an I/O error
};

struct FileRead {
    std::optional<std::string> data;  // the whole file, when it was read
    ReadFailure failure = ReadFailure::None;
    // For a failure: "is not a regular file", "is larger than 256 MiB",
    // "cannot be read: <reason>" ("No such file or directory" when missing).
    std::string error;
};

// Reads a regular file (symbolic links to one are fine) whole. Never blocks
// on a FIFO and never reads more than kReadLimit bytes.
FileRead ReadRegularFile(const std::string& path);

// ReadRegularFile's data alone: nothing when the file cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

struct LinesRead {
    ReadFailure failure = ReadFailure::None;  // TooLarge: a line longer than the limit
    std::string error;                        // as FileRead's, or "line N is longer than M bytes"
    std::size_t lines = 0;                    // lines handed over; the long one is the next
};

// Reads a regular file line by line in bounded memory (a chunk and one
// line), however large the file is; never blocks on a FIFO. `line` gets
// each line without its '\n' and whether it had one (only the last may
// not), and returns false to stop. A line longer than `maxLine` bytes ends
// the read.
LinesRead ReadLines(const std::string& path, std::size_t maxLine,
                    const std::function<bool(std::string_view line, bool ended)>& line);

// An exclusive flock on "<path>.lock", the lock file beside the target
// (created when missing, with the folder's usual permissions, never deleted;
// a lock file that is a link or not a regular file is refused). Another
// holder is waited for, up to `waitSeconds`. Released when the object goes.
class FileLock {
public:
    static constexpr double kLockWaitSeconds = 5;

    explicit FileLock(const std::string& path, double waitSeconds = kLockWaitSeconds);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why the lock is not held ("<path>.lock: ...").
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Replaces `path` by `contents`: a temporary of its own beside the target
// ("<tempBase>.XXXXXX", created with O_EXCL, removed on every failure),
// fsync, rename over the target, fsync of the folder. The target's permission
// bits are kept. Refused (target untouched):
// - a target that exists but is not a regular file;
// - a symbolic link, unless it and every link after it belong to the user
//   running the program and the file it ends at is an existing regular file
//   of that user (a dangling link never gets its target created);
// - a file the user may not write (root too: a file without any write bit).
// Hold a FileLock on `path` around a read-modify-write. Returns an error text
// on failure.
std::optional<std::string> ReplaceFile(const std::string& path, const std::string& contents,
                                       const std::string& tempBase);

// The file a write of `path` lands on under ReplaceFile's rules (links,
// owners, write permission): `target` is that file, or `path` itself for a
// new file. An error text when it must not be written.
std::optional<std::string> WriteTarget(const std::string& path, std::string& target);

// Where a path leads, to tell whether two names are one file (links and hard
// links alike): the file's device and inode, links followed; for a file not
// made yet, its folder's and the name a write would give it.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string newName;  // empty when the file exists
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path leads nowhere (a link loop, a folder that is not there).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// What tells one version of a file from another without reading it.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long mtimeNs = 0;
    // The modification time lies within the file system's timestamp
    // granularity of now, so a change in the same tick could keep the stamp:
    // a cache must not trust it.
    bool racy = false;
    bool SameVersion(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
    }
};

// The stamp of a regular file (symbolic links followed), or nothing.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace platform
