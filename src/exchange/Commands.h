// The import and export commands on named files: read, merge or convert,
// replace safely. The command line is the caller's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/Lists.h"

namespace exchange {

struct ImportRequest {
    std::string file;        // the channel list, as named to the user
    std::string memoryFile;  // path of the memory file
    std::optional<Format> format;
    ReadOptions read;
    bool replace = false;
};

struct Outcome {
    int status = 0;                  // 0 done, 2 refused
    std::vector<std::string> notes;  // "FILE:LINE: reason", one a line
    std::string summary;             // printed when done
    std::string error;               // why it was refused
};

// Exit 0 once the list was read (refused lines named in the notes); 2 when
// it cannot be read or its format is unknown, and when the memory file is
// damaged, unreadable or cannot be replaced (it is then untouched).
Outcome Import(const ImportRequest& request);

struct ExportRequest {
    std::string file;
    std::string memoryFile;
    Format format = Format::Chirp;
    std::optional<std::string> group;  // only the memories of this group
};

// The memory file's memories (end markers never) in the format, through the
// safe replace; refuses to write over the memory file itself.
Outcome Export(const ExportRequest& request);

}  // namespace exchange
