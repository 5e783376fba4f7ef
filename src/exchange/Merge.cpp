// The one-pass merge.
//
// A store puts a new record in front of the first record whose frequency is
// not below its own. Among the existing records that is the first one at or
// above it (the "gap" it goes into, found through the running highest
// frequency); earlier imports in other gaps are all below it. Within a gap
// the imports stay in ascending order, so sorting each gap gives the order
// the stores one after another would give.
#include "exchange/Merge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

namespace exchange {

namespace {

struct Added {
    std::size_t gap;
    memories::MemoryRecord record;
};

}  // namespace

Merged Merge(std::vector<memories::MemoryRecord> existing, std::vector<Incoming> incoming, bool replace) {
    Merged out;
    const std::size_t n = existing.size();

    std::vector<float> highestSoFar;
    highestSoFar.reserve(n);
    std::vector<std::pair<float, std::uint32_t>> byFrequency;
    byFrequency.reserve(n);
    float highest = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const float f = existing[i].frequency;
        // Not a number: never at or above anything, never equal.
        if (!std::isnan(f)) {
            highest = std::max(highest, f);
            byFrequency.emplace_back(f, static_cast<std::uint32_t>(i));
        }
        highestSoFar.push_back(highest);
    }
    std::sort(byFrequency.begin(), byFrequency.end());

    // The end markers that close the file: later gaps are folded in front.
    std::size_t closing = n;
    while (closing > 0 && memories::IsEndMarker(existing[closing - 1].group)) --closing;

    std::vector<Added> added;
    added.reserve(incoming.size());
    // Imported frequencies are positive and finite, so equal bits are equal
    // floats.
    std::unordered_map<std::uint32_t, std::size_t> addedAt;
    addedAt.reserve(incoming.size());

    for (Incoming& in : incoming) {
        const float f = in.record.frequency;
        const auto key = std::bit_cast<std::uint32_t>(f);
        auto [lo, hi] =
            std::equal_range(byFrequency.begin(), byFrequency.end(), std::make_pair(f, std::uint32_t{0}),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto earlier = addedAt.find(key);

        if (replace && std::any_of(lo, hi, [&](const auto& e) {
                return memories::IsEndMarker(existing[e.second].group);
            })) {
            out.refusals.push_back({in.line, "frequency of an end marker"});
            continue;
        }
        if (in.rounded) ++out.rounded;
        if (!replace) {
            if (lo != hi || earlier != addedAt.end()) {
                ++out.alreadyThere;
                continue;
            }
        } else {
            for (auto it = lo; it != hi; ++it) existing[it->second] = in.record;
            ++out.imported;
            if (in.shortened) ++out.shortened;
            if (earlier != addedAt.end()) {
                added[earlier->second].record = in.record;
                continue;
            }
        }

        std::size_t gap = static_cast<std::size_t>(
            std::lower_bound(highestSoFar.begin(), highestSoFar.end(), f) - highestSoFar.begin());
        // Landing on a record of its own frequency: written over, above.
        if (gap < n && existing[gap].frequency == f) continue;
        if (!replace) {
            ++out.imported;
            if (in.shortened) ++out.shortened;
        }
        if (gap > closing) gap = closing;
        addedAt.emplace(key, added.size());
        added.push_back({gap, std::move(in.record)});
    }

    std::stable_sort(added.begin(), added.end(), [](const Added& a, const Added& b) {
        return a.gap != b.gap ? a.gap < b.gap : a.record.frequency < b.record.frequency;
    });
    out.records.reserve(n + added.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        while (k < added.size() && added[k].gap == i) out.records.push_back(std::move(added[k++].record));
        if (i < n) out.records.push_back(std::move(existing[i]));
    }
    return out;
}

}  // namespace exchange
