/*
 * Drives DeleteMemory with typed answers against a small memory file and checks what is left of
 * it, along with the tones, the message line and the scan mode. The answer is queued before the
 * call, because DeleteMemory asks and reads it within that one call. Apart from the end marker
 * test, the cases count on the fixture starting at 1455000, the frequency whose records are to go.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScreenProbe.h"
#include "memories/DeleteMemory.h"
#include "memories/Naming.h"
#include "support_fixture/Fixture.h"

namespace memories {
namespace {

std::string Rec(const std::string& freq, const std::string& group, const std::string& name) {
    return freq + ",\"" + group + "\",\"FM-N\",\"" + name + "\"\r\n";
}

class DeleteTest : public testing_support::HeadlessTest {
protected:
    // With a name or group on show, DeleteMemory gets past its NOTHING SAVED exit and asks the
    // question.
    DeleteTest() {
        st.shownName = " Tower             ";
        st.shownGroup = "AIR";
    }
    void File(const std::string& contents) { dir.Write("mok.mem", contents); }
    std::string File() { return dir.Read("mok.mem"); }
    core::ScanEntry Answer(const std::string& answer) {
        hl().TypeText(answer + "\r");
        return DeleteMemory(ctx);
    }
    int TonesOf(int hz) {
        int n = 0;
        for (const auto& t : hl().Tones()) n += t.hz == hz;
        return n;
    }
};

TEST_F(DeleteTest, NothingShownIsNothingSaved) {
    // Blanks in both fields stop the delete, even though the file does hold a record at the
    // current frequency.
    st.shownName = std::string(20, ' ');
    st.shownGroup = std::string(20, ' ');
    File(Rec("1455000", "", " Hidden"));
    EXPECT_EQ(DeleteMemory(ctx), core::ScanEntry::Step);
    EXPECT_EQ(LastMessage(), "NOTHING SAVED");
    EXPECT_EQ(TonesOf(2300), 1);
    EXPECT_EQ(TonesOf(2000), 0);  // no warning, no prompt
    EXPECT_EQ(File(), Rec("1455000", "", " Hidden"));
}

TEST_F(DeleteTest, YesRemovesEveryRecordOfTheFrequency) {
    st.scanMode = core::ScanMode::Group;
    File(Rec("1440000", "", " Low") + Rec("1455000", "AIR", " One") + Rec("1455000", "SEA", " Two") +
         Rec("9000000", "END", " Stop"));
    EXPECT_EQ(Answer("y"), core::ScanEntry::Step);
    EXPECT_EQ(File(), Rec("1440000", "", " Low") + Rec("9000000", "END", " Stop"));
    EXPECT_EQ(st.currentName, " Stop");  // the last record read
    // A completed delete turns group scanning into file scanning. A refused one leaves it alone,
    // as AnythingButLowerYKeepsTheFile checks.
    EXPECT_EQ(st.scanMode, core::ScanMode::File);
    EXPECT_EQ(TonesOf(2000), 3);
    EXPECT_EQ(TonesOf(1300), 1);
    // Prompt and answer are gone again.
    EXPECT_EQ(CellText(7, 36, 19), std::string(19, ' '));
}

TEST_F(DeleteTest, PromptAndAnswerOnTheMessageLine) {
    File(Rec("1455000", "", " One"));
    testing_support::ScreenProbe probe(hl().Io(), st, ctx.render);
    hl().TypeText("y\r");
    DeleteMemory(probe.ctx);
    ASSERT_EQ(probe.shots.size(), 2u);
    using testing_support::ScreenProbe;
    EXPECT_EQ(ScreenProbe::Text(probe.shots[0], 7, 36, 14), "Delete (y/n)? ");
    EXPECT_EQ(probe.shots[0].CellAt(7, 36).colour, 12);
    EXPECT_EQ(ScreenProbe::Text(probe.shots[1], 7, 50, 1), "y");  // echoed behind the prompt
    EXPECT_EQ(probe.shots[1].CellAt(7, 50).colour, 12);           // in the prompt's colour
    EXPECT_EQ(File(), "");
}

TEST_F(DeleteTest, EndMarkerGoesOnlyAtItsFrequency) {
    st.frequency = 9000000;
    // The marker word does not protect a record: FINE goes because its frequency matches, while
    // END at 9000000 survives a delete at 1455000 in the test above.
    File(Rec("1440000", "", " Low") + Rec("9000000", "FINE", " Stop"));
    Answer("y");
    EXPECT_EQ(File(), Rec("1440000", "", " Low"));
    EXPECT_EQ(st.currentName, " Stop");
}

TEST_F(DeleteTest, OtherScanModesStay) {
    for (const std::string mode : {"frequency", "file"}) {
        st.scanMode = core::ScanModeWord::FromWord(mode);
        File(Rec("1455000", "", " One"));
        Answer("y");
        EXPECT_EQ(st.scanMode.Word(), mode);
    }
}

TEST_F(DeleteTest, OnlyRecordLeavesAnEmptyFileThatStillWorks) {
    // Zero-length text is not treated like the 20 blanks of NothingShownIsNothingSaved: the
    // question is asked and the record goes.
    st.shownName = "";  // empty name and group are still a memory
    st.shownGroup = "";
    File(Rec("1455000", "", ""));
    Answer("y");
    EXPECT_EQ(File(), "");

    // Deleting from the empty file changes nothing and does not fail.
    Answer("y");
    EXPECT_EQ(File(), "");
    EXPECT_EQ(TonesOf(2300), 0);

    // A store and a skip toggle write into it.
    hl().TypeText("Back\r");
    // A typed name is stored with a blank in front, so "Back" becomes " Back". The skip mark
    // further down is written without one.
    EnterName(ctx);
    EXPECT_EQ(File(), Rec("1455000", "", " Back"));
    Answer("y");
    ToggleSkipMark(ctx);
    EXPECT_EQ(File(), Rec("1455000", "", "*SKIP"));
}

TEST_F(DeleteTest, AnythingButLowerYKeepsTheFile) {
    const std::string file = Rec("1455000", "AIR", " Tower");
    // The answer is compared whole: "yes" fails although it starts with y, and neither case nor a
    // leading blank is forgiven.
    for (const std::string answer : {"Y", "yes", "", " y", "n"}) {
        SCOPED_TRACE(answer);
        st.scanMode = core::ScanMode::Group;
        File(file);
        // Tones pile up over the answers. Without this the second answer would count 6 warnings
        // instead of 3.
        hl().ClearTones();
        Answer(answer);
        EXPECT_EQ(File(), file);
        EXPECT_EQ(st.scanMode, core::ScanMode::Group);
        EXPECT_EQ(TonesOf(1300), 0);
        EXPECT_EQ(TonesOf(2000), 3);  // the warning comes before the question
        EXPECT_EQ(CellText(7, 36, 19), std::string(19, ' '));
    }
}

TEST_F(DeleteTest, SoundOffIsSilent) {
    st.soundSwitch = "soundoff";
    File(Rec("1455000", "", " One"));
    Answer("y");
    EXPECT_EQ(File(), "");
    EXPECT_TRUE(hl().Tones().empty());
}

}  // namespace
}  // namespace memories
