// Imported memories merged into the memory file's records in one pass, each
// placed where a store of it would place it.
#pragma once

#include <vector>

#include "exchange/Lists.h"
#include "memories/MemoryFile.h"

namespace exchange {

struct Merged {
    std::vector<memories::MemoryRecord> records;
    int imported = 0;      // inserted, or with `replace` written over
    int alreadyThere = 0;  // frequency held already (without `replace`)
    int shortened = 0;     // imported with a name or group cut to fit
    int rounded = 0;       // imported or already there, the frequency rounded to the unit
    std::vector<Refusal> refusals;
};

// The result equals storing each incoming memory in turn (StoreKind::Find: the
// whole record) into `existing`, with two differences: without `replace` a
// memory whose frequency the records already hold (an equal float) is left
// out; and the end markers that close the file stay last, new memories
// above them going in front of them. With `replace`, a frequency that an end
// marker holds is refused: the marker would be lost. Existing records keep
// their order and content; frequencies are compared as floats.
Merged Merge(std::vector<memories::MemoryRecord> existing, std::vector<Incoming> incoming, bool replace);

}  // namespace exchange
