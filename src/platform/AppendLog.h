// Appending one line to a log that others may append to at the same time:
// one write on an O_APPEND descriptor and no lock, so lines never tear and a
// reader holding a lock on the log cannot hold the writer up. Only an empty
// file is locked, briefly, so that two programs give it its header once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class AppendOutcome {
    Written,
    Foreign,  // the file's first line is not `header`: nothing was written
    Failed,   // it could not be opened or written: nothing was written
};

struct AppendResult {
    AppendOutcome outcome = AppendOutcome::Failed;
    std::string error;  // why, for Foreign and Failed
};

// `header` and `line` each end with their line end. A missing or empty
// file gets the header and the line in one write. The line goes in whole or
// not at all: a short write (a full disk) is taken back. The file is written
// under ReplaceFile's rules: links only of this user to a file of this user,
// no file made where a dangling link points, a file without write
// permission left alone.
AppendResult AppendLogLine(const std::string& path, std::string_view header, std::string_view line);

// The write(2) every append goes through, so tests can make it fail or come
// back short as a signal or a full disk would. Returns the one it replaces;
// nullptr puts write(2) back.
using AppendWriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);
AppendWriteCall SetAppendWriteCall(AppendWriteCall call);

}  // namespace platform
