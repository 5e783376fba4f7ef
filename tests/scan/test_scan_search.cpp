// The memory-file search of a file or group scan against the search it
// replaced, which read the records from the top one by one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "memories/MemoryFile.h"
#include "scan/ScanEngine.h"
#include "support_fixture/RandomMemories.h"

namespace {

using memories::MemoryRecord;

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The search as the records are read from the top, one by one.
bool ReadingFromTheTop(core::WorkingState& st, const std::vector<MemoryRecord>& records) {
    std::size_t next = 0;
    for (;;) {
        if (st.wrapCount >= 2) return false;
        bool endOfRange = next >= records.size();
        if (!endOfRange) {
            const auto& record = records[next++];
            st.seekFrequency = record.frequency;
            st.seekGroup = record.group;
            st.mode = record.mode;
            st.currentName = record.name;
            endOfRange = st.seekFrequency > st.highLimit || memories::IsEndMarker(st.seekGroup);
        }
        if (endOfRange) {
            next = 0;
            st.wrapCount += 1;
            st.frequency = st.lowLimit;
            continue;
        }
        if (st.seekFrequency < st.lowLimit || !(st.seekFrequency > st.frequency)) continue;
        if (st.scanMode == core::ScanMode::Group && Trimmed(st.seekGroup) != Trimmed(st.shownGroup)) continue;
        st.currentGroup = st.seekGroup;
        st.frequency = st.seekFrequency;
        return true;
    }
}

TEST(ScanSearch, FindsWhatReadingFromTheTopFinds) {
    testing_support::RandomMemories random(13);
    int found = 0;
    int gaveUp = 0;
    for (int file = 0; file < 3000; ++file) {
        const auto records = random.File();
        const memories::MemoryList list(records);
        // Several searches over one list: the indexes are built once.
        for (int search = 0; search < 8; ++search) {
            const core::WorkingState start = random.State();
            core::WorkingState expected = start;
            core::WorkingState got = start;
            const bool expectedFound = ReadingFromTheTop(expected, records);
            ASSERT_EQ(scan::SearchMemoryFile(got, list), expectedFound)
                << testing_support::Describe(records, start);
            ASSERT_TRUE(testing_support::SameSearchState(got, expected))
                << testing_support::Describe(records, start);
            (expectedFound ? found : gaveUp) += 1;
        }
    }
    // Both endings are well represented.
    EXPECT_GT(found, 3000);
    EXPECT_GT(gaveUp, 3000);
}

}  // namespace
