/*
 * Checks the meter, busy lamp and scope drawn from the state, and what pointing at the scope
 * yields. The scope spreads the range between the limits over four rows of 569 columns, starting
 * at x 70. DrawScope stores the drawn marker in st.scopeMarker as 1000 * row + x, and the next
 * call uses it to turn the old marker into a trail dot. PointAtScope goes the other way, from
 * pointer to frequency, and leaves st.frequency alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/SignalDisplay.h"
#include "scan/Sensing.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

class SignalDisplay : public HeadlessTest {
protected:
    std::uint8_t Pixel(int x, int y) { return screen().Pixel(x, y); }
};

struct BarFoot {
    int x, foot;
    std::uint8_t lit;
};
// A bar is 15 pixels tall, from its foot up to foot - 14. The bars from x 564 on stand at 98,
// which keeps them clear of the busy lamp at y 103 to 110.
constexpr BarFoot kBars[15] = {{508, 110, 10}, {516, 110, 10}, {524, 110, 10}, {532, 110, 10}, {540, 110, 10},
                               {548, 108, 10}, {556, 104, 10}, {564, 98, 10},  {572, 98, 10},  {580, 98, 12},
                               {588, 98, 12},  {596, 98, 12},  {604, 98, 12},  {612, 98, 12},  {620, 98, 12}};

TEST_F(SignalDisplay, MeterBarsByLevel) {
    const struct {
        float level;
        // A fraction rounds up: 1.5 lights 2 bars and 9.5 lights 10, while a whole 14 lights 14.
        // Level 0 still lights one bar, a negative level none, and 20 stops at 15.
        int litBars;
    } cases[] = {{-1, 0}, {0, 1}, {0.5f, 1}, {1.5f, 2}, {9.5f, 10}, {14, 14}, {15, 15}, {20, 15}};
    for (const auto& c : cases) {
        st.signalLevel = c.level;
        display::DrawMeter(ctx);
        for (int i = 0; i < 15; ++i) {
            const std::uint8_t want = i < c.litBars ? kBars[i].lit : 8;
            EXPECT_EQ(Pixel(kBars[i].x, kBars[i].foot), want) << "level " << c.level << " bar " << i + 1;
            EXPECT_EQ(Pixel(kBars[i].x, kBars[i].foot - 14), want) << "level " << c.level << " bar " << i + 1;
            EXPECT_EQ(Pixel(kBars[i].x, kBars[i].foot - 15), 0);
        }
    }
}

TEST_F(SignalDisplay, BusyLampFilled) {
    for (const auto& [busy, colour] : {std::pair{true, 10}, std::pair{false, 8}}) {
        st.busyNow = busy;
        display::DrawBusyLamp(ctx);
        EXPECT_EQ(Pixel(572, 103), colour);
        EXPECT_EQ(Pixel(620, 110), colour);
        EXPECT_EQ(Pixel(596, 106), colour);  // inside
        EXPECT_EQ(Pixel(621, 106), 0);       // outside
    }
}

TEST(MarkerPosition, Table) {
    const struct {
        float frequency, low, high;
        int row, x;
    } cases[] = {
        {1440000, 1440000, 1460000, 0, 70},   // lower limit
        {1460000, 1440000, 1460000, 3, 638},  // upper limit
        {1450000, 1440000, 1460000, 2, 70},   // column 1138
        {1445000, 1440000, 1460000, 1, 70},   //
        {1455000, 1455000, 1455000, 0, 70},   // equal limits: no division
        {1430000, 1440000, 1460000, 0, -1068},
    };
    // Inside the range the column is (frequency - low) / (high - low) * 2276, and 569 columns make
    // a row: 1445000 gives 569, so row 1, x 70. Below the range the row stays 0 and x goes
    // negative: -1138 + 70 = -1068.
    for (const auto& c : cases) {
        const display::ScopePosition p = display::MarkerPosition(c.frequency, c.low, c.high);
        EXPECT_EQ(p.row, c.row) << c.frequency;
        EXPECT_EQ(p.x, c.x) << c.frequency;
    }
}

TEST_F(SignalDisplay, ScopeFrameLabelsMarkerAndTrail) {
    st.frequency = 1450000;
    display::DrawScope(ctx);
    EXPECT_EQ(CellText(25, 2, 7), "1440000");
    EXPECT_EQ(CellText(26, 2, 7), "1445000");
    EXPECT_EQ(CellText(27, 2, 7), "1450000");
    EXPECT_EQ(CellText(28, 2, 7), "1455000");
    EXPECT_EQ(CellColour(25, 2), 7);
    EXPECT_EQ(Pixel(639, 449), 4);  // frame corner
    EXPECT_EQ(Pixel(0, 383), 4);
    EXPECT_EQ(Pixel(0, 393), 7);  // the start-up marker position turned grey
    // Row 0 stands on y 393 and each row is 16 lower, so row 2 stands on 393 + 2 * 16 = 425.
    for (int y : {425, 424, 423}) EXPECT_EQ(Pixel(70, y), 15);
    EXPECT_EQ(st.scopeMarker, 2070);

    st.frequency = 1450125;
    st.busyNow = true;
    display::DrawScope(ctx);
    EXPECT_EQ(Pixel(70, 425), 7);  // trail dot, with black above it
    EXPECT_EQ(Pixel(70, 424), 0);
    EXPECT_EQ(Pixel(70, 423), 0);
    EXPECT_EQ(Pixel(84, 425), 15);  // 125 / 20000 x 2276 = 14.2 columns on
    EXPECT_EQ(Pixel(84, 421), 14);  // busy dot
}

TEST_F(SignalDisplay, ShorterLabelsWipeLongerOnes) {
    display::DrawScope(ctx);
    st.lowLimit = 200000;
    st.highLimit = 300000;
    display::DrawScope(ctx);
    // The blank after six digits overwrites the seventh digit of the earlier label.
    EXPECT_EQ(CellText(25, 2, 7), "200000 ");
    EXPECT_EQ(CellText(26, 2, 7), "225000 ");
}

TEST_F(SignalDisplay, MarkerBeyondTheLastRowLeavesNoTrailBelowTheScope) {
    // 1465000 lies beyond the upper limit: x 1208 of row 3, off the screen.
    st.frequency = 1465000;
    display::DrawScope(ctx);
    // Row 3 and x 1208 pack to 3 * 1000 + 1208 = 4208, which reads back as row 4, x 208; that row
    // would stand on 393 + 4 * 16 = 457.
    EXPECT_EQ(st.scopeMarker, 4208);
    st.frequency = 1450000;
    display::DrawScope(ctx);
    EXPECT_EQ(Pixel(208, 457), 0);  // not a row "4" of the trail
    EXPECT_EQ(Pixel(208, 455), 0);
}

TEST_F(SignalDisplay, PointerRows) {
    const std::string blanks(27, ' ');
    const struct {
        int x, y;
        std::string text;
    } cases[] = {
        {70, 400, "Pointing at 144.000.000 Hz"},   // row 1: the lower limit
        {70, 401, "Pointing at 144.500.000 Hz"},   // row 2
        {69, 401, blanks.substr(0, 26)},           // left of the scope
        {70, 384, blanks.substr(0, 26)},           // on the frame line
        {639, 448, "Pointing at 146.000.000 Hz"},  // row 4, last column
    };
    // Rows are 16 pixels high below the frame line at 384, so y 400 ends row 1 and y 401 begins
    // row 2.
    for (const auto& c : cases) {
        hl().MoveMouse(c.x, c.y);
        scan::PointAtScope(ctx);
        core::ShowPanel(ctx);
        EXPECT_EQ(CellText(24, 25, 26), c.text) << c.x << ',' << c.y;
        if (c.text != blanks.substr(0, 26)) {
            EXPECT_EQ(CellColour(24, 25), 10);
        }
    }
    EXPECT_EQ(st.frequency, 1455000);  // no button: no tuning
}

TEST_F(SignalDisplay, LeftClickAloneTunes) {
    const struct {
        int buttons;
        float frequency;
    } cases[] = {{2, 1455000}, {3, 1455000}, {1, 1445000}};
    hl().MoveMouse(70, 401);
    for (const auto& c : cases) {
        hl().SetButtons(c.buttons);
        const auto pointed = scan::PointAtScope(ctx);
        // Button value 1 is left alone and 3 is left with another. No result falls back to the
        // current 1455000, so the table can tell a click that tunes from one that does not.
        EXPECT_EQ(pointed.value_or(st.frequency), c.frequency) << c.buttons;
        EXPECT_EQ(st.frequency, 1455000);  // the scan step tunes there, not the readout
    }
}

TEST_F(SignalDisplay, ZeroStepOrEqualLimitsGiveNoReadout) {
    hl().MoveMouse(300, 410);
    // Left is held down, so the step or the limits alone can be why no frequency comes back.
    hl().SetButtons(1);
    for (const auto& [step, high] : {std::pair{0.0f, 1460000.0f}, std::pair{125.0f, 1440000.0f}}) {
        st.step = step;
        st.highLimit = high;
        EXPECT_FALSE(scan::PointAtScope(ctx));
        core::ShowPanel(ctx);
        EXPECT_EQ(CellText(24, 25, 27), std::string(27, ' '));
    }
}

}  // namespace
