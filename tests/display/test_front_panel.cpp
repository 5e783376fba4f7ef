/*
 * Draws the front panel on a headless screen and checks it by pixel and by text cell, along with
 * the pointer and the beep. Pixels count from 0 and text cells from 1, each cell being 8 by 16
 * pixels. The tests set fields of st where they need to, call DrawPanel or RedrawPanel, then read
 * the screen, the mouse or the recorded tones. With sound on, DrawPanel beeps by itself, while
 * RedrawPanel beeps on request through st.endOfFileBeep.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/FrontPanel.h"
#include "display/PanelLayout.h"
#include "platform/Framebuffer.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

class FrontPanel : public HeadlessTest {
protected:
    int Px(int x, int y) { return screen().Pixel(x, y); }
    int EntryTones() {
        int n = 0;
        // The comparison adds 1 or 0, so tones of another pitch or length do not count.
        for (const auto& t : hl().Tones()) n += t.hz == 1300 && t.ticks == 2;
        return n;
    }
};

TEST_F(FrontPanel, BodyWindowAndButtons) {
    display::DrawPanel(ctx);
    EXPECT_EQ(Px(0, 0), 8);
    EXPECT_EQ(Px(0, 5), 8);  // the gap in the left outline is filled too
    EXPECT_EQ(Px(639, 365), 8);
    EXPECT_EQ(Px(320, 366), 0);  // below the panel
    EXPECT_EQ(Px(5, 200), 8);
    EXPECT_EQ(Px(15, 15), 0);
    EXPECT_EQ(Px(624, 112), 0);
    EXPECT_EQ(Px(14, 60), 8);
    EXPECT_EQ(Px(625, 60), 8);
    EXPECT_EQ(Px(300, 113), 8);

    // Corners and just outside of every button. Corners not covered by
    // label text are checked: labels write black cell backgrounds.
    const int h = display::layout::kButtonHeight;
    // The far edges are inclusive: x + w and y + h are still black and one pixel further is grey
    // again, so a button covers w + 1 by h + 1 pixels.
    for (const auto& b : display::layout::kButtons) {
        SCOPED_TRACE(std::to_string(b.x) + "," + std::to_string(b.y));
        EXPECT_EQ(Px(b.x + 1, b.y + 1), 0);
        EXPECT_EQ(Px(b.x + b.w - 1, b.y + h - 1), 0);
        EXPECT_EQ(Px(b.x + b.w, b.y + h), 0);
        EXPECT_EQ(Px(b.x - 1, b.y + h / 2), 8);
        EXPECT_EQ(Px(b.x + b.w + 1, b.y + h / 2), 8);
        EXPECT_EQ(Px(b.x + b.w / 2, b.y - 1), 8);
        EXPECT_EQ(Px(b.x + b.w / 2, b.y + h + 1), 8);
    }
}

TEST_F(FrontPanel, KnobsAreBlackDiscs) {
    display::DrawPanel(ctx);
    // The probes stay 2 pixels off the rim on either side, which leaves room for how a circle is
    // rounded to pixels.
    for (const auto& knob : display::layout::kKnobs) {
        const struct { int cx, cy, r; } k{knob.centre.x, knob.centre.y, knob.radius};
        SCOPED_TRACE(std::to_string(k.cx));
        EXPECT_EQ(Px(k.cx + k.r - 2, k.cy), 0);
        EXPECT_EQ(Px(k.cx, k.cy - k.r + 2), 0);
        EXPECT_EQ(Px(k.cx - k.r + 2, k.cy + 3), 0);
        EXPECT_EQ(Px(k.cx + k.r + 2, k.cy), 8);
        EXPECT_EQ(Px(k.cx, k.cy - k.r - 2), 8);
    }
}

TEST_F(FrontPanel, LabelsCaptionsMarksAndCredit) {
    st.creditLine = display::CreditLine();
    display::DrawPanel(ctx);
    struct {
        int row, col;
        std::string text;
        int colour;
    } cells[] = {
        {11, 4, "SHELL", 15},         {9, 12, "M CLEAR", 15},   {9, 21, "\x19", 15},
        {9, 25, "\x19\x19", 15},      {9, 29, "\x18", 15},      {9, 33, "\x18\x18", 15},
        {15, 55, "SHIFT \xF1: ", 15}, {16, 46, "F8  CF8", 15},  {21, 12, "*  SKIP", 15},
        {22, 3, "CF10", 15},          {2, 4, "Frequency:", 14}, {2, 72, "Step", 14},
        {5, 4, "Group: ", 14},        {7, 4, "Priority:", 14},  {6, 64, "1 3 5", 10},
        {5, 70, "7 9 ", 10},          {5, 74, "1 3 5", 12},     {1, 13, display::CreditLine(), 7},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CellText(c.row, c.col, static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(CellColour(c.row, c.col), c.colour);
    }
    // The marks stand above the meter bars.
    const auto& font = platform::Cp437Font();
    // The marks of row 6, columns 64, 66 and 68, start at x (64 - 1) * 8 = 504, 520 and 536, and
    // at y (6 - 1) * 16 = 80. One pixel of colour 10 in a cell is enough, so the exact glyph shape
    // is left open.
    for (int x : {504, 520, 536}) {
        bool inked = false;
        for (int y = 80; y < 96; ++y)
            for (int dx = 0; dx < 8; ++dx) inked = inked || Px(x + dx, y) == 10;
        EXPECT_TRUE(inked) << x;
    }
    EXPECT_NE(font['1' * 16 + 5], 0);
    EXPECT_FALSE(screen().CellAt(3, 4).written);  // the values are not the panel's business
}

TEST_F(FrontPanel, CreditLineFitsTheTopRow) {
    EXPECT_FALSE(display::CreditLine().empty());
    // The line starts in column 13 of 80, which leaves 80 - 12 = 68 columns.
    EXPECT_LE(display::CreditLine().size(), 68u);
    // The project's one version number, as --version and the man page show it.
    EXPECT_EQ(display::CreditLine().rfind("mok " MOK_VERSION "  ", 0), 0u) << display::CreditLine();

    st.creditLine = std::string(100, 'c');  // an over-long one stays on row 1
    display::RedrawPanel(ctx);
    EXPECT_EQ(CellText(1, 13, 68), std::string(68, 'c'));
    // Blanks here show that the cut tail did not wrap to row 2.
    EXPECT_EQ(CellText(2, 1, 3), "   ");
}

TEST_F(FrontPanel, PointerPlacedAndKeptOutOfTheWindow) {
    display::DrawPanel(ctx);
    EXPECT_EQ(st.mousePresent, -1);
    EXPECT_TRUE(hl().PointerVisible());
    EXPECT_EQ(ctx.io.mouse.X(), 212);
    EXPECT_EQ(ctx.io.mouse.Y(), 318);
    // A move to y 10 is held at 122, under the window whose last row is 112; the far corner is
    // held to the 640 by 480 screen.
    hl().MoveMouse(300, 10);
    EXPECT_EQ(ctx.io.mouse.Y(), 122);
    hl().MoveMouse(900, 900);
    EXPECT_EQ(ctx.io.mouse.X(), 639);
    EXPECT_EQ(ctx.io.mouse.Y(), 479);
}

class FrontPanelNoMouse : public HeadlessTest {
protected:
    // Static because it runs to build the base class's argument, before any part of the object
    // exists.
    static headless::Options NoMouse() {
        headless::Options o;
        o.mousePresent = false;
        return o;
    }
    FrontPanelNoMouse() : HeadlessTest(NoMouse()) {}
};

TEST_F(FrontPanelNoMouse, SamePanelAndNoPointer) {
    display::DrawPanel(ctx);
    EXPECT_EQ(st.mousePresent, 0);
    EXPECT_FALSE(hl().PointerVisible());
    EXPECT_EQ(screen().Pixel(90, 130), 0);
    EXPECT_EQ(CellText(9, 12, 7), "M CLEAR");
}

TEST_F(FrontPanel, BeepRules) {
    display::DrawPanel(ctx);  // start-up: one beep
    EXPECT_EQ(EntryTones(), 1);

    hl().ClearTones();
    display::RedrawPanel(ctx);  // a browser's return without end of file
    EXPECT_EQ(EntryTones(), 0);

    // The flag asks for one beep and is cleared when served; with sound off it is cleared as well,
    // so the request does not linger.
    st.endOfFileBeep = 1;
    display::RedrawPanel(ctx);
    EXPECT_EQ(EntryTones(), 1);
    EXPECT_EQ(st.endOfFileBeep, 0);
    display::RedrawPanel(ctx);  // only once
    EXPECT_EQ(EntryTones(), 1);

    hl().ClearTones();
    st.soundSwitch = "soundoff";
    st.endOfFileBeep = 1;
    display::DrawPanel(ctx);
    EXPECT_TRUE(hl().Tones().empty());
    EXPECT_EQ(st.endOfFileBeep, 0);
}

TEST_F(FrontPanel, RedrawReplacesWhateverWasOnTheScreen) {
    screen().Locate(3, 20);
    screen().Print("LEFTOVER", false);
    // This lies below the panel, whose last row is 365, so painting the panel over the old screen
    // would not be enough to remove it.
    screen().PSet(320, 420, 12);
    display::RedrawPanel(ctx);
    EXPECT_FALSE(screen().CellAt(3, 20).written);
    EXPECT_EQ(Px(320, 420), 0);
}

}  // namespace
