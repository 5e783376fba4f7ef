// Replacing a file so that a crash leaves the old or the new content, never
// neither: write a temporary file beside it, fsync, rename, fsync the folder.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Returns an error text on failure (the target is then untouched).
std::optional<std::string> ReplaceFile(const std::string& path, const std::string& contents,
                                       const std::string& tempName);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace platform
