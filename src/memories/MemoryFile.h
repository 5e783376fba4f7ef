// The memory file: records of frequency, group, mode and name in frequency
// order; every change goes through RewriteMemoryFile, which re-reads the file
// under its lock, writes a "dummy.$$$.XXXXXX" beside it, flushes it and
// renames it over the file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Context.h"

namespace memories {

struct MemoryRecord {
    float frequency = 0;
    std::string group;
    std::string mode;
    std::string name;  // first character: the skip mark, blank or "*"
};

bool operator==(const MemoryRecord& a, const MemoryRecord& b);

// "END" and "FINE" groups end the usable records for the scans and steps.
bool IsEndMarker(const std::string& group);

// Parse a whole memory file's contents. A missing file is empty. `damaged`,
// when given, tells whether a rewrite would lose what the reader could not
// take: text in a frequency field (a hand edit that shifted the fields), a
// field with a double quote inside, or records behind a Ctrl-Z. Such a file is
// read, but not rewritten.
std::vector<MemoryRecord> ParseMemoryFile(const std::string& data, bool* damaged = nullptr);
std::string FormatMemoryFile(const std::vector<MemoryRecord>& records);

// The records of the memory file, read fresh when the file changed since the
// last call (size, modification time or identity), so every pass may ask. A
// missing or unreadable file reads as empty. The list stays valid while the
// file's content is unchanged, and through one change after that (one later
// generation); don't keep it across passes.
const std::vector<MemoryRecord>& ReadMemoryFile(core::Context& ctx);

// The memory the lookup of a pass finds at `frequency`: reading from the top
// up to the first record above it, the last record equal to it; nullptr when
// none. Same result as that scan, in log n time; valid as ReadMemoryFile's.
const MemoryRecord* LookupMemory(core::Context& ctx, float frequency);

// Record rule: gets each record read and appends zero or more records.
using RecordRule = std::function<void(const MemoryRecord&, std::vector<MemoryRecord>&)>;
using EndRule = std::function<void(std::vector<MemoryRecord>&)>;

// Under the file's lock, read the file as it is now (never the cache, so a
// second program's stores are kept), copy it through the rules and replace it
// safely. A missing file counts as empty and is created. On failure (the lock
// cannot be taken, the file exists but cannot be read, is damaged, or cannot
// be replaced) the old file stays, `message` says so and it is shown; returns
// false.
bool RewriteMemoryFile(core::Context& ctx, const RecordRule& recordRule, const EndRule& endRule);

// Insert or replace the memory of the current frequency (a new name, a new
// group, or a scan's find), then clear currentGroup and currentName.
void StoreMemory(core::Context& ctx, core::StoreKind storeWhat);

// Drop double quotes, which the record format cannot hold.
std::string WithoutQuotes(std::string text);

}  // namespace memories
