/*
 * Checks the message in row 7, columns 36 to 60: it is shown for at least a second, with a beep if
 * sound is on, then wiped. A script of timed steps runs while ShowMessage waits, so a dump can
 * catch text that is gone again by the time the call returns.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/Message.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

class MessageLine : public HeadlessTest {};

TEST_F(MessageLine, ShownForASecondWithABeepThenWiped) {
    headless::ScriptLine wait;
    wait.kind = headless::ScriptLine::Kind::Wait;
    wait.seconds = 0.5;
    headless::ScriptLine dump;
    dump.kind = headless::ScriptLine::Kind::Dump;
    dump.file = "mid.txt";
    headless::ScriptLine rest = wait;
    // Long enough to outlast the message, so the script is still waiting when ShowMessage returns.
    rest.seconds = 10;
    hl().SetScript({wait, dump, rest});

    support::ShowMessage(ctx, "STEP NOT CORRECT");

    EXPECT_NE(dir.Read("mid.txt").find("STEP NOT CORRECT"), std::string::npos);
    EXPECT_GE(hl().Now(), 1.0);
    ASSERT_EQ(hl().Tones().size(), 1u);
    EXPECT_EQ(hl().Tones()[0].hz, 2300);
    EXPECT_EQ(hl().Tones()[0].ticks, 2);
    EXPECT_EQ(CellText(7, 36, 25), std::string(25, ' '));
    EXPECT_EQ(CellColour(7, 36), 12);
}

TEST_F(MessageLine, SilentWithoutSoundAndKeysKept) {
    st.soundSwitch = "soundoff";
    hl().PushKey("x");
    support::ShowMessage(ctx, "NOTHING SAVED");
    EXPECT_TRUE(hl().Tones().empty());
    EXPECT_GE(hl().Now(), 1.0);
    // The key was pushed before the message, so finding it here shows the wait did not swallow it.
    EXPECT_EQ(ctx.io.keyboard.Poll(), "x");
}

TEST_F(MessageLine, LongMessageCutToTheWipedWidth) {
    support::ShowMessage(ctx, std::string(40, 'M'));
    EXPECT_EQ(CellText(7, 36, 25), std::string(25, ' '));
    // Column 61 is the first one past the wiped field, 36 + 25.
    EXPECT_FALSE(screen().CellAt(7, 61).written);
}

// A message right after another stands alone on the line: nothing of the
// longer one before it shows beside it.
TEST_F(MessageLine, EachMessageOnAWipedLine) {
    support::ShowMessage(ctx, "FREQUENCY OUT OF LIMITS");
    headless::ScriptLine wait;
    wait.kind = headless::ScriptLine::Kind::Wait;
    wait.seconds = 0.5;
    headless::ScriptLine dump;
    dump.kind = headless::ScriptLine::Kind::Dump;
    dump.file = "second.txt";
    headless::ScriptLine rest = wait;
    rest.seconds = 10;
    // Set after the first message, so the half second runs inside the second one.
    hl().SetScript({wait, dump, rest});
    support::ShowMessage(ctx, "NOTHING SAVED");
    std::istringstream dumped(dir.Read("second.txt"));
    std::string line;
    for (int row = 1; row <= 7; ++row) std::getline(dumped, line);
    // Index 35 is column 36. The text's 13 characters and 12 blanks fill the 25 columns, where the
    // 23 characters of the first message could have left a tail.
    EXPECT_EQ(line.substr(35, 25), "NOTHING SAVED" + std::string(12, ' '));
}

}  // namespace
