// A store killed at any moment leaves the old file or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "memories/MemoryFile.h"
#include "support_fixture/Fixture.h"

namespace memories {
namespace {

class CrashTest : public testing_support::HeadlessTest {};

// Frequency and name both carry i (Numbered(2) is 1002 and " R2"), so the records ascend and a
// lost or swapped one shows up.
MemoryRecord Numbered(int i) { return {static_cast<float>(1000 + i), "G", "FM-N", " R" + std::to_string(i)}; }

std::vector<MemoryRecord> Prefix(int k) {
    std::vector<MemoryRecord> records;
    for (int i = 1; i <= k; ++i) records.push_back(Numbered(i));
    return records;
}

// How many numbered records the file holds as a complete, exact prefix; -1
// when it holds anything else.
int PrefixLength(const std::string& data) {
    // The parser keeps a last record that was cut short, so the count alone proves nothing.
    // Formatting k fresh records and comparing the bytes does.
    auto records = ParseMemoryFile(data);
    int k = static_cast<int>(records.size());
    if (FormatMemoryFile(Prefix(k)) != data) return -1;
    return k;
}

TEST_F(CrashTest, KilledStoresLeaveOldOrNewContent) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> waitMs(5, 60);

    dir.Write("mok.mem", FormatMemoryFile(Prefix(1)));
    int k = 1;
    for (int round = 0; round < 10; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the rest of the test.
            // StoreMemory empties the group and the name, so they are set again for each store.
            for (int i = k + 1;; ++i) {
                const MemoryRecord r = Numbered(i);
                st.frequency = r.frequency;
                st.mode = r.mode;
                st.currentGroup = r.group;
                st.currentName = r.name;
                StoreMemory(ctx, core::StoreKind::Find);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped, it can no longer be writing when the file is read.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        ASSERT_TRUE(dir.Exists("mok.mem"));
        const int now = PrefixLength(dir.Read("mok.mem"));
        // k starts at 1, so the -1 of a torn file fails here too. A smaller count means that
        // records seen in an earlier round were lost.
        ASSERT_GE(now, k) << "round " << round;
        k = now;
    }
    RecordProperty("stores", k);
    EXPECT_GT(k, 1);  // the stores did run
}

}  // namespace
}  // namespace memories
