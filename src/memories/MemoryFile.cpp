// The memory file.
//   records      - parse and format the four-field records
//   cache        - the parsed file, kept while its stamp is unchanged
//                  (the list and its indexes: MemoryList.cpp)
//   rewrite      - under the lock: the file as it is now, the rules, a safe replace
//   StoreMemory  - insert or replace the memory of the current frequency
#include "memories/MemoryFile.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "platform/SafeFile.h"
#include "support/Message.h"
#include "support/TextForm.h"

namespace memories {

namespace {

constexpr const char* kTempName = "dummy.$$$";

}  // namespace

// ---------------------------------------------------------------- records

bool operator==(const MemoryRecord& a, const MemoryRecord& b) {
    return a.frequency == b.frequency && a.group == b.group && a.mode == b.mode && a.name == b.name;
}

bool IsEndMarker(const std::string& group) { return group == "END" || group == "FINE"; }

std::vector<MemoryRecord> ParseMemoryFile(std::string data, bool* damaged) {
    if (damaged) *damaged = false;
    std::vector<MemoryRecord> records;
    records.reserve(data.size() / 32);
    support::FieldReader in(std::move(data));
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
    support::FieldWriter out;
    for (const auto& r : records) {
        out.Number(r.frequency);
        out.Text(r.group);
        out.Text(r.mode);
        out.Text(r.name);
        out.EndRecord();
    }
    return std::move(out).TakeData();
}

std::string WithoutQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

// ---------------------------------------------------------------- cache

// The lookup reads the file in every pass of the main loop, so the parsed
// records are kept until the file's stamp changes. A stamp taken within the
// timestamp granularity of a write is not trusted: the next call reads again,
// and while it is not trusted the bytes are kept to compare with, so a read
// of the same bytes is not parsed again. Lists handed out are shared: a new
// version replaces the cache's own, never one a caller holds.
class MemoryFileCache : public core::Attached {
public:
    bool filled = false;
    std::string key;
    platform::FileStamp stamp;
    bool trusted = false;
    MemoryList list;
    std::optional<std::string> text;  // while not trusted

    void Fill(const std::string& name, const platform::FileStamp& newStamp, bool isTrusted,
              std::string bytes) {
        filled = true;
        key = name;
        stamp = newStamp;
        trusted = isTrusted;
        if (trusted) {
            text.reset();
        } else {
            text = std::move(bytes);
        }
    }
};

namespace {

MemoryFileCache& CacheOf(core::Context& ctx) {
    auto* cache = core::AttachedAs<MemoryFileCache>(ctx.memoryFile.get());
    if (cache != nullptr) return *cache;
    auto made = std::make_shared<MemoryFileCache>();
    cache = made.get();
    ctx.memoryFile = std::move(made);
    return *cache;
}

// The records of the file, or nothing when it exists but cannot be read. A
// missing file holds no records.
std::optional<MemoryList> Load(core::Context& ctx) {
    const std::string& name = ctx.st.memoryFileName;
    if (name.empty()) return MemoryList{};
    MemoryFileCache& cache = CacheOf(ctx);
    // The name and the file's identity in the stamp tell files apart, also
    // the same name in another folder; no need to resolve the path each pass.
    auto before = platform::StampOf(name);
    if (!before) {
        cache = MemoryFileCache{};
        std::error_code ec;
        auto status = std::filesystem::symlink_status(name, ec);
        if (status.type() == std::filesystem::file_type::not_found) return MemoryList{};
        return std::nullopt;
    }
    const bool sameFile = cache.filled && cache.key == name;
    if (sameFile && cache.trusted && cache.stamp.SameVersion(*before)) return cache.list;

    auto data = platform::ReadWholeFile(name);
    if (!data) {
        cache = MemoryFileCache{};
        return std::nullopt;
    }
    auto after = platform::StampOf(name);
    // Changed while being read: use what was read, but read again next time.
    const bool steady = after && after->SameVersion(*before);
    const platform::FileStamp stamp = after ? *after : *before;
    const bool trusted = steady && !after->racy;
    // Read again only to be sure: the same list (and its indexes) stays.
    bool same = sameFile && cache.text && *cache.text == *data;
    if (!same) {
        auto parsed = ParseMemoryFile(*data);
        same = sameFile && cache.list.Records() == parsed;
        if (!same) cache.list = MemoryList(std::move(parsed));
    }
    cache.Fill(name, stamp, trusted, std::move(*data));
    return cache.list;
}

// The records just written, and their bytes, become the cache's version.
void Remember(core::Context& ctx, const std::string& name, std::vector<MemoryRecord> records,
              std::string text) {
    MemoryFileCache& cache = CacheOf(ctx);
    auto stamp = platform::StampOf(name);
    if (!stamp) {
        cache = MemoryFileCache{};
        return;
    }
    cache.list = MemoryList(std::move(records));
    cache.Fill(name, *stamp, !stamp->racy, std::move(text));
}

}  // namespace

MemoryList ReadMemoryFile(core::Context& ctx) {
    // An unreadable file reads as empty.
    auto list = Load(ctx);
    return list ? std::move(*list) : MemoryList{};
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
        // The cache's own version is replaced by what is written: let it go
        // now, so it does not add to the memory the rewrite needs.
        CacheOf(ctx) = MemoryFileCache{};
        auto now = platform::ReadRegularFile(name);
        std::vector<MemoryRecord> records;
        if (now.data) {
            bool damaged = false;
            records = ParseMemoryFile(std::move(*now.data), &damaged);
            // Its fields are out of step (or hold what a rewrite would drop):
            // a rewrite would lose what it could not read.
            if (damaged) return "MEMORY FILE DAMAGED";
        } else if (now.failure != platform::ReadFailure::Missing) {
            // Rewriting a file that exists but cannot be read would lose it.
            return "MEMORY FILE NOT READ";
        }
        std::vector<MemoryRecord> out;
        out.reserve(records.size() + 2);
        for (auto& r : records) recordRule(std::move(r), out);
        endRule(out);
        std::vector<MemoryRecord>().swap(records);

        std::string text = FormatMemoryFile(out);
        if (platform::ReplaceFile(name, text, kTempName)) return "MEMORY FILE NOT SAVED";
        Remember(ctx, name, std::move(out), std::move(text));
        return nullptr;
    }();
    if (!refused) return true;
    support::ShowMessage(ctx, refused);
    return false;
}

// ---------------------------------------------------------------- store

bool StoreMemory(core::Context& ctx, core::StoreKind storeWhat) {
    auto& st = ctx.st;
    const float f = st.frequency;
    int recordWritten = 0;

    auto newRecord = [&st, f] {
        return MemoryRecord{f, WithoutQuotes(st.currentGroup), WithoutQuotes(st.mode),
                            WithoutQuotes(st.currentName)};
    };
    auto recordRule = [&](MemoryRecord&& r, std::vector<MemoryRecord>& out) {
        if (f > r.frequency) {
            out.push_back(std::move(r));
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
            out.push_back(std::move(r));
        } else {
            // Unordered (not a number): keep the record rather than lose it.
            out.push_back(std::move(r));
        }
    };
    auto endRule = [&](std::vector<MemoryRecord>& out) {
        if (recordWritten == 0) out.push_back(newRecord());
    };
    const bool written = RewriteMemoryFile(ctx, recordRule, endRule);

    // Cleared after a failed store too: a stale group or name must not slip
    // into the next store.
    st.currentGroup.clear();
    st.currentName.clear();
    return written;
}

}  // namespace memories
