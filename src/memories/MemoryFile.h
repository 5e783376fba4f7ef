// The memory file: records of frequency, group, mode and name in frequency
// order; every change goes through RewriteMemoryFile, which re-reads the file
// under its lock, writes a "dummy.$$$.XXXXXX" beside it, flushes it and
// renames it over the file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "state/Context.h"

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

// The frequencies a search wants: a lower bound on the records whose
// frequency is a number. NaN bounds compare as the searches' own tests do.
struct Floor {
    enum class Kind { Numbers, None, Above, AtLeast };
    Kind kind = Kind::Numbers;
    float value = 0;

    static Floor Above(float v);      // f > v: none when v is NaN
    static Floor AtLeast(float v);    // !(f < v): every number when v is NaN
    static Floor NotAtMost(float v);  // !(f <= v): every number when v is NaN
};
// The frequencies both floors want.
Floor Both(Floor a, Floor b);

// The records of one version of the memory file, shared by whoever holds a
// copy: a list stays valid as long as it is held, whatever is stored since.
// The queries answer, in log n, what reading the records from the top would
// find, also for a hand-edited file out of order. A position is size() when
// there is none. `group`, when given, keeps to the records whose group equals
// it with leading and trailing blanks removed.
class MemoryList {
public:
    MemoryList();
    explicit MemoryList(std::vector<MemoryRecord> records);

    const std::vector<MemoryRecord>& Records() const;
    std::size_t size() const { return Records().size(); }
    bool empty() const { return Records().empty(); }
    const MemoryRecord& operator[](std::size_t i) const { return Records()[i]; }
    const MemoryRecord& front() const { return Records().front(); }
    const MemoryRecord& back() const { return Records().back(); }
    std::vector<MemoryRecord>::const_iterator begin() const { return Records().begin(); }
    std::vector<MemoryRecord>::const_iterator end() const { return Records().end(); }
    // The same version, not only the same records.
    bool SameList(const MemoryList& other) const { return shared_ == other.shared_; }

    // The first record whose frequency is a number the floor wants.
    std::size_t FirstWithin(Floor floor, const std::string* group = nullptr) const;
    // The first record whose frequency is not a number.
    std::size_t FirstNotANumber(const std::string* group = nullptr) const;
    // The first record whose group is exactly "END" or "FINE".
    std::size_t FirstEndMarker() const;
    // Where a search within the limits stops reading: the first end marker
    // or record above highLimit.
    std::size_t FirstEndOfRange(float highLimit) const;
    // The last record before `end`.
    std::size_t LastBefore(std::size_t end, const std::string* group = nullptr) const;
    // The last record a reading from the top that stops at `end` has read:
    // `end` itself, or the last record when it ran past them all.
    std::size_t LastRead(std::size_t end) const;
    // The memory the lookup of a pass finds at `frequency`: reading from the
    // top up to the first record above it, the last record equal to it;
    // nullptr when none. Valid while this list is held.
    const MemoryRecord* Lookup(float frequency) const;

private:
    struct Shared;
    std::shared_ptr<const Shared> shared_;
};

// Parse a whole memory file's contents. A missing file is empty. `damaged`,
// when given, tells whether a rewrite would lose what the reader could not
// take: text in a frequency field (a hand edit that shifted the fields), a
// field with a double quote inside, or records behind a Ctrl-Z. Such a file is
// read, but not rewritten.
std::vector<MemoryRecord> ParseMemoryFile(std::string data, bool* damaged = nullptr);
std::string FormatMemoryFile(const std::vector<MemoryRecord>& records);

// The records of the memory file, read fresh when the file changed since the
// last call (size, modification time or identity), so every pass may ask;
// ctx owns the cache. A missing or unreadable file reads as empty.
MemoryList ReadMemoryFile(core::Context& ctx);

// Record rule: gets each record read, to move or copy, and appends zero or
// more records.
using RecordRule = std::function<void(MemoryRecord&&, std::vector<MemoryRecord>&)>;
using EndRule = std::function<void(std::vector<MemoryRecord>&)>;

// Under the file's lock, read the file as it is now (never the cache, so a
// second program's stores are kept), copy it through the rules and replace it
// safely. A missing file counts as empty and is created. On failure (the lock
// cannot be taken, the file exists but cannot be read, is damaged, or cannot
// be replaced) the old file stays, `message` says so and it is shown; returns
// false.
bool RewriteMemoryFile(core::Context& ctx, const RecordRule& recordRule, const EndRule& endRule);

// Insert or replace the memory of the current frequency (a new name, a new
// group, or a scan's find), then clear currentGroup and currentName. False
// when the file was left as it was.
bool StoreMemory(core::Context& ctx, core::StoreKind storeWhat);

// Drop double quotes, which the record format cannot hold.
std::string WithoutQuotes(std::string text);

}  // namespace memories
