// Replacing a file so that a crash leaves the old or the new content, never
// neither: write a temporary file beside it, fsync, rename, fsync the folder.
#pragma once

#include <optional>
#include <string>

namespace platform {

// `tempName` is a bare file name, created in the target's own folder so the
// rename never crosses file systems; an existing file of that name is
// removed first. A symbolic link as target replaces the file it points to; the
// target's permission bits are kept. Returns an error text on failure (the
// target is then untouched).
std::optional<std::string> ReplaceFile(const std::string& path, const std::string& contents,
                                       const std::string& tempName);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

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
