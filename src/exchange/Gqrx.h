// gqrx's bookmarks.csv: a tag section, then one "; "-separated bookmark a
// line (Hz; name; modulation; bandwidth Hz; tags).
#pragma once

#include <string_view>
#include <vector>

#include "exchange/Lists.h"
#include "memories/MemoryFile.h"

namespace exchange {

// The first tag is the group ("Untagged" none). gqrx has no skip mark: a
// name that begins with "*" is a marked memory, as the memory file has it.
Reading ReadGqrx(std::string_view data, const ReadOptions& options);

// One tag line a group, coloured from the panel's palette, then the
// bookmarks padded as gqrx pads them.
Writing WriteGqrx(const std::vector<memories::MemoryRecord>& records);

}  // namespace exchange
