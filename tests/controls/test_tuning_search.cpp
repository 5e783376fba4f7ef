// The memory searches of Up and Down against the searches they replaced,
// which read the records from the top one by one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/TuningKeys.h"
#include "memories/MemoryFile.h"
#include "support_fixture/RandomMemories.h"

namespace {

using memories::MemoryRecord;

// Strips blanks only, no tabs. Text that is empty or all blanks gives an empty view; otherwise the
// view points into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool SameGroup(const std::string& a, const std::string& b) { return Trimmed(a) == Trimmed(b); }

// Moves on by one record and copies it into the seek fields, the mode and the name. An end marker
// returns false too, but only after its fields have been copied; running out of records leaves the
// state as it was.
bool ReadNext(core::WorkingState& st, const std::vector<MemoryRecord>& records, std::size_t& next) {
    if (next >= records.size()) return false;
    const auto& record = records[next++];
    st.seekFrequency = record.frequency;
    st.seekGroup = record.group;
    st.mode = record.mode;
    st.currentName = record.name;
    return !memories::IsEndMarker(record.group);
}

// Up as the records are read from the top, one by one; false: gave up.
bool UpFromTheTop(core::WorkingState& st, const std::vector<MemoryRecord>& records) {
    const bool group = st.scanMode == core::ScanMode::Group;
    std::size_t next = 0;
    st.wrapCount = 0;
    for (;;) {
        // Two restarts are the limit: the rest of the file is read from the present frequency,
        // then the whole file once from the bottom, and the next restart ends it.
        if (st.wrapCount == 2) return false;
        // A record above the upper limit ends the pass instead of being skipped, so nothing after
        // it is looked at.
        if (!ReadNext(st, records, next) || st.seekFrequency > st.highLimit) {
            next = 0;
            ++st.wrapCount;
            // One below the limit, so that a record exactly at the lower limit passes the strict
            // comparison below.
            st.frequency = st.lowLimit - 1;
            continue;
        }
        if (st.seekFrequency < st.lowLimit || st.seekFrequency <= st.frequency) continue;
        if (group && !SameGroup(st.seekGroup, st.shownGroup)) continue;
        st.currentGroup = st.seekGroup;
        st.frequency = st.seekFrequency;
        return true;
    }
}

// Down as the records are read from the top, one by one; false: gave up.
bool DownFromTheTop(core::WorkingState& st, const std::vector<MemoryRecord>& records) {
    const bool group = st.scanMode == core::ScanMode::Group;
    std::size_t next = 0;
    std::optional<float> downCandidate;
    st.wrapCount = 0;
    for (;;) {
        if (st.wrapCount == 2) return false;
        // Reading goes on while records lie below the present frequency. The first one at or above
        // it, or the end, closes the pass.
        if (ReadNext(st, records, next) && st.seekFrequency < st.frequency) {
            // A later match replaces an earlier one, so the last match before the stop wins. With
            // 1450000 and 1451250 read on the way down from 1455000, that is 1451250.
            if (!group || SameGroup(st.seekGroup, st.shownGroup)) downCandidate = st.seekFrequency;
            continue;
        }
        // The lower limit is tested only here, on the final candidate, and not while reading.
        if (downCandidate && *downCandidate >= st.lowLimit) {
            st.frequency = *downCandidate;
            return true;
        }
        next = 0;
        ++st.wrapCount;
        st.frequency = st.highLimit;
        downCandidate.reset();
    }
}

TEST(TuningSearch, UpAndDownFindWhatReadingFromTheTopFinds) {
    // The fixed seed makes a failure repeatable.
    testing_support::RandomMemories random(42);
    int found[2] = {0, 0};
    int gaveUp[2] = {0, 0};
    for (int file = 0; file < 3000; ++file) {
        const auto records = random.File();
        // One list serves all sixteen searches on this file, so a search that altered it would
        // show up in a later one.
        const memories::MemoryList list(records);
        for (int search = 0; search < 8; ++search) {
            const core::WorkingState start = random.State();
            for (const bool up : {true, false}) {
                // Both searches start from copies of one state, because each writes its results
                // into the state it is given.
                core::WorkingState expected = start;
                core::WorkingState got = start;
                const bool expectedFound =
                    up ? UpFromTheTop(expected, records) : DownFromTheTop(expected, records);
                const bool gotFound =
                    up ? controls::SearchUpMemories(got, list) : controls::SearchDownMemories(got, list);
                ASSERT_EQ(gotFound, expectedFound)
                    << (up ? "Up " : "Down ") << testing_support::Describe(records, start);
                ASSERT_TRUE(testing_support::SameSearchState(got, expected))
                    << (up ? "Up " : "Down ") << testing_support::Describe(records, start);
                (expectedFound ? found : gaveUp)[up ? 0 : 1] += 1;
            }
        }
    }
    // Each direction runs 24000 searches. Both outcomes must be well represented, or the agreement
    // above would prove little about one of them.
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(found[i], 3000);
        EXPECT_GT(gaveUp[i], 3000);
    }
}

}  // namespace
