/*
 * Checks the panel's number formats and the status fields shown from the state. ShowStatus stands
 * for one pass: TakeStatus gathers the values and ShowPanel draws them, and the tests then read
 * text cells by row and column. Frequencies and steps are in units of 100 Hz, so 1455000 shows as
 * 145.500.000 Hz. Fields have fixed widths, with blanks filling up a short value so that it wipes
 * a longer one. Pacing is tested apart, since showing the status must not wait for it.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/NumberText.h"
#include "display/StatusDisplay.h"
#include "scan/Pacing.h"
#include "scan/ScanEngine.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

std::string Blanks(int n) { return std::string(n, ' '); }

TEST(FormatHz, WholeValuesUpToSevenDigits) {
    // The value times 100 in Hz, grouped by dots and right-aligned in 15 columns: 25 becomes 2.500
    // Hz after 7 blanks.
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {5, Blanks(9) + "500 Hz"},
        {25, Blanks(7) + "2.500 Hz"},
        {125, Blanks(6) + "12.500 Hz"},
        {145500, Blanks(2) + "14.550.000 Hz"},
        {1455000, Blanks(1) + "145.500.000 Hz"},
        {0, Blanks(9) + "000 Hz"},
        {9999999, " 999.999.900 Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(display::FormatHz(c.value), c.text) << c.value;
}

TEST(FormatHz, FractionsAndWideValuesStayFifteenWide) {
    // Past nine digits of Hz the unit grows so that the width holds: 10000000 is 1000000000 Hz,
    // shown as 1.000.000 kHz. 12345678 is 1234567800 Hz and rounds up to 1.234.568 kHz.
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {0.5f, Blanks(9) + "050 Hz"},             // a fraction of a unit, to the Hz
        {12.5f, Blanks(7) + "1.250 Hz"},          //
        {10000000, Blanks(2) + "1.000.000 kHz"},  // the largest step the entry takes
        {12345678, Blanks(2) + "1.234.568 kHz"},  // rounded to the kHz
        {1e9f, "100.000.000 kHz"},                //
        {1e12f, "100.000.000 MHz"},               //
        {-125, Blanks(5) + "-12.500 Hz"},         //
    };
    for (const auto& c : cases) EXPECT_EQ(display::FormatHz(c.value), c.text) << c.value;
    // A float cannot hold these values exactly, 99999999 being stored as 100000000, so the width
    // alone is checked.
    for (float v : {99999999.0f, 3e38f, 1e30f}) EXPECT_EQ(display::FormatHz(v).size(), 15u) << v;
}

TEST(ScreenNumber, Forms) {
    // A blank holds the place of a minus sign, the zero before a decimal point is dropped, and
    // seven significant digits are kept: 123.456789 gives 123.4568. Eight digits before the point
    // switch to an exponent.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0, " 0"},
        {1, " 1"},
        {-1, "-1"},
        {0.5f, " .5"},
        {-0.5f, "-.5"},
        {12.5f, " 12.5"},
        {1455000, " 1455000"},
        {9999999, " 9999999"},
        {1.0f / 3, " .3333333"},
        {123.456789f, " 123.4568"},
        {12345678, " 1.234568E+07"},
        {600, " 600"},
    };
    for (const auto& c : cases) EXPECT_EQ(display::ScreenNumber(c.value), c.text) << c.value;
}

// The status as a pass shows it: taken, then rendered.
void ShowStatus(core::Context& ctx) {
    scan::TakeStatus(ctx);
    core::ShowPanel(ctx);
}

class StatusDisplay : public HeadlessTest {};

TEST_F(StatusDisplay, FrequencyFieldOnlyForSixOrSevenDigits) {
    ShowStatus(ctx);
    EXPECT_EQ(CellText(2, 14, 15), " 145.500.000 Hz");
    st.frequency = 145500;
    ShowStatus(ctx);
    EXPECT_EQ(CellText(2, 14, 15), "  14.550.000 Hz");
    st.frequency = 14550;  // five digits: the field keeps what it showed
    ShowStatus(ctx);
    EXPECT_EQ(CellText(2, 14, 15), "  14.550.000 Hz");
    EXPECT_EQ(CellColour(2, 20), 10);
}

TEST_F(StatusDisplay, Step) {
    for (const auto& [step, text] :
         {std::pair{5.0f, Blanks(9) + "500 Hz"}, std::pair{0.0f, Blanks(9) + "000 Hz"},
          std::pair{10000000.0f, Blanks(2) + "1.000.000 kHz"}}) {
        st.step = step;
        ShowStatus(ctx);
        EXPECT_EQ(CellText(3, 63, 15), text) << step;
    }
    // The field starts at column 63 and is 15 wide, so 78 is the first column it must leave alone.
    EXPECT_FALSE(screen().CellAt(3, 78).written);
}

TEST_F(StatusDisplay, SwitchWordsAndColours) {
    // 0 is off and -1 is on. The four switches get the same value, so one flag serves for the
    // expected words.
    const struct { int scanOn, skipOff, priorityOn, autoAddOn; } cases[] = {{0, 0, 0, 0}, {-1, -1, -1, -1}};
    for (const auto& c : cases) {
        st.scanOn = c.scanOn;
        st.skipOff = c.skipOff;
        st.priorityOn = c.priorityOn;
        st.autoAddOn = c.autoAddOn;
        st.pauseScan = 0;
        ShowStatus(ctx);
        const bool on = c.scanOn != 0;
        EXPECT_EQ(CellText(13, 16, 3), on ? " on" : "off");
        EXPECT_EQ(CellColour(13, 17), on ? 10 : 4);
        EXPECT_EQ(CellText(21, 41, 3), on ? " on" : "off");
        EXPECT_EQ(CellText(16, 16, 3), on ? " on" : "off");
        // SKIP shows the inverted switch: skipOff -1 means skipping is off.
        EXPECT_EQ(CellText(22, 16, 3), on ? "off" : " on");
        EXPECT_EQ(CellColour(22, 17), on ? 4 : 10);
    }
}

TEST_F(StatusDisplay, SettingsValues) {
    st.pauseScan = 0.5f;
    st.pauseBusy = 2;
    st.shift = 600;
    st.mode = "AM-W";
    ShowStatus(ctx);
    EXPECT_EQ(CellText(9, 66, 7), " .5    ");
    EXPECT_EQ(CellText(12, 66, 6), " 2    ");
    EXPECT_EQ(CellText(15, 66, 11), " 600 Khz   ");
    EXPECT_EQ(CellText(2, 36, 6), " AM-W ");
    EXPECT_EQ(CellText(4, 47, 15), " 144.000.000 Hz");
    EXPECT_EQ(CellText(3, 47, 15), " 146.000.000 Hz");
}

TEST_F(StatusDisplay, NameAndGroupFillTwentyOneColumns) {
    st.shownName = "*ABCDEFGHIJKLMNOPQRS";  // 20 characters
    st.shownGroup = "GROUP";
    ShowStatus(ctx);
    // The 20 characters leave one blank in a field of 21 columns, and column 36 is the first past
    // it.
    EXPECT_EQ(CellText(4, 15, 21), st.shownName + " ");
    EXPECT_EQ(CellText(5, 16, 21), "GROUP" + Blanks(16));

    // A hand-edited name longer than the field is cut at its edge.
    st.shownName = std::string(30, 'N');
    ShowStatus(ctx);
    EXPECT_EQ(CellText(4, 15, 21), std::string(21, 'N'));
    EXPECT_FALSE(screen().CellAt(4, 36).written);
}

TEST_F(StatusDisplay, AutoAddAllowedFollowsTheGroup) {
    const struct {
        std::string group;
        int allowed;
    } cases[] = {{"", 1}, {Blanks(20), 1}, {"SCANNED", 1}, {"CLUB", 0}, {"SCANNED ", 0}};
    // Empty, all blanks or exactly SCANNED allows it. The blank at the end of "SCANNED " is enough
    // to refuse, so the word must match untrimmed.
    for (const auto& c : cases) {
        st.shownGroup = c.group;
        ShowStatus(ctx);
        EXPECT_EQ(st.autoAddAllowed, c.allowed) << '"' << c.group << '"';
    }
}

TEST_F(StatusDisplay, ScanModeCutToNineColumns) {
    // A word from a hand-edited mok.sav shows as it came.
    for (const auto& [mode, text] :
         {std::pair{"frequency", "frequency"}, std::pair{"file", "file     "},
          std::pair{"Group", "Group    "}, std::pair{"sweeping it", "sweeping "}}) {
        st.scanMode = core::ScanModeWord::FromWord(mode);
        ShowStatus(ctx);
        EXPECT_EQ(CellText(18, 67, 9), text);
    }
}

TEST_F(StatusDisplay, PriorityFieldOnlyOutsideALook) {
    st.priorityFrequency = 1450000;
    ShowStatus(ctx);
    EXPECT_EQ(CellText(7, 14, 15), " 145.000.000 Hz");
    st.priorityFrequency = 1460000;
    // With priorityCheck set the field is left as it was, so the new 1460000 must not appear.
    st.priorityCheck = 1;
    ShowStatus(ctx);
    EXPECT_EQ(CellText(7, 14, 15), " 145.000.000 Hz");
}

TEST_F(StatusDisplay, ModeScanLabelLeftAloneUnderThePointer) {
    // With the pointer at 420,260 the label is skipped; moving x to 409 or y to 249 alone is
    // enough to bring it back.
    const struct {
        int x, y;
        bool written;
    } cases[] = {{420, 260, false}, {409, 260, true}, {420, 249, true}};
    for (const auto& c : cases) {
        // Cleared for each case, so that written tells whether this pass wrote the label and not
        // an earlier one.
        screen().Clear();
        hl().MoveMouse(c.x, c.y);
        ShowStatus(ctx);
        EXPECT_EQ(screen().CellAt(19, 55).written, c.written) << c.x << ',' << c.y;
        if (c.written) {
            EXPECT_EQ(CellText(19, 55, 23), "Alt F9" + Blanks(17));
            EXPECT_EQ(CellColour(19, 55), 15);
            EXPECT_EQ(CellColour(21, 67), 10);  // later fields are green again
        }
    }
}

TEST_F(StatusDisplay, TimeAndDefaultDate) {
    ShowStatus(ctx);
    EXPECT_EQ(CellText(21, 67, 5), "10:06");
    EXPECT_EQ(CellText(22, 67, 10), "21-12-1994");
    EXPECT_EQ(st.dayText, "21");
    EXPECT_EQ(st.monthText, "12");
}

headless::Options March1997() {
    headless::Options o;
    // Year, month, day, hour, minute, second. The one-digit values test the zero padding, and the
    // 59 seconds must not round 08:04 up.
    o.clockStart = {1997, 3, 5, 8, 4, 59};
    return o;
}

class StatusDate : public HeadlessTest {
protected:
    StatusDate() : HeadlessTest(March1997()) {}
};

TEST_F(StatusDate, DayMonthYear) {
    ShowStatus(ctx);
    EXPECT_EQ(CellText(22, 67, 10), "05-03-1997");
    EXPECT_EQ(CellText(21, 67, 5), "08:04");
    EXPECT_EQ(st.dayText, "05");
    EXPECT_EQ(st.monthText, "03");
}

TEST_F(StatusDisplay, PacingDelayLengthAndOnlyWhileScanning) {
    // The wait is 80 * pauseScan + 1 steps of 125 microseconds: 1 gives 81 steps, 100 gives 8001,
    // 0 still gives one, and -1 gives none.
    const struct {
        float pauseScan;
        double seconds;
    } cases[] = {{1, 81 * 125e-6}, {100, 8001 * 125e-6}, {0, 125e-6}, {-1, 0}};
    for (const auto& c : cases) {
        st.pauseScan = c.pauseScan;
        const double start = hl().Now();
        scan::PacingDelay(ctx);
        EXPECT_NEAR(hl().Now() - start, c.seconds, 1e-6) << c.pauseScan;
    }
    // Showing the status neither paces nor reads the receiver.
    st.pauseScan = 1;
    st.scanOn = -1;
    const double start = hl().Now();
    const auto writes = hl().Writes().size();
    ShowStatus(ctx);
    EXPECT_LT(hl().Now() - start, 81 * 125e-6);  // two pointer reads, no pacing
    EXPECT_EQ(hl().Writes().size(), writes);
    // Still 0, so the scope was not drawn either: DrawScope would have stored its marker here.
    EXPECT_EQ(st.scopeMarker, 0);
}

}  // namespace
