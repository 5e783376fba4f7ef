#include <gtest/gtest.h>

#include <string>

#include "display/MessageLine.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

class MessageLine : public HeadlessTest {};

TEST_F(MessageLine, ShownForASecondWithABeepThenWiped) {
    st.message = "STEP NOT CORRECT";
    headless::ScriptLine wait;
    wait.kind = headless::ScriptLine::Kind::Wait;
    wait.seconds = 0.5;
    headless::ScriptLine dump;
    dump.kind = headless::ScriptLine::Kind::Dump;
    dump.file = "mid.txt";
    headless::ScriptLine rest = wait;
    rest.seconds = 10;
    hl().SetScript({wait, dump, rest});

    display::ShowMessage(ctx);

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
    st.message = "NOTHING SAVED";
    hl().PushKey("x");
    display::ShowMessage(ctx);
    EXPECT_TRUE(hl().Tones().empty());
    EXPECT_GE(hl().Now(), 1.0);
    EXPECT_EQ(ctx.io.keyboard.Poll(), "x");
}

TEST_F(MessageLine, LongMessageCutToTheWipedWidth) {
    st.message = std::string(40, 'M');
    display::ShowMessage(ctx);
    EXPECT_EQ(CellText(7, 36, 25), std::string(25, ' '));
    EXPECT_FALSE(screen().CellAt(7, 61).written);
}

}  // namespace
