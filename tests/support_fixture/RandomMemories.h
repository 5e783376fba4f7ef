// Random memory files and search states for the property tests of the
// searches: small files, mostly out of order, with repeated frequencies,
// frequencies that are not numbers or infinite, end markers anywhere, and
// groups that differ only by blanks, drawn from values on and around the
// limits so that every comparison meets its edge.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "memories/MemoryFile.h"
#include "state/WorkingState.h"

namespace testing_support {

class RandomMemories {
public:
    explicit RandomMemories(unsigned seed) : random_(seed) {}

    float Frequency() {
        static const float kNaN = std::numeric_limits<float>::quiet_NaN();
        static const float kInf = std::numeric_limits<float>::infinity();
        static const std::vector<float> values = {999,  1000, 1001, 1005, 1010, 1010, 1020,  1030, 1039,
                                                  1040, 1041, 990,  1050, kNaN, kInf, -kInf, 0,    -5};
        return values[Pick(values.size())];
    }

    std::string Group() {
        static const std::vector<std::string> groups = {
            "", "", "A", " A ", "A  ", "B", "b", "END", "FINE", " END", "SCANNED", std::string(20, ' ')};
        return groups[Pick(groups.size())];
    }

    // Up to 14 records; every mode and name tells its record apart, so the
    // state a search leaves names the last record it read.
    std::vector<memories::MemoryRecord> File() {
        std::vector<memories::MemoryRecord> records;
        const std::size_t count = Pick(15);
        const bool sorted = Pick(3) == 0;
        for (std::size_t i = 0; i < count; ++i) {
            records.push_back(
                {Frequency(), Group(), "M" + std::to_string(i), (Pick(2) ? "*" : " ") + std::to_string(i)});
        }
        if (sorted) {
            std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
                return a.frequency < b.frequency;  // NaN stays where it falls
            });
        }
        return records;
    }

    // A state to search from: limits 1000..1040 mostly, sometimes crossed or
    // not numbers.
    core::WorkingState State() {
        core::WorkingState st;
        st.frequency = Frequency();
        st.lowLimit = Pick(4) ? 1000 : Frequency();
        st.highLimit = Pick(4) ? 1040 : Frequency();
        st.scanMode = Pick(2) ? core::ScanMode::File : core::ScanMode::Group;
        st.shownGroup = Group();
        st.mode = "BEFORE";
        st.currentName = "before";
        st.currentGroup = "before";
        st.seekGroup = "before";
        st.seekFrequency = -1;
        static const std::vector<float> wraps = {0, 0, 0, 1, 1.5f, 2, -1};
        st.wrapCount = wraps[Pick(wraps.size())];
        return st;
    }

    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

// The file and the state, for a failure's message.
inline std::string Describe(const std::vector<memories::MemoryRecord>& records,
                            const core::WorkingState& st) {
    std::ostringstream text;
    text << "from " << st.frequency << " limits " << st.lowLimit << ".." << st.highLimit << " " << st.scanMode
         << " shown group '" << st.shownGroup << "' wraps " << st.wrapCount << "; file:";
    for (const auto& r : records) text << " " << r.frequency << "'" << r.group << "'";
    return text.str();
}

// Equal, or both not a number.
inline bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The fields a memory search writes.
inline ::testing::AssertionResult SameSearchState(const core::WorkingState& a, const core::WorkingState& b) {
    auto differs = [](const char* field) { return ::testing::AssertionFailure() << field << " differs"; };
    if (!SameFloat(a.frequency, b.frequency))
        return differs("frequency") << ": " << a.frequency << " / " << b.frequency;
    if (!SameFloat(a.seekFrequency, b.seekFrequency)) return differs("seekFrequency");
    if (!SameFloat(a.wrapCount, b.wrapCount)) return differs("wrapCount");
    if (a.mode != b.mode) return differs("mode") << ": " << a.mode << " / " << b.mode;
    if (a.seekGroup != b.seekGroup) return differs("seekGroup");
    if (a.currentName != b.currentName) return differs("currentName");
    if (a.currentGroup != b.currentGroup) return differs("currentGroup");
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
