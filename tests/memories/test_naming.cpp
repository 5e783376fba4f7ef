#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memories/Browser.h"
#include "memories/DeleteMemory.h"
#include "memories/Naming.h"
#include "platform/KeyCodes.h"
#include "support_fixture/Fixture.h"

namespace memories {
namespace {

std::string Rec(const std::string& freq, const std::string& group, const std::string& mode,
                const std::string& name) {
    return freq + ",\"" + group + "\",\"" + mode + "\",\"" + name + "\"\r\n";
}

class NamingTest : public testing_support::HeadlessTest {
protected:
    void File(const std::string& contents) { dir.Write("mok.mem", contents); }
    std::string File() { return dir.Read("mok.mem"); }
    core::ScanEntry Typed(core::ScanEntry (*handler)(core::Context&), const std::string& text) {
        hl().TypeText(text);
        hl().PushKey(keys::kEnter);
        return handler(ctx);
    }
};

const std::string kAround =
    Rec("1440000", "LOW", "AM-N", " Below") + Rec("1460000", "HIGH", "AM-N", " Above");

TEST_F(NamingTest, NameStoresBlankMarkAndCutText) {
    struct Case {
        std::string typed, stored;
    } cases[] = {
        {"Tower", " Tower"},
        {"abcdefghijklmnopqrstuvwxy", " abcdefghijklmnopqrst"},  // 25 typed, 20 kept
        {"ab\"cd", " abcd"},                                     // the format cannot hold a quote
        {"*star", " *star"},                                     // stays unmarked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        File(Rec("1455000", "MARINE", "AM-N", " Old") + Rec("1460000", "HIGH", "AM-N", " Above"));
        EXPECT_EQ(Typed(EnterName, c.typed), core::ScanEntry::Step);
        // Group kept, mode the current one.
        EXPECT_EQ(File(),
                  Rec("1455000", "MARINE", "FM-N", c.stored) + Rec("1460000", "HIGH", "AM-N", " Above"));
        EXPECT_EQ(st.currentName, "");
        EXPECT_EQ(st.currentGroup, "");
    }
}

TEST_F(NamingTest, GroupStoresUpperCaseLettersCutTo15) {
    struct Case {
        std::string typed, stored;
    } cases[] = {
        {"marine 2 x", "MARINE 2 X"},
        {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNO"},
        {"\x84z-1", "\x84Z-1"},  // only a to z change
        {"a\"b", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        File(Rec("1455000", "OLD", "AM-N", " Tower"));
        EXPECT_EQ(Typed(EnterGroup, c.typed), core::ScanEntry::Step);
        EXPECT_EQ(File(), Rec("1455000", c.stored, "FM-N", " Tower"));
    }
}

TEST_F(NamingTest, EmptyEntryStoresNothingAndAdvances) {
    for (auto handler : {EnterName, EnterGroup}) {
        for (const std::string typed : {"", "\"\""}) {
            File(kAround);
            st.currentName = " Kept?";
            st.currentGroup = "KEPT?";
            EXPECT_EQ(Typed(handler, typed), core::ScanEntry::Advance);
            EXPECT_EQ(File(), kAround);
            // The entry replaces its own field even when empty.
            EXPECT_EQ(handler == EnterName ? st.currentName : st.currentGroup, "");
        }
    }
    // The entry tone comes for an empty entry too.
    int entryTones = 0;
    for (const auto& t : hl().Tones()) entryTones += t.hz == 1300;
    EXPECT_EQ(entryTones, 4);
}

TEST_F(NamingTest, EscLeavesAsIfTheKeyHadNotBeenPressed) {
    for (auto handler : {EnterName, EnterGroup}) {
        File(kAround);
        st.currentName = " Chosen";
        st.currentGroup = "CARRIED";
        hl().TypeText("Tower");
        hl().PushKey(keys::kEsc);
        hl().PushKey(keys::kEnter);  // for the next pass, not for the entry
        // The pass goes on from the start of the scan step, as after any
        // handler that changed nothing; an empty entry's advance is not taken.
        EXPECT_EQ(handler(ctx), core::ScanEntry::Step);
        EXPECT_EQ(ctx.io.keyboard.Poll(), keys::kEnter);
        EXPECT_EQ(File(), kAround);
        // Still there for a later NAME or GROUP at a frequency without a memory.
        EXPECT_EQ(st.currentName, " Chosen");
        EXPECT_EQ(st.currentGroup, "CARRIED");
    }
    EXPECT_TRUE(hl().Tones().empty());
}

TEST_F(NamingTest, NewMemoryTakesWhatTheOtherFieldHolds) {
    File(kAround);
    // What a list choice or an earlier entry left in currentGroup goes with a new name.
    st.currentGroup = "CARRIED";
    Typed(EnterName, "New");
    EXPECT_EQ(File(), Rec("1440000", "LOW", "AM-N", " Below") + Rec("1455000", "CARRIED", "FM-N", " New") +
                          Rec("1460000", "HIGH", "AM-N", " Above"));

    // Right after a store both are empty: a new group gets an empty name.
    st.frequency = 1450000;
    Typed(EnterGroup, "g");
    EXPECT_EQ(File(), Rec("1440000", "LOW", "AM-N", " Below") + Rec("1450000", "G", "FM-N", "") +
                          Rec("1455000", "CARRIED", "FM-N", " New") +
                          Rec("1460000", "HIGH", "AM-N", " Above"));

    // And a new name an empty group.
    File(kAround);
    st.frequency = 1450000;
    Typed(EnterName, "Solo");
    EXPECT_EQ(File(), Rec("1440000", "LOW", "AM-N", " Below") + Rec("1450000", "", "FM-N", " Solo") +
                          Rec("1460000", "HIGH", "AM-N", " Above"));
}

TEST_F(NamingTest, GroupAfterListChoiceOrDeleteUsesThatName) {
    File(Rec("1440000", "LOW", "AM-N", " Chosen") + Rec("1460000", "HIGH", "AM-N", " Last"));
    hl().PushKey("a");
    BrowseMemories(ctx);
    ASSERT_EQ(st.currentName, " Chosen");
    st.frequency = 1450000;  // as typed with F1: a frequency without a memory
    Typed(EnterGroup, "new");
    EXPECT_EQ(File(), Rec("1440000", "LOW", "AM-N", " Chosen") + Rec("1450000", "NEW", "AM-N", " Chosen") +
                          Rec("1460000", "HIGH", "AM-N", " Last"));

    // A deletion leaves the name of the file's last record behind.
    st.shownName = " Chosen";
    st.shownGroup = "NEW";
    hl().TypeText("y\r");
    DeleteMemory(ctx);
    ASSERT_EQ(st.currentName, " Last");
    st.frequency = 1445000;
    st.mode = "USB";
    Typed(EnterGroup, "after");
    EXPECT_EQ(File(), Rec("1440000", "LOW", "AM-N", " Chosen") + Rec("1445000", "AFTER", "USB", " Last") +
                          Rec("1460000", "HIGH", "AM-N", " Last"));
}

TEST_F(NamingTest, SkipCycles) {
    struct Case {
        const char* what;
        std::string atFrequency;  // the record of 1455000, or none
        std::string once, twice;
    } cases[] = {
        {"no memory", "", Rec("1455000", "", "FM-N", "*SKIP"), ""},
        {"named", Rec("1455000", "G", "AM-N", " X"), Rec("1455000", "G", "FM-N", "*X"),
         Rec("1455000", "G", "FM-N", " X")},
        {"empty name", Rec("1455000", "G", "AM-N", ""), Rec("1455000", "G", "FM-N", "*SKIP"), ""},
        {"named SKIP", Rec("1455000", "", "AM-N", " SKIP"), Rec("1455000", "", "FM-N", "*SKIP"), ""},
        // Hand-made without the mark: the whole text is the name.
        {"hand-made", Rec("1455000", "G", "FM-N", "ABC"), Rec("1455000", "G", "FM-N", "*ABC"),
         Rec("1455000", "G", "FM-N", " ABC")},
        {"marked only", Rec("1455000", "", "FM-N", "*"), Rec("1455000", "", "FM-N", " "),
         Rec("1455000", "", "FM-N", "*")},
    };
    const std::string below = Rec("1440000", "LOW", "AM-N", " Below");
    const std::string above = Rec("1460000", "HIGH", "AM-N", " Above");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        File(below + c.atFrequency + above);
        EXPECT_EQ(ToggleSkipMark(ctx), core::ScanEntry::Step);
        EXPECT_EQ(File(), below + c.once + above);
        ToggleSkipMark(ctx);
        EXPECT_EQ(File(), below + c.twice + above);
        EXPECT_EQ(st.currentGroup, "");
        EXPECT_EQ(st.currentName, "");
    }
}

TEST_F(NamingTest, SkipOnEmptyOrLowerFileAppends) {
    for (const std::string& start : {std::string(), Rec("1440000", "LOW", "AM-N", " Below")}) {
        File(start);
        ToggleSkipMark(ctx);
        EXPECT_EQ(File(), start + Rec("1455000", "", "FM-N", "*SKIP"));
        ToggleSkipMark(ctx);
        EXPECT_EQ(File(), start);
    }
}

}  // namespace
}  // namespace memories
