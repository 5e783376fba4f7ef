// Appending one line to a log that others may append to at the same time:
// one write on an O_APPEND descriptor, under an exclusive lock only for the
// header check, so lines never tear and a new file gets its header once.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class AppendOutcome {
    Written,
    Foreign,  // the file's first line is not `header`: nothing was written
    Failed,   // it could not be opened or written
};

struct AppendResult {
    AppendOutcome outcome = AppendOutcome::Failed;
    std::string error;  // why, for Foreign and Failed
};

// `header` and `line` each end with their line end. A missing or empty
// file gets the header and the line in one write.
AppendResult AppendLogLine(const std::string& path, std::string_view header, std::string_view line);

}  // namespace platform
