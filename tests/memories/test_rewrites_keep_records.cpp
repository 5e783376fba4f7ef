// Every change to the memory file touches the records of the current
// frequency and no other: over random files (out of order, repeated
// frequencies, frequencies that are not numbers, end markers anywhere), a
// store of each kind, a skip toggle and a delete keep every other record, in
// its order, and put what they write where the rules put it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "memories/DeleteMemory.h"
#include "memories/MemoryFile.h"
#include "memories/Naming.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/RandomMemories.h"

namespace memories {

namespace {

// A random file as the file form keeps it (an infinity is written as the
// largest float, not a number as 0).
std::vector<MemoryRecord> AsWritten(const std::vector<MemoryRecord>& records) {
    return ParseMemoryFile(FormatMemoryFile(records));
}

std::vector<MemoryRecord> Others(const std::vector<MemoryRecord>& records, float f) {
    std::vector<MemoryRecord> out;
    for (const auto& r : records)
        if (!(r.frequency == f)) out.push_back(r);
    return out;
}

std::size_t CountAt(const std::vector<MemoryRecord>& records, float f) {
    std::size_t n = 0;
    for (const auto& r : records) n += r.frequency == f;
    return n;
}

// The records of other frequencies as the file holds them, for a readable
// difference.
std::string OthersText(const std::vector<MemoryRecord>& records, float f) {
    return FormatMemoryFile(Others(records, f));
}

// The first record above `f`, or the end.
std::size_t FirstAbove(const std::vector<MemoryRecord>& records, float f) {
    for (std::size_t i = 0; i < records.size(); ++i)
        if (f < records[i].frequency) return i;
    return records.size();
}

// Whether a record is written for `f` in front of the first record above
// it: when no record of `f` comes before that one (in a file out of order
// the records of `f` further down are then changed as well).
bool Inserts(const std::vector<MemoryRecord>& records, float f) {
    std::size_t firstAt = records.size();
    for (std::size_t i = 0; i < records.size() && firstAt == records.size(); ++i)
        if (records[i].frequency == f) firstAt = i;
    return firstAt == records.size() || FirstAbove(records, f) < firstAt;
}

class RewritesKeepRecords : public testing_support::HeadlessTest {
protected:
    std::vector<MemoryRecord> Written() { return ParseMemoryFile(dir.Read("mok.mem")); }
};

TEST_F(RewritesKeepRecords, OnlyTheCurrentFrequencyChanges) {
    testing_support::RandomMemories random(20);
    struct Change {
        const char* what;
        std::function<void(core::Context&)> run;
        // Whether it writes a record for the frequency where the file has none.
        bool inserts;
    };
    const Change changes[] = {
        {"store a name", [](core::Context& c) { StoreMemory(c, core::StoreKind::Name); }, true},
        {"store a group", [](core::Context& c) { StoreMemory(c, core::StoreKind::Group); }, true},
        {"store a find", [](core::Context& c) { StoreMemory(c, core::StoreKind::Find); }, true},
        {"delete",
         [this](core::Context& c) {
             hl().TypeText("y\r");
             DeleteMemory(c);
         },
         false},
    };
    for (int round = 0; round < 120; ++round) {
        const std::vector<MemoryRecord> before = AsWritten(random.File());
        float f = random.Frequency();
        if (!std::isfinite(f)) f = 1010;  // the current frequency is a number
        for (const Change& change : changes) {
            dir.Write("mok.mem", FormatMemoryFile(before));
            st.frequency = f;
            st.mode = "USB";
            st.currentName = " NEW";
            st.currentGroup = "NEWGROUP";
            st.shownName = " SHOWN";
            st.shownGroup = "SHOWN";
            change.run(ctx);
            const auto after = Written();
            const std::string where = std::string(change.what) + " at " + std::to_string(f) + " in " +
                                      testing_support::Describe(before, st);
            ASSERT_EQ(OthersText(after, f), OthersText(before, f)) << where;
            const bool inserted = change.inserts && Inserts(before, f);
            ASSERT_EQ(CountAt(after, f), (change.inserts ? CountAt(before, f) : 0) + (inserted ? 1 : 0))
                << where;
            if (inserted) {
                ASSERT_EQ(after[FirstAbove(before, f)].frequency, f) << where;
                ASSERT_EQ(after[FirstAbove(before, f)].mode, "USB") << where;
            }
        }
    }
}

// The skip toggle: a record of the frequency changes its mark ("*SKIP" goes
// again); without one a "*SKIP" memory is put in its place; nothing else moves.
TEST_F(RewritesKeepRecords, SkipToggleChangesOnlyTheCurrentFrequency) {
    testing_support::RandomMemories random(21);
    for (int round = 0; round < 120; ++round) {
        const std::vector<MemoryRecord> before = AsWritten(random.File());
        float f = random.Frequency();
        if (!std::isfinite(f)) f = 1010;
        dir.Write("mok.mem", FormatMemoryFile(before));
        st.frequency = f;
        st.mode = "USB";
        ToggleSkipMark(ctx);
        const auto after = Written();
        const std::string where = "at " + std::to_string(f) + " in " + testing_support::Describe(before, st);
        ASSERT_EQ(OthersText(after, f), OthersText(before, f)) << where;
        std::size_t skipOnly = 0;
        for (const auto& r : before) skipOnly += r.frequency == f && r.name == "*SKIP";
        const bool inserted = Inserts(before, f);
        ASSERT_EQ(CountAt(after, f), CountAt(before, f) - skipOnly + (inserted ? 1 : 0)) << where;
        if (inserted) {
            ASSERT_EQ(after[FirstAbove(before, f)].name, "*SKIP") << where;
        }
    }
}

}  // namespace
}  // namespace memories
