// Checks shared by the two channel-list fuzz targets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/Frequency.h"
#include "exchange/Lists.h"
#include "exchange/Merge.h"
#include "memories/MemoryFile.h"
#include "platform/Modes.h"

namespace fuzz_exchange {

inline bool IsMode(const std::string& m) { return platform::FindMode(m) != nullptr; }

// Decides whether a name or group fits the memory file: at most 21 characters, with no quote, line
// end or Ctrl-Z, since the file's own syntax uses these.
inline bool Holdable(const std::string& text) {
    return text.find_first_of("\"\r\n\x1A") == std::string::npos && text.size() <= 21;
}

inline void CheckReading(const exchange::Reading& reading, const std::string& text) {
    // An upper bound, not an exact count: CR and LF each add one, so "a\r\nb" gives 3.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
                      static_cast<int>(std::count(text.begin(), text.end(), '\r'));
    std::vector<memories::MemoryRecord> records;
    int last = 0;
    for (const auto& in : reading.records) {
        const auto& r = in.record;
        // Written as a negated range so that NaN, which fails both comparisons, aborts too.
        if (!(r.frequency >= exchange::kLowestUnits && r.frequency <= exchange::kHighestUnits)) std::abort();
        if (!IsMode(r.mode) || !Holdable(r.name) || !Holdable(r.group)) std::abort();
        if (memories::IsEndMarker(r.group)) std::abort();
        // Equal line numbers may follow each other, but a record may not point back before the
        // previous one.
        if (in.line < 1 || in.line > lines || in.line < last) std::abort();
        last = in.line;
        records.push_back(r);
    }
    for (const auto& refusal : reading.refusals)
        if (refusal.line < 1 || refusal.line > lines || refusal.reason.empty()) std::abort();
    // The memory file holds them exactly.
    if (memories::ParseMemoryFile(memories::FormatMemoryFile(records)) != records) std::abort();
}

// Written out and read back, the memories come again, none of them rounded:
// what a reader takes is whole hertz, which both formats write.
template <typename Again>
void CheckRoundTrip(const exchange::Reading& reading, Again again) {
    std::vector<memories::MemoryRecord> records;
    for (const auto& in : reading.records) records.push_back(in.record);
    const auto back = again(records);
    // The sizes must agree before the loop below indexes both lists together.
    if (back.records.size() != records.size() || !back.refusals.empty()) std::abort();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!(back.records[i].record == records[i]) || back.records[i].rounded) std::abort();
}

// The input also as a memory file: the merge keeps its records in order.
inline void CheckMerge(const std::string& text, const exchange::Reading& reading) {
    const auto existing = memories::ParseMemoryFile(text);
    for (bool replace : {false, true}) {
        const auto merged = exchange::Merge(existing, reading.records, replace);
        // k is the next existing record still to be found. A merged record that does not match it
        // is passed over as an insertion: for existing A, B and merged A, X, B, k goes 1, 1, 2,
        // while merged B, A stops at 1 and aborts.
        std::size_t k = 0;
        for (const auto& r : merged.records) {
            if (k < existing.size()) {
                const auto& e = existing[k];
                // Arbitrary text can parse to a NaN frequency. NaN never equals itself, so without
                // the isnan case k would stick there and a correct merge would abort.
                const bool same =
                    (r.frequency == e.frequency || (std::isnan(r.frequency) && std::isnan(e.frequency))) &&
                    r.group == e.group && r.mode == e.mode && r.name == e.name;
                if (same) ++k;
            }
        }
        // Without replace every existing record survives, in its order.
        if (!replace && k != existing.size()) std::abort();
        if (merged.records.size() != existing.size() + static_cast<std::size_t>(merged.imported) && !replace)
            std::abort();
        // Each record read has one outcome: of 5, say, 3 imported, 1 already there and 1 refused
        // by the merge.
        if (merged.imported + merged.alreadyThere + static_cast<int>(merged.refusals.size()) !=
            static_cast<int>(reading.records.size()))
            std::abort();
        if (merged.rounded > merged.imported + merged.alreadyThere) std::abort();
    }
}

}  // namespace fuzz_exchange
