// The folders the program writes files into (the recordings), under the
// rules its files follow: a link is followed only when it and every link
// after it belong to the user running the program and it ends at a folder of
// that user; a dangling link never gets its folder made; a folder the user
// may not write is left alone (root too: a folder without any write bit).
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder a write into `path` lands in: `target` is that folder, made
// (one level, the usual permissions) when missing and `create` is set. An
// error text when it must not or cannot be written into.
std::optional<std::string> WritableFolder(const std::string& path, bool create, std::string& target);

}  // namespace platform
