/*
 * Checks how an imported list is merged into the records of a memory file: where new records go,
 * which count as already there and which are refused. Small examples state the rules. Random files
 * then compare Merge with StoreOneByOne, a plain model that handles one memory after another, and
 * with the program's own StoreMemory working on a real file. The model also covers NaN frequencies
 * and end markers, which the comparison with StoreMemory leaves out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "exchange/Merge.h"
#include "support_fixture/Fixture.h"

namespace {

using exchange::Incoming;
using exchange::Merge;
using memories::MemoryRecord;

// One store after another, as the store itself walks the records: in front
// of the first record not below, written over records of equal frequency;
// and a memory the store would put behind the closing end markers goes in
// front of them.
struct Stored {
    std::vector<MemoryRecord> records;
    // Each incoming memory adds to exactly one of these, so their sum is the length of the
    // incoming list.
    int imported = 0, alreadyThere = 0, refused = 0;
};

// Works on its own copy of the list, and each memory meets the results of those before it. Without
// replace, the second of two equal incoming frequencies is therefore already there.
Stored StoreOneByOne(std::vector<MemoryRecord> list, const std::vector<Incoming>& incoming, bool replace) {
    Stored s;
    for (const auto& in : incoming) {
        const MemoryRecord& now = in.record;
        const float f = now.frequency;
        // NaN equals nothing, so a record with a NaN frequency never counts as held.
        const bool held =
            std::any_of(list.begin(), list.end(), [f](const auto& r) { return r.frequency == f; });
        // Comes before the test for end markers: without replace, a frequency held by an END
        // record counts as already there, and only with replace is it refused.
        if (!replace && held) {
            ++s.alreadyThere;
            continue;
        }
        // Overwriting such a record would remove an end of the list, so one END record among the
        // matches refuses the whole memory.
        if (std::any_of(list.begin(), list.end(),
                        [f](const auto& r) { return r.frequency == f && memories::IsEndMarker(r.group); })) {
            ++s.refused;
            continue;
        }
        // Ends up as the index of the first marker in the closing run: with four records of which
        // the last is END it is 3. An END record in the middle does not count, and without a
        // closing marker it is the list's size.
        std::size_t closing = list.size();
        while (closing > 0 && memories::IsEndMarker(list[closing - 1].group)) --closing;
        bool written = false;
        std::optional<std::size_t> insertAt;
        // The walk goes on after a place is found. With replace on the unsorted file 1500000,
        // 1400000, a store of 1400000 notes place 0 and still overwrites the second record, so the
        // memory is then there twice. Merge has to match this as well.
        for (std::size_t i = 0; i < list.size(); ++i) {
            MemoryRecord& r = list[i];
            // A lower record is passed over. A NaN record fails all three comparisons and is
            // passed over too.
            if (f > r.frequency) {
            } else if (r.frequency == f) {
                written = true;
                r = now;
            } else if (f < r.frequency && !written) {
                insertAt = i;
                written = true;
            }
        }
        if (!written) insertAt = list.size();
        // Inserting waits until the loop is done, as it shifts the indices and can invalidate
        // references into the list. The cap at closing moves a memory that would land behind the
        // end markers to just before them.
        if (insertAt) list.insert(list.begin() + static_cast<long>(std::min(*insertAt, closing)), now);
        ++s.imported;
    }
    s.records = std::move(list);
    return s;
}

// Group NEW and mode AM-W appear in no record of the test files that use it, so a merged record
// shows at once whether it came from the import. The frequency is in units of 100 Hz.
Incoming In(float f, const std::string& name, int line = 1) {
    return {line, {f, "NEW", "AM-W", name}, false};
}

// 1450000 goes in front of 1500000, then 1300000 in front of that. 9500000 is above every record
// and would go last, but is put before END. 1550000 skips 1500000 and 1400000 and goes in front of
// 1600000. 1400000 is already held.
TEST(Merge, PlacesEachImportAsAStoreWouldAndKeepsTheEndMarkerLast) {
    // Unsorted hand edits keep their order; new records go in front of the
    // first record above them.
    const std::vector<MemoryRecord> file = {{1500000, "", "FM-N", " b"},
                                            {1400000, "", "FM-N", " a"},
                                            {1600000, "", "FM-N", " c"},
                                            {9000000, "END", "FM-N", ""}};
    auto m = Merge(file,
                   {In(1450000, " x"), In(1300000, " y"), In(9500000, " above end"), In(1400000, " dup"),
                    In(1550000, " z")},
                   false);
    const std::vector<MemoryRecord> expected = {{1300000, "NEW", "AM-W", " y"},
                                                {1450000, "NEW", "AM-W", " x"},
                                                {1500000, "", "FM-N", " b"},
                                                {1400000, "", "FM-N", " a"},
                                                {1550000, "NEW", "AM-W", " z"},
                                                {1600000, "", "FM-N", " c"},
                                                {9500000, "NEW", "AM-W", " above end"},
                                                {9000000, "END", "FM-N", ""}};
    EXPECT_EQ(m.records, expected);
    EXPECT_EQ(m.imported, 4);
    EXPECT_EQ(m.alreadyThere, 1);
}

// Without replace both memories count as already there, the one on the marker's frequency
// included. With replace, 1455000 overwrites two records but counts as one import, since the
// counts go by incoming memories. The one on the marker's frequency is refused and END stays.
TEST(Merge, ReplaceWritesOverEveryRecordOfTheFrequencyButNeverAnEndMarker) {
    const std::vector<MemoryRecord> file = {{1455000, "A", "FM-N", " one"},
                                            {1460000, "B", "FM-N", " two"},
                                            {1455000, "C", "FM-N", " three"},
                                            {9000000, "END", "FM-N", ""}};
    // The distinct line numbers let the test see which memory was refused.
    const std::vector<Incoming> incoming = {In(1455000, " new", 2), In(9000000, " over end", 3)};
    auto kept = Merge(file, incoming, false);
    EXPECT_EQ(kept.records, file);
    EXPECT_EQ(kept.alreadyThere, 2);
    EXPECT_EQ(kept.imported, 0);

    auto m = Merge(file, incoming, true);
    EXPECT_EQ(m.records[0], (MemoryRecord{1455000, "NEW", "AM-W", " new"}));
    EXPECT_EQ(m.records[1], file[1]);
    EXPECT_EQ(m.records[2], (MemoryRecord{1455000, "NEW", "AM-W", " new"}));
    EXPECT_EQ(m.records[3], file[3]);
    EXPECT_EQ(m.imported, 1);
    ASSERT_EQ(m.refusals.size(), 1u);
    EXPECT_EQ(m.refusals[0].line, 3);
}

TEST(Merge, FrequenciesAreEqualAsFloats) {
    // 118.008333 and 118.008340 MHz are both the float 1180083.375.
    auto m = Merge({{1180083.375f, "", "AM-W", " a"}}, {In(1180083.33f, " b"), In(1180083.40f, " c")}, false);
    EXPECT_EQ(m.records.size(), 1u);
    EXPECT_EQ(m.alreadyThere, 2);
}

// The seed is constant, so a failing round can be repeated. Few distinct frequencies are used, to
// make equal ones frequent.
TEST(Merge, AgreesWithOneStoreAfterAnotherOnRandomFiles) {
    std::mt19937 rng(16);
    // Gives 0 to n - 1; n must be above 0. The remainder is taken directly because the standard
    // sets the numbers of mt19937 but not those of its distributions, which can differ between
    // libraries.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        std::vector<MemoryRecord> file;
        const int n = pick(12);
        for (int i = 0; i < n; ++i) {
            // File frequencies run from 100 to 290 in tens; incoming ones run from 95 to 340 in
            // fives. Some of these match a record, some fall between two, and some lie below or
            // above the whole file.
            float f = static_cast<float>(100 + 10 * pick(20));
            if (pick(15) == 0) f = std::numeric_limits<float>::quiet_NaN();
            // About one record in eight is an END that can stand anywhere, and the numbered name
            // tells which record ended up where.
            file.push_back({f, pick(8) == 0 ? "END" : "", "FM-N", " e" + std::to_string(i)});
        }
        // Half the files get one more record, in half of those cases an end marker, so files with
        // and without a closing marker both occur.
        if (pick(2))
            file.push_back({static_cast<float>(100 + 10 * pick(25)), pick(2) ? "END" : "FINE", "", ""});
        std::vector<Incoming> incoming;
        const int m = pick(10);
        for (int i = 0; i < m; ++i)
            incoming.push_back(In(static_cast<float>(95 + 5 * pick(50)), " i" + std::to_string(i), i));
        for (bool replace : {false, true}) {
            auto merged = Merge(file, incoming, replace);
            auto stored = StoreOneByOne(file, incoming, replace);
            ASSERT_EQ(merged.records.size(), stored.records.size()) << round;
            for (std::size_t i = 0; i < stored.records.size(); ++i) {
                const auto& a = merged.records[i];
                const auto& b = stored.records[i];
                // Compared field by field because NaN is unequal to itself: comparing the records
                // directly would fail on a NaN that was kept correctly.
                const bool sameFrequency =
                    a.frequency == b.frequency || (std::isnan(a.frequency) && std::isnan(b.frequency));
                ASSERT_TRUE(sameFrequency && a.group == b.group && a.mode == b.mode && a.name == b.name)
                    << "round " << round << " replace " << replace << " record " << i;
            }
            EXPECT_EQ(merged.imported, stored.imported);
            EXPECT_EQ(merged.alreadyThere, stored.alreadyThere);
            EXPECT_EQ(static_cast<int>(merged.refusals.size()), stored.refused);
        }
    }
}

class MergeAgainstTheStore : public testing_support::HeadlessTest {};

// The program's own store, one memory after another, on files it can hold
// (no closing end marker, whose rule differs on purpose).
TEST_F(MergeAgainstTheStore, GivesTheFileTheStoresGive) {
    std::mt19937 rng(5);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 20; ++round) {
        std::vector<MemoryRecord> file;
        for (int i = 0, n = 1 + pick(10); i < n; ++i)
            file.push_back({static_cast<float>(100 + 10 * pick(20)), "", "FM-N", " e" + std::to_string(i)});
        std::vector<Incoming> incoming;
        for (int i = 0, m = pick(8); i < m; ++i)
            incoming.push_back(In(static_cast<float>(95 + 5 * pick(50)), " i" + std::to_string(i), i));
        // Written anew in each round; the stores below then change this file one after another.
        dir.Write("mok.mem", memories::FormatMemoryFile(file));
        for (const auto& in : incoming) {
            // StoreMemory takes the memory from the program's state and not as an argument, so all
            // four fields must be set before each call.
            st.frequency = in.record.frequency;
            st.mode = in.record.mode;
            st.currentGroup = in.record.group;
            st.currentName = in.record.name;
            memories::StoreMemory(ctx, core::StoreKind::Find);
        }
        // Merge is asked to replace because the store overwrites records of equal frequency. Its
        // input is the list from before the stores, as the file on disk already holds their
        // results.
        EXPECT_EQ(Merge(file, incoming, true).records, memories::ParseMemoryFile(dir.Read("mok.mem")))
            << "round " << round;
    }
}

}  // namespace
