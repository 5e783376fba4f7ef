// The memory file.
//   records      - parse and format the four-field records
//   cache        - the parsed file, kept while its stamp is unchanged
//   lookup       - the memory at a frequency, through an index of the cache
//   rewrite      - under the lock: the file as it is now, the rules, a safe replace
//   StoreMemory  - insert or replace the memory of the current frequency
#include "memories/MemoryFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "display/MessageLine.h"
#include "memories/TextForm.h"
#include "platform/SafeFile.h"

namespace memories {

namespace {

constexpr const char* kTempName = "dummy.$$$";

}  // namespace

// ---------------------------------------------------------------- records

bool operator==(const MemoryRecord& a, const MemoryRecord& b) {
    return a.frequency == b.frequency && a.group == b.group && a.mode == b.mode && a.name == b.name;
}

bool IsEndMarker(const std::string& group) { return group == "END" || group == "FINE"; }

std::vector<MemoryRecord> ParseMemoryFile(const std::string& data, bool* damaged) {
    if (damaged) *damaged = false;
    std::vector<MemoryRecord> records;
    records.reserve(data.size() / 32);
    FieldReader in(data);
    bool spoilt = in.TextAfterEndMark();
    auto text = [&] {
        std::string t = in.ReadText();
        spoilt = spoilt || in.LastFieldHadStrayQuote();
        return t;
    };
    // An empty file holds no record; a record cut short by the end of the
    // file keeps its frequency and gets empty texts for the rest.
    while (!in.AtEnd()) {
        MemoryRecord r;
        r.frequency = in.ReadNumber();
        if (in.RanOut()) break;
        spoilt = spoilt || in.LastNumberMalformed() || in.LastFieldHadStrayQuote();
        r.group = text();
        r.mode = text();
        r.name = text();
        records.push_back(std::move(r));
    }
    if (damaged) *damaged = spoilt;
    return records;
}

std::string FormatMemoryFile(const std::vector<MemoryRecord>& records) {
    FieldWriter out;
    for (const auto& r : records) {
        out.Number(r.frequency);
        out.Text(r.group);
        out.Text(r.mode);
        out.Text(r.name);
        out.EndRecord();
    }
    return out.Data();
}

std::string WithoutQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

// ---------------------------------------------------------------- cache

namespace {

using Records = std::shared_ptr<const std::vector<MemoryRecord>>;

// The lookup reads the file in every pass of the main loop, so the parsed
// records are kept until the file's stamp changes. A stamp taken within the
// timestamp granularity of a write is not trusted: the next call reads again.
// Built on the first lookup of a file version, so a lookup costs log n.
struct Index {
    // Highest frequency of the records up to each one: the first record above
    // a frequency is the first place where this exceeds it.
    std::vector<float> highestSoFar;
    // (frequency, position) of every record, in that order.
    std::vector<std::pair<float, std::uint32_t>> byFrequency;
};

struct Cache {
    std::string key;
    platform::FileStamp stamp;
    bool trusted = false;
    Records records;
    std::shared_ptr<const Index> index;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// Callers hold the list ReadMemoryFile gave while they work through it; if a
// routine they call reads a changed file meanwhile, the list they hold must
// not vanish under them. The generation before the current one is kept.
void Renew(Cache next) {
    static Records retired;
    Cache& cache = TheCache();
    if (cache.records) retired = std::move(cache.records);
    cache = std::move(next);
}

const Records& NoRecords() {
    static const Records empty = std::make_shared<const std::vector<MemoryRecord>>();
    return empty;
}

// The records of the file, or nothing when it exists but cannot be read. A
// missing file holds no records.
std::optional<Records> Load(const std::string& name) {
    Cache& cache = TheCache();
    if (name.empty()) return NoRecords();
    // The name and the file's identity in the stamp tell files apart, also
    // the same name in another folder; no need to resolve the path each pass.
    const std::string& key = name;
    auto before = platform::StampOf(name);
    if (!before) {
        Renew(Cache{});
        std::error_code ec;
        auto status = std::filesystem::symlink_status(name, ec);
        if (status.type() == std::filesystem::file_type::not_found) return NoRecords();
        return std::nullopt;
    }
    const bool sameFile = cache.records && cache.key == key;
    if (sameFile && cache.trusted && cache.stamp.SameVersion(*before)) return cache.records;

    auto data = platform::ReadWholeFile(name);
    if (!data) {
        Renew(Cache{});
        return std::nullopt;
    }
    auto parsed = ParseMemoryFile(*data);
    auto after = platform::StampOf(name);
    // Changed while being read: use what was read, but read again next time.
    const bool steady = after && after->SameVersion(*before);
    const platform::FileStamp stamp = after ? *after : *before;
    const bool trusted = steady && !after->racy;
    if (sameFile && *cache.records == parsed) {
        // Read again only to be sure: the same list (and index) stays.
        cache.stamp = stamp;
        cache.trusted = trusted;
        return cache.records;
    }
    Records records = std::make_shared<const std::vector<MemoryRecord>>(std::move(parsed));
    Renew(Cache{key, stamp, trusted, records, nullptr});
    return records;
}

void Remember(const std::string& name, std::vector<MemoryRecord> records) {
    auto stamp = platform::StampOf(name);
    if (!stamp) {
        Renew(Cache{});
        return;
    }
    Renew(Cache{name, *stamp, !stamp->racy,
                std::make_shared<const std::vector<MemoryRecord>>(std::move(records)), nullptr});
}

}  // namespace

const std::vector<MemoryRecord>& ReadMemoryFile(core::Context& ctx) {
    // What Load returns is owned by the cache (or is the shared empty list),
    // so the reference outlives this call. An unreadable file reads as empty.
    auto records = Load(ctx.st.memoryFileName);
    return records ? **records : *NoRecords();
}

// ---------------------------------------------------------------- lookup

namespace {

std::shared_ptr<const Index> BuildIndex(const std::vector<MemoryRecord>& records) {
    auto index = std::make_shared<Index>();
    index->highestSoFar.reserve(records.size());
    index->byFrequency.reserve(records.size());
    float highest = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const float f = records[i].frequency;
        // Not a number: never above, never equal, so it neither ends the
        // search nor is found.
        if (!std::isnan(f)) {
            highest = std::max(highest, f);
            index->byFrequency.emplace_back(f, static_cast<std::uint32_t>(i));
        }
        index->highestSoFar.push_back(highest);
    }
    std::sort(index->byFrequency.begin(), index->byFrequency.end());
    return index;
}

}  // namespace

const MemoryRecord* LookupMemory(core::Context& ctx, float frequency) {
    auto records = Load(ctx.st.memoryFileName);
    if (!records || (*records)->empty() || std::isnan(frequency)) return nullptr;
    Cache& cache = TheCache();
    std::shared_ptr<const Index> index;
    if (cache.records == *records) {
        if (!cache.index) cache.index = BuildIndex(**records);
        index = cache.index;
    } else {
        index = BuildIndex(**records);
    }
    const auto& highest = index->highestSoFar;
    const auto end = static_cast<std::uint32_t>(std::upper_bound(highest.begin(), highest.end(), frequency) -
                                                highest.begin());
    const auto& byFrequency = index->byFrequency;
    auto it = std::lower_bound(byFrequency.begin(), byFrequency.end(), std::make_pair(frequency, end));
    if (it == byFrequency.begin()) return nullptr;
    --it;
    if (it->first != frequency) return nullptr;
    return &(**records)[it->second];
}

// ---------------------------------------------------------------- rewrite

bool RewriteMemoryFile(core::Context& ctx, const RecordRule& recordRule, const EndRule& endRule) {
    const std::string& name = ctx.st.memoryFileName;
    // The message waits a second: shown once the lock is let go, so another
    // program's store does not wait with it.
    const char* refused = [&]() -> const char* {
        if (name.empty()) return "MEMORY FILE NOT SAVED";
        platform::FileLock lock(name);
        if (!lock.Held()) return "MEMORY FILE NOT SAVED";
        // Another program may have stored since the cache was filled: the
        // change applies to the file as it is now.
        auto now = platform::ReadRegularFile(name);
        std::vector<MemoryRecord> records;
        if (now.data) {
            bool damaged = false;
            records = ParseMemoryFile(*now.data, &damaged);
            // Its fields are out of step (or hold what a rewrite would drop):
            // a rewrite would lose what it could not read.
            if (damaged) return "MEMORY FILE DAMAGED";
        } else if (now.failure != platform::ReadFailure::Missing) {
            // Rewriting a file that exists but cannot be read would lose it.
            return "MEMORY FILE NOT READ";
        }
        std::vector<MemoryRecord> out;
        out.reserve(records.size() + 2);
        for (const auto& r : records) recordRule(r, out);
        endRule(out);

        if (platform::ReplaceFile(name, FormatMemoryFile(out), kTempName)) return "MEMORY FILE NOT SAVED";
        Remember(name, std::move(out));
        return nullptr;
    }();
    if (!refused) return true;
    ctx.st.message = refused;
    display::ShowMessage(ctx);
    return false;
}

// ---------------------------------------------------------------- store

void StoreMemory(core::Context& ctx, core::StoreKind storeWhat) {
    auto& st = ctx.st;
    const float f = st.frequency;
    int recordWritten = 0;

    auto newRecord = [&st, f] {
        return MemoryRecord{f, WithoutQuotes(st.currentGroup), WithoutQuotes(st.mode),
                            WithoutQuotes(st.currentName)};
    };
    auto recordRule = [&](const MemoryRecord& r, std::vector<MemoryRecord>& out) {
        if (f > r.frequency) {
            out.push_back(r);
        } else if (r.frequency == f) {
            recordWritten = 1;
            if (storeWhat == core::StoreKind::Name) st.currentGroup = r.group;
            if (storeWhat == core::StoreKind::Group) st.currentName = r.name;
            out.push_back(newRecord());
        } else if (f < r.frequency) {
            if (recordWritten == 0) {
                out.push_back(newRecord());
                recordWritten = 1;
            }
            out.push_back(r);
        } else {
            // Unordered (not a number): keep the record rather than lose it.
            out.push_back(r);
        }
    };
    auto endRule = [&](std::vector<MemoryRecord>& out) {
        if (recordWritten == 0) out.push_back(newRecord());
    };
    RewriteMemoryFile(ctx, recordRule, endRule);

    // Cleared after a failed store too: a stale group or name must not slip
    // into the next store.
    st.currentGroup.clear();
    st.currentName.clear();
}

}  // namespace memories
