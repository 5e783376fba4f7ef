/*
 * Drives the line entry with queued keys and reads the result back from the screen cells. Keys are
 * pushed before each call because the entry blocks until Enter, Esc or a quit request. The calls
 * pass the row, the first column and width of the field to blank, and the column where the echo
 * starts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/headless/Script.h"
#include "support/ReadEntry.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

class ReadEntryTest : public HeadlessTest {
protected:
    // Fill a row with a visible pattern so erasing and echoing show.
    void FillRow(int row) {
        // Eighty marks from column 1 cover the whole row.
        screen().SetColour(15);
        screen().Locate(row, 1);
        screen().Print(std::string(80, '#'), false);
    }
};

TEST_F(ReadEntryTest, BlanksTheFieldAndEchoesInRed) {
    FillRow(2);
    hl().TypeText("1455");
    hl().PushKey(keys::kEnter);
    EXPECT_EQ(support::ReadEntry(ctx, 2, 14, 17, 15), "1455");
    // Columns 13 to 31: the 17 blanked columns are 14 to 30, so the marks on both sides must
    // survive.
    EXPECT_EQ(CellText(2, 13, 19), "# 1455            #");
    for (int col = 15; col < 19; ++col) EXPECT_EQ(CellColour(2, col), 4) << col;
}

TEST_F(ReadEntryTest, BackspaceRemovesTheLastCharacterAndItsEcho) {
    FillRow(3);
    // The text goes 12, 1, 13, 1, empty, still empty, then 7.
    hl().TypeText("12");
    hl().PushKey(keys::kBackspace);
    hl().TypeText("3");
    hl().PushKey(keys::kBackspace);
    hl().PushKey(keys::kBackspace);
    hl().PushKey(keys::kBackspace);  // nothing left to remove
    hl().TypeText("7");
    hl().PushKey(keys::kEnter);
    EXPECT_EQ(support::ReadEntry(ctx, 3, 63, 15, 68), "7");
    EXPECT_EQ(CellText(3, 68, 3), "7  ");
}

// The plain reader (the delete prompt's) takes Esc as no key at all.
TEST_F(ReadEntryTest, ExtendedKeysAndControlCharactersAreIgnored) {
    for (const auto& key : {keys::F(1), keys::kUp, keys::kEsc, std::string("\t"), keys::AltF(9)})
        hl().PushKey(key);
    hl().TypeText("-1");
    hl().PushKey(keys::kEnter);
    EXPECT_EQ(support::ReadEntry(ctx, 9, 67, 7, 67), "-1");
}

TEST_F(ReadEntryTest, EscGivesTheRowBackExactlyAsItWas) {
    FillRow(2);
    screen().SetColour(10);
    screen().Locate(2, 14);
    screen().Print("  145.500.000 Hz", false);
    // The line is in the pixels but not in the cells' text, so reprinting the characters would
    // lose it; hence both are compared below.
    screen().Line(0, 20, 639, 28, 12);  // drawing across the row's cells
    // Colour and cursor differ from what the entry uses, so the last three checks show that they
    // are put back.
    screen().SetColour(7);
    screen().Locate(9, 3);
    std::vector<std::uint8_t> pixels(screen().Pixels(), screen().Pixels() + 640 * 480);
    std::vector<platform::Framebuffer::Cell> cells;
    for (int col = 1; col <= 80; ++col) cells.push_back(screen().CellAt(2, col));

    // The echo runs well past column 30, where the field ends, so restoring the field alone would
    // not be enough.
    hl().TypeText("145.8 and a long text running to the edge of the row, cut there");
    hl().PushKey(keys::kBackspace);
    hl().PushKey(keys::kEsc);
    hl().PushKey(keys::kEnter);  // after the entry: still waiting
    EXPECT_EQ(support::ReadEntryOrEsc(ctx, 2, 14, 17, 15), std::nullopt);
    EXPECT_EQ(ctx.io.keyboard.Poll(), keys::kEnter);

    EXPECT_EQ(std::vector<std::uint8_t>(screen().Pixels(), screen().Pixels() + 640 * 480), pixels);
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(screen().CellAt(2, col).ch, cells[col - 1].ch) << col;
        EXPECT_EQ(screen().CellAt(2, col).colour, cells[col - 1].colour) << col;
    }
    EXPECT_EQ(screen().Colour(), 7);
    EXPECT_EQ(screen().CursorRow(), 9);
    EXPECT_EQ(screen().CursorCol(), 3);
}

TEST_F(ReadEntryTest, EscLeavesAnEmptyEntryTooAndEnterStillEndsOne) {
    hl().PushKey(keys::kEsc);
    hl().TypeText("7");
    hl().PushKey(keys::kEnter);
    hl().PushKey(keys::kEnter);
    // Esc gives no value, while Enter on an empty line gives an empty string; callers can tell the
    // two apart.
    EXPECT_EQ(support::ReadEntryOrEsc(ctx, 12, 67, 5, 67), std::nullopt);
    EXPECT_EQ(support::ReadEntryOrEsc(ctx, 12, 67, 5, 67), "7");
    EXPECT_EQ(support::ReadEntryOrEsc(ctx, 12, 67, 5, 67), "");
}

TEST_F(ReadEntryTest, EmptyLine) {
    hl().PushKey(keys::kEnter);
    EXPECT_EQ(support::ReadEntry(ctx, 12, 67, 5, 67), "");
}

TEST_F(ReadEntryTest, TextIsCutAtTheRightEdgeInsteadOfWrapping) {
    FillRow(16);
    hl().TypeText("1234567890");
    hl().PushKey(keys::kEnter);
    // From column 75 there is room for 80 - 75 + 1 = 6 characters, and the result is cut along
    // with the echo.
    EXPECT_EQ(support::ReadEntry(ctx, 15, 67, 10, 75), "123456");
    EXPECT_EQ(CellText(15, 75, 6), "123456");
    EXPECT_EQ(CellText(16, 1, 4), "####");
}

TEST_F(ReadEntryTest, AQuitRequestWhileWaitingPropagates) {
    std::string error;
    // No key is queued, so the entry is still waiting when the script runs out.
    auto script = headless::ParseScript("wait 0.5\n", error);
    ASSERT_TRUE(script) << error;
    hl().SetScript(*script);
    EXPECT_THROW(support::ReadEntry(ctx, 2, 14, 17, 15), platform::QuitRequest);
}

}  // namespace
