// CHIRP's CSV channel lists: columns found by name in the header line.
#pragma once

#include <string_view>
#include <vector>

#include "exchange/Lists.h"
#include "memories/MemoryFile.h"

namespace exchange {

// Frequency (MHz), Name, Mode, Skip ("S" marks) and Comment (the group) are
// read; transmit settings are not the receiver's and are passed over.
Reading ReadChirp(std::string_view data, const ReadOptions& options);

// The full CHIRP header and one row a memory, Location counted from 0, each
// receive only: a radio loaded with the list never transmits on it.
Writing WriteChirp(const std::vector<memories::MemoryRecord>& records);

}  // namespace exchange
