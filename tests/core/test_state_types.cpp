/*
 * Checks the small value types of the state: a scan mode that keeps the word it was read from, and
 * switches stored as numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/StateTypes.h"

namespace {

using core::ScanMode;
using core::ScanModeWord;

// An unknown word becomes Other but is kept unchanged, so saving does not alter it.
TEST(ScanModeWord, OnlyTheThreeExactWordsNameAMode) {
    const struct {
        const char* word;
        ScanMode mode;
    } cases[] = {
        {"frequency", ScanMode::Frequency},
        {"file", ScanMode::File},
        {"group", ScanMode::Group},
        // Compared exactly: case and blanks count.
        {"File", ScanMode::Other},
        {"GROUP", ScanMode::Other},
        {" file", ScanMode::Other},
        {"group ", ScanMode::Other},
        {"freq", ScanMode::Other},
        {"", ScanMode::Other},
        {"sweep", ScanMode::Other},
    };
    for (const auto& c : cases) {
        const ScanModeWord mode = ScanModeWord::FromWord(c.word);
        EXPECT_EQ(mode.Mode(), c.mode) << '"' << c.word << '"';
        // What is shown and saved is the word as it came.
        EXPECT_EQ(mode.Word(), c.word);
    }
}

TEST(ScanModeWord, AModeSetByTheProgramHasItsWord) {
    EXPECT_EQ(ScanModeWord().Word(), "frequency");
    ScanModeWord mode = ScanModeWord::FromWord("sweep");
    // Assigning a mode must replace the old word too, or sweep would still be shown.
    mode = ScanMode::Group;
    EXPECT_EQ(mode, ScanMode::Group);
    EXPECT_EQ(mode.Word(), "group");
    EXPECT_EQ(mode, ScanModeWord::FromWord("group"));
    // Both words give Other, yet they differ: equality looks at the word as well.
    EXPECT_FALSE(ScanModeWord::FromWord("a") == ScanModeWord::FromWord("b"));
}

// Negating all bits turns x into -x - 1, so 5 becomes -6, which is still not 0.
TEST(Switch, SwitchingOverNegatesAllBits) {
    const struct {
        core::Switch before, after;
    } cases[] = {{core::kOn, core::kOff}, {core::kOff, core::kOn}, {5, -6}, {1, -2}};
    for (const auto& c : cases) {
        EXPECT_EQ(core::Switched(c.before), c.after) << c.before;
        EXPECT_EQ(core::Switched(core::Switched(c.before)), c.before) << c.before;
    }
}

}  // namespace
