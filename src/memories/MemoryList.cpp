// One version of the memory file's records and the indexes that answer the
// top-down searches. Each index is built on the first query that needs it.
//
// The first record (in file order) above a bound is found through the
// highest frequency of the records up to each one: that highest value is
// non-decreasing, and it first rises above the bound exactly at that record.
// A group keeps the same index over its own members.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "memories/MemoryFile.h"
#include "platform/Trimmed.h"

namespace memories {

namespace {

constexpr float kNoNumberYet = -std::numeric_limits<float>::infinity();
constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

// Records in file order: the whole file, or the members of one group.
struct Run {
    std::vector<std::uint32_t> positions;  // empty for the whole file
    std::vector<float> highestSoFar;       // -inf before the first number
    std::size_t firstNumber = kUnset;      // in entries of the run
    std::size_t firstNotANumber = kUnset;

    std::size_t Count() const { return highestSoFar.size(); }

    void Add(float frequency) {
        const std::size_t at = Count();
        const bool number = !std::isnan(frequency);
        if (number && firstNumber == kUnset) firstNumber = at;
        if (!number && firstNotANumber == kUnset) firstNotANumber = at;
        const float before = at == 0 ? kNoNumberYet : highestSoFar.back();
        highestSoFar.push_back(number ? std::max(before, frequency) : before);
    }

    void Finish() {
        if (firstNumber == kUnset) firstNumber = Count();
        if (firstNotANumber == kUnset) firstNotANumber = Count();
    }

    std::size_t First(Floor floor) const {
        const auto& h = highestSoFar;
        switch (floor.kind) {
            case Floor::Kind::None:
                return Count();
            case Floor::Kind::Numbers:
                return firstNumber;
            case Floor::Kind::Above:
                return static_cast<std::size_t>(std::upper_bound(h.begin(), h.end(), floor.value) -
                                                h.begin());
            case Floor::Kind::AtLeast:
                return static_cast<std::size_t>(std::lower_bound(h.begin(), h.end(), floor.value) -
                                                h.begin());
        }
        return Count();
    }
};

}  // namespace

struct MemoryList::Shared {
    std::vector<MemoryRecord> records;

    // Built on first use; a list is only used by the thread of the main loop.
    mutable bool indexed = false;
    mutable Run all;
    mutable std::size_t firstEndMarker = 0;
    mutable bool grouped = false;
    mutable std::unordered_map<std::string, Run> groups;
    // (frequency, position) of every number, in that order, for the lookup.
    mutable std::vector<std::pair<float, std::uint32_t>> byFrequency;
    mutable bool sorted = false;

    const Run& All() const {
        if (indexed) return all;
        all.highestSoFar.reserve(records.size());
        firstEndMarker = records.size();
        for (std::size_t i = 0; i < records.size(); ++i) {
            all.Add(records[i].frequency);
            if (firstEndMarker == records.size() && IsEndMarker(records[i].group)) firstEndMarker = i;
        }
        all.Finish();
        indexed = true;
        return all;
    }

    // The members of `group`, or nullptr when it has none.
    const Run* Group(const std::string& group) const {
        if (!grouped) {
            for (std::size_t i = 0; i < records.size(); ++i) {
                groups[std::string(platform::Trimmed(records[i].group))].positions.push_back(
                    static_cast<std::uint32_t>(i));
            }
            for (auto& entry : groups) {
                Run& run = entry.second;
                run.highestSoFar.reserve(run.positions.size());
                for (const std::uint32_t p : run.positions) run.Add(records[p].frequency);
                run.Finish();
            }
            grouped = true;
        }
        const auto it = groups.find(std::string(platform::Trimmed(group)));
        return it == groups.end() ? nullptr : &it->second;
    }

    // A run's entry as a position in the file.
    std::size_t PositionOf(const Run& run, std::size_t entry) const {
        if (entry >= run.Count()) return records.size();
        return run.positions.empty() ? entry : run.positions[entry];
    }

    // The whole file, or the group's members; nullptr: a group without any.
    const Run* RunOf(const std::string* group) const { return group ? Group(*group) : &All(); }
};

Floor Floor::Above(float v) {
    if (std::isnan(v) || v == std::numeric_limits<float>::infinity()) return {Kind::None, 0};
    return {Kind::Above, v};
}

Floor Floor::AtLeast(float v) {
    if (std::isnan(v) || v == -std::numeric_limits<float>::infinity()) return {Kind::Numbers, 0};
    return {Kind::AtLeast, v};
}

Floor Floor::NotAtMost(float v) {
    if (std::isnan(v)) return {Kind::Numbers, 0};
    return Above(v);
}

Floor Both(Floor a, Floor b) {
    using Kind = Floor::Kind;
    if (a.kind == Kind::None || b.kind == Kind::None) return {Kind::None, 0};
    if (a.kind == Kind::Numbers) return b;
    if (b.kind == Kind::Numbers) return a;
    if (a.value != b.value) return a.value > b.value ? a : b;
    // The same value: "above" wants less than "at least".
    return a.kind == Kind::Above ? a : b;
}

MemoryList::MemoryList() : MemoryList(std::vector<MemoryRecord>{}) {}

MemoryList::MemoryList(std::vector<MemoryRecord> records) {
    auto shared = std::make_shared<Shared>();
    shared->records = std::move(records);
    shared_ = std::move(shared);
}

const std::vector<MemoryRecord>& MemoryList::Records() const { return shared_->records; }

std::size_t MemoryList::FirstWithin(Floor floor, const std::string* group) const {
    const Run* run = shared_->RunOf(group);
    return run ? shared_->PositionOf(*run, run->First(floor)) : size();
}

std::size_t MemoryList::FirstNotANumber(const std::string* group) const {
    const Run* run = shared_->RunOf(group);
    return run ? shared_->PositionOf(*run, run->firstNotANumber) : size();
}

std::size_t MemoryList::FirstEndMarker() const {
    shared_->All();
    return shared_->firstEndMarker;
}

std::size_t MemoryList::FirstEndOfRange(float highLimit) const {
    return std::min(FirstEndMarker(), FirstWithin(Floor::Above(highLimit)));
}

std::size_t MemoryList::LastBefore(std::size_t end, const std::string* group) const {
    end = std::min(end, size());
    if (!group) return end == 0 ? size() : end - 1;
    const Run* run = shared_->Group(*group);
    if (!run) return size();
    const auto& p = run->positions;
    const auto it = std::lower_bound(p.begin(), p.end(), static_cast<std::uint32_t>(end));
    return it == p.begin() ? size() : *(it - 1);
}

std::size_t MemoryList::LastRead(std::size_t end) const {
    if (end < size()) return end;
    return empty() ? size() : size() - 1;
}

const MemoryRecord* MemoryList::Lookup(float frequency) const {
    const Shared& s = *shared_;
    if (s.records.empty() || std::isnan(frequency)) return nullptr;
    const Run& all = s.All();
    if (!s.sorted) {
        s.byFrequency.reserve(s.records.size());
        for (std::size_t i = 0; i < s.records.size(); ++i) {
            // Not a number: never above, never equal, so it neither ends
            // the lookup nor is found.
            const float f = s.records[i].frequency;
            if (!std::isnan(f)) s.byFrequency.emplace_back(f, static_cast<std::uint32_t>(i));
        }
        std::sort(s.byFrequency.begin(), s.byFrequency.end());
        s.sorted = true;
    }
    // The lookup reads up to the first record above the frequency.
    const auto end = static_cast<std::uint32_t>(all.First(Floor::Above(frequency)));
    auto it = std::lower_bound(s.byFrequency.begin(), s.byFrequency.end(), std::make_pair(frequency, end));
    if (it == s.byFrequency.begin()) return nullptr;
    --it;
    if (it->first != frequency) return nullptr;
    return &s.records[it->second];
}

}  // namespace memories
