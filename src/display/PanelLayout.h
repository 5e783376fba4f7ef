// The screen's geometry in one place: the panel's buttons and knobs with the
// pointer areas that stand for their keys, their labels and the captions, the
// fields of the display window with the entries typed over them, the message
// line, the MODE SCAN menu, the band scope and its pointing readout, the
// choosers, and where the pointer is parked. Drawing, hit testing, the
// entries and the tests all read these numbers.
// Pixels of the 640 x 480 screen; text rows and columns count from 1.
// Map: shapes and keys; buttons and knobs; labels; display window; entries;
// hit areas; pointer; MODE SCAN; band scope; choosers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Colours.h"
#include "platform/KeyCodes.h"
#include "support/Mouse.h"

namespace display::layout {

// ---------------------------------------------------------------- shapes and keys

// A pointer area, strict on every side: left < x < right, top < y < bottom.
struct Area {
    int left, right, top, bottom;
    constexpr bool Contains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
};

// An open range: low < v < high.
struct Span {
    int low, high;
    constexpr bool Contains(int v) const { return low < v && v < high; }
};

struct Point {
    int x, y;
};

// A rectangle's corners, drawn inclusive.
struct Frame {
    Point topLeft, bottomRight;
};

// A text cell: row 1 to 30, column 1 to 80.
struct Cell {
    int row, column;
};

// The pointer is kept from xMin to xMax and from yMin to yMax, inclusive.
struct Limits {
    int xMin, yMin, xMax, yMax;
};

// A key code as plain data, so the tables stay constant: one character, or
// character 0 followed by a scan code.
struct Key {
    bool extended;
    std::uint8_t code;
    std::string Text() const {
        return extended ? keys::Extended(code) : std::string(1, static_cast<char>(code));
    }
};

constexpr Key Char(char c) { return {false, static_cast<std::uint8_t>(c)}; }
constexpr Key F(int n) { return {true, static_cast<std::uint8_t>(58 + n)}; }
constexpr Key CtrlF(int n) { return {true, static_cast<std::uint8_t>(93 + n)}; }
constexpr Key AltF(int n) { return {true, static_cast<std::uint8_t>(103 + n)}; }
inline constexpr Key kUp{true, 72};
inline constexpr Key kDown{true, 80};

// ---------------------------------------------------------------- buttons and knobs

// Drawing commands of the panel's body, (0, 0) to (639, 365) in dark grey,
// its left side only down to y 15 as drawn, and of the black display window,
// (15, 15) to (624, 112): text rows 2 to 7.
inline constexpr const char* kPanelBody = "bm0,0 c8 r639 d365 l639 u350 bf2 p8,8";
inline constexpr const char* kDisplayWindow = "bm15,15 c0 r609 d97 l609 u97 bf2 p0,0";

enum class Button : std::uint8_t {
    MClear,
    SingleDown,
    DoubleDown,
    SingleUp,
    DoubleUp,
    Step,
    Name,
    PauseScan,
    Scan,
    Mode,
    Group,
    PauseBusy,
    AddAut,
    LimitHi,
    SavLod,
    Shift,
    Setup,
    LimitLo,
    List,
    ModeScan,
    Skip,
    Pri,
    Spare,  // no label, no function
    TimeDate,
    Redraw,
    FrequencyKnob,
    ShellKnob,
    QuitKnob,
};

// A black rectangle from (x, y) to (x + w, y + kButtonHeight).
struct ButtonBox {
    Button button;
    int x, y, w;
};

inline constexpr int kButtonHeight = 35;

// Drawing order.
inline constexpr std::array<ButtonBox, 25> kButtons = {{
    {Button::MClear, 85, 125, 60},    {Button::SingleDown, 152, 125, 28}, {Button::DoubleDown, 184, 125, 28},
    {Button::SingleUp, 219, 125, 28}, {Button::DoubleUp, 251, 125, 28},   {Button::Step, 286, 125, 60},
    {Button::Name, 357, 125, 60},     {Button::PauseScan, 428, 125, 194}, {Button::Scan, 85, 173, 60},
    {Button::Mode, 286, 173, 60},     {Button::Group, 357, 173, 60},      {Button::PauseBusy, 428, 173, 194},
    {Button::AddAut, 85, 221, 60},    {Button::LimitHi, 286, 221, 60},    {Button::SavLod, 357, 221, 60},
    {Button::Shift, 428, 221, 194},   {Button::Setup, 85, 269, 60},       {Button::LimitLo, 286, 269, 60},
    {Button::List, 357, 269, 60},     {Button::ModeScan, 428, 269, 194},  {Button::Skip, 85, 317, 60},
    {Button::Pri, 286, 317, 60},      {Button::Spare, 357, 317, 60},      {Button::TimeDate, 428, 317, 194},
    {Button::Redraw, 14, 317, 60},
}};

// A black disc; the fill starts from `fill`.
struct Knob {
    Button button;
    Point centre;
    int radius;
    Point fill;
};

// Drawing order.
inline constexpr std::array<Knob, 3> kKnobs = {{
    {Button::FrequencyKnob, {219, 235}, 40, {219, 220}},
    {Button::ShellKnob, {42, 170}, 28, {40, 155}},
    {Button::QuitKnob, {40, 255}, 25, {40, 240}},
}};

// ---------------------------------------------------------------- labels

// White, on the buttons and knobs, in drawing order.
struct Label {
    Cell at;
    const char* text;
};

inline constexpr std::array<Label, 50> kLabels = {{
    {{11, 4}, "SHELL"},         {{12, 4}, "AF10"},     {{16, 4}, "QUIT"},          {{17, 4}, "F10"},
    {{15, 24}, "FREQUENCY"},    {{16, 27}, "F1"},      {{9, 12}, "M CLEAR"},       {{10, 12}, "AF1"},
    {{12, 12}, "SCAN"},         {{13, 12}, "AF2"},     {{15, 37}, "LIMIT"},        {{16, 37}, "F4   HI"},
    {{18, 37}, "LIMIT"},        {{19, 37}, "F5   LO"}, {{9, 21}, "\x19"},          {{9, 25}, "\x19\x19"},
    {{9, 29}, "\x18"},          {{9, 33}, "\x18\x18"}, {{9, 37}, "STEP"},          {{10, 37}, "F2"},
    {{12, 37}, "MODE"},         {{13, 37}, "F3"},      {{9, 46}, "NAME"},          {{10, 46}, "F6"},
    {{12, 46}, "GROUP"},        {{13, 46}, "F7"},      {{18, 46}, "LIST"},         {{19, 46}, "F9"},
    {{15, 12}, "ADD AUT"},      {{16, 12}, "AF3"},     {{18, 12}, "SETUP"},        {{19, 12}, "AF4"},
    {{9, 55}, "PAUSE SCAN: "},  {{10, 55}, "Alt F6"},  {{12, 55}, "PAUSE BUSY: "}, {{13, 55}, "Alt F7"},
    {{15, 55}, "SHIFT \xF1: "}, {{16, 55}, "Alt F8"},  {{21, 55}, "TIME "},        {{22, 55}, "DATE  "},
    {{21, 12}, "*  SKIP"},      {{22, 12}, "AF5"},     {{18, 55}, "MODE SCAN:"},   {{19, 55}, "Alt F9"},
    {{15, 46}, "SAV/LOD"},      {{16, 46}, "F8  CF8"}, {{21, 37}, "PRI"},          {{22, 37}, "CF1 CF2"},
    {{21, 3}, "REDRAW"},        {{22, 3}, "CF10"},
}};

// The meter's scale marks above its bars: green, then on row 5 the last
// three in red right after the green ones.
inline constexpr Cell kMeterMarksLow{6, 64};
inline constexpr Cell kMeterMarksHigh{5, 70};

// The busy lamp: a frame filled from a point inside it.
inline constexpr Frame kBusyLamp{{572, 103}, {620, 110}};
inline constexpr Point kBusyLampFill{574, 105};

// The meter's bars, kMeterBarHeight pixels high, drawn up from their foot;
// each is lit while the level is above its threshold.
struct MeterBar {
    int x, foot, threshold;
    std::uint8_t colour;
};
inline constexpr int kMeterBarHeight = 15;
inline constexpr std::array<MeterBar, 15> kMeterBars = {{
    {508, 110, -1, platform::colour::kLightGreen},
    {516, 110, 1, platform::colour::kLightGreen},
    {524, 110, 2, platform::colour::kLightGreen},
    {532, 110, 3, platform::colour::kLightGreen},
    {540, 110, 4, platform::colour::kLightGreen},
    {548, 108, 5, platform::colour::kLightGreen},
    {556, 104, 6, platform::colour::kLightGreen},
    {564, 98, 7, platform::colour::kLightGreen},
    {572, 98, 8, platform::colour::kLightGreen},
    {580, 98, 9, platform::colour::kLightRed},
    {588, 98, 10, platform::colour::kLightRed},
    {596, 98, 11, platform::colour::kLightRed},
    {604, 98, 12, platform::colour::kLightRed},
    {612, 98, 13, platform::colour::kLightRed},
    {620, 98, 14, platform::colour::kLightRed},
}};

// ---------------------------------------------------------------- display window

inline constexpr Cell kCreditLine{1, 13};

// Yellow, in drawing order.
inline constexpr std::array<Label, 7> kCaptions = {{
    {{2, 4}, "Frequency:"},
    {{2, 72}, "Step"},
    {{2, 31}, "Mode:"},
    {{2, 50}, "Limits"},
    {{4, 4}, "Name: "},
    {{5, 4}, "Group: "},
    {{7, 4}, "Priority:"},
}};

// Where the status display writes each value. The PAUSE SCAN, PAUSE BUSY
// and SHIFT values stand one column left of where their entries type.
inline constexpr Cell kFrequencyField{2, 14};
inline constexpr Cell kModeField{2, 36};
inline constexpr Cell kHighLimitField{3, 47};
inline constexpr Cell kStepField{3, 63};
inline constexpr Cell kLowLimitField{4, 47};
inline constexpr Cell kNameField{4, 15};  // the skip mark; the name proper from column 16
inline constexpr Cell kGroupField{5, 16};
inline constexpr Cell kPriorityField{7, 14};
inline constexpr Cell kPauseScanField{9, 66};
inline constexpr Cell kPauseBusyField{12, 66};
inline constexpr Cell kScanField{13, 16};
inline constexpr Cell kShiftField{15, 66};
inline constexpr Cell kAddAutField{16, 16};
inline constexpr Cell kScanModeField{18, 67};
inline constexpr Cell kTimeField{21, 67};
inline constexpr Cell kPriField{21, 41};
inline constexpr Cell kDateField{22, 67};
inline constexpr Cell kSkipField{22, 16};

// The message line, and what its wipe clears after the message's second.
inline constexpr Cell kMessageLine{7, 36};
inline constexpr int kMessageWidth = 25;

// The delete question stands on the message line; its wipe clears this much.
inline constexpr Cell kDeletePrompt = kMessageLine;
inline constexpr int kDeletePromptWidth = 19;

// ---------------------------------------------------------------- entries

// A typed entry over a field: `blanks` blanks from `clearColumn` wipe the
// value shown, and the typing is echoed from `inputColumn`.
struct EntryField {
    int row, clearColumn, blanks, inputColumn;
};

inline constexpr EntryField kFrequencyEntry{2, 14, 17, 15};
inline constexpr EntryField kStepEntry{3, 63, 15, 68};
inline constexpr EntryField kHighLimitEntry{3, 48, 14, 49};
inline constexpr EntryField kLowLimitEntry{4, 48, 14, 49};
inline constexpr EntryField kNameEntry{4, 16, 20, 16};
inline constexpr EntryField kGroupEntry{5, 16, 15, 16};
inline constexpr EntryField kPriorityEntry{7, 14, 15, 15};
inline constexpr EntryField kPauseScanEntry{9, 67, 7, 67};
inline constexpr EntryField kPauseBusyEntry{12, 67, 5, 67};
inline constexpr EntryField kShiftEntry{15, 67, 10, 67};

// ---------------------------------------------------------------- hit areas

// A left click (or Enter) inside `area` stands for `key`. The halves of
// SKIP, SAV/LOD and PRI give different keys, as their labels show.
struct HitArea {
    Button button;
    Area area;
    Key key;
    bool autoRepeat;  // the double arrows: a key on every pass while held
};

// Tested in this order; no two overlap.
inline constexpr std::array<HitArea, 29> kHitAreas = {{
    {Button::FrequencyKnob, {180, 260, 195, 275}, F(1), false},
    {Button::Step, {285, 346, 123, 161}, F(2), false},
    {Button::Mode, {285, 346, 171, 209}, F(3), false},
    {Button::LimitHi, {285, 346, 219, 255}, F(4), false},
    {Button::LimitLo, {285, 346, 267, 305}, F(5), false},
    {Button::Name, {357, 417, 123, 161}, F(6), false},
    {Button::Group, {357, 417, 171, 209}, F(7), false},
    {Button::List, {357, 417, 267, 305}, F(9), false},
    {Button::QuitKnob, {13, 66, 230, 279}, F(10), false},
    {Button::MClear, {85, 146, 123, 161}, AltF(1), false},
    {Button::Scan, {85, 146, 171, 209}, AltF(2), false},
    {Button::AddAut, {85, 146, 219, 255}, AltF(3), false},
    {Button::Setup, {85, 146, 267, 305}, AltF(4), false},
    {Button::Skip, {85, 146, 313, 331}, Char('*'), false},  // upper half
    {Button::Skip, {85, 146, 333, 351}, AltF(5), false},    // lower half
    {Button::PauseScan, {426, 618, 123, 159}, AltF(6), false},
    {Button::PauseBusy, {426, 618, 171, 209}, AltF(7), false},
    {Button::Shift, {426, 618, 219, 255}, AltF(8), false},
    {Button::ModeScan, {426, 618, 269, 305}, AltF(9), false},
    {Button::ShellKnob, {13, 70, 141, 198}, AltF(10), false},
    {Button::SingleDown, {151, 181, 123, 161}, kDown, false},
    {Button::SingleUp, {218, 247, 123, 161}, kUp, false},
    {Button::DoubleDown, {183, 212, 123, 161}, kDown, true},
    {Button::DoubleUp, {251, 279, 123, 161}, kUp, true},
    {Button::SavLod, {357, 385, 219, 255}, F(8), false},      // left half
    {Button::SavLod, {389, 417, 219, 255}, CtrlF(8), false},  // right half
    {Button::Pri, {316, 348, 318, 353}, CtrlF(2), false},     // right half
    {Button::Pri, {285, 312, 318, 353}, CtrlF(1), false},     // left half
    {Button::Redraw, {13, 73, 317, 353}, CtrlF(10), false},
}};

// ---------------------------------------------------------------- pointer

// Where the panel drawing, REDRAW and a limit entry put the pointer: on no
// button. Without a mouse driver the pointer reads as resting here, so the
// panel behaves the same with and without one.
inline constexpr Point kParkedPointer{212, 318};
static_assert(kParkedPointer.x == support::kNoMouseX && kParkedPointer.y == support::kNoMouseY,
              "a driverless pointer rests where the panel parks it");

// On the panel the pointer stays below the display window.
inline constexpr Limits kPanelPointerLimits{0, 122, 639, 479};

// A left click from this y down belongs to the band scope, which reads it
// itself; above it a click beside the buttons is a wrong key.
inline constexpr int kScopeClicksFromY = 387;

// ---------------------------------------------------------------- MODE SCAN

// The MODE SCAN key label, and the menu that takes its place.
inline constexpr int kModeScanRow = 19;
inline constexpr int kModeScanColumn = 55;

// While the pointer is at or right of x and at or below y it sits on the
// label, which the status display then leaves alone.
inline constexpr Point kModeScanLabelCorner{410, 250};

// While the button that opened the menu is held, the pointer is kept on
// this y, the menu row.
inline constexpr int kMenuHoldY = 302;

// Enter counts as a click only while the pointer's y is in this band.
inline constexpr Span kMenuEnterBand{287, 302};

// A click chooses by x alone, at any height.
struct MenuZone {
    Span x;
    Key key;
};

// Under " F1Freq ", "F2File " and "F3Group" (columns 55-62, 63-69, 70-76).
inline constexpr std::array<MenuZone, 3> kMenuZones = {{
    {{439, 487}, F(1)},
    {{495, 542}, F(2)},
    {{551, 615}, F(3)},
}};

// ---------------------------------------------------------------- band scope

// The scope's four text rows (25 to 28): the frequency labels at column 2.
inline constexpr int kScopeFirstRow = 25;
inline constexpr int kScopeRows = 4;
inline constexpr int kScopeLabelColumn = 2;

// Frame corners, drawn inclusive: the scope, and the label box on its left.
inline constexpr Frame kScopeFrame{{69, 384}, {639, 449}};
inline constexpr Frame kScopeLabelFrame{{0, 383}, {69, 449}};

// The trace of scope row 0 to 3 lies on this y; the label box has a short
// line there too.
constexpr int TraceY(int row) { return 393 + 16 * row; }

// Pixel columns of the trace: a row runs from kScopeLeft over kScopeRowWidth
// pixels; a marker beyond kScopeRight goes on to the next row.
inline constexpr int kScopeLeft = 70;
inline constexpr int kScopeRight = 638;
inline constexpr int kScopeRowWidth = 569;

// The pointing readout: the pointer's y picks scope row 1 to 4 by these
// bands, and its x must be kScopeLeft or more.
inline constexpr std::array<Span, 4> kReadoutBands = {{{384, 401}, {400, 417}, {416, 433}, {432, 449}}};
inline constexpr int kReadoutRow = 24;
inline constexpr int kReadoutColumn = 25;
inline constexpr int kReadoutWidth = 27;  // what a readout with nothing to show clears

// ---------------------------------------------------------------- choosers

// The memory list and the setup list share one paged chooser. Entry k
// ("a" + k - 1) stands on row k + rowOffset; the letter under the pointer is
// (y - hoverBase) / 16 rounded down, + "a"; a click above upClickBelow pages
// back, one below kChooserDownClickAbove pages on.
struct ChooserLayout {
    std::size_t perPage;
    int rowOffset;  // also the previous-page marker row
    int hoverBase;
    char lastLetter;
    int upClickBelow;
};

inline constexpr ChooserLayout kMemoryList{26, 1, 15, 'z', 16};
inline constexpr ChooserLayout kSetupList{25, 2, 31, 'y', 31};

// Where each entry's parts stand: the letter, then for a memory its
// frequency (a blank in front below 100 MHz), group at kMemoryGroupColumn and
// mode and name at kMemoryModeColumn; for a setup its three numbers ending
// before the end columns, then mode and description.
inline constexpr int kChooserLetterColumn = 2;
inline constexpr int kMemoryGroupColumn = 14;
inline constexpr int kMemoryModeColumn = 31;
inline constexpr std::array<int, 3> kSetupNumberEnds = {12, 22, 30};
inline constexpr int kSetupModeColumn = 33;
inline constexpr Cell kSetupHeading{1, 1};

inline constexpr int kChooserDownClickAbove = 430;
inline constexpr int kChooserPreviousRow = 1;  // previous-page sign
inline constexpr int kChooserLastRow = 28;     // next-page sign and marker row
inline constexpr int kChooserMarkerColumn = 12;
inline constexpr int kChooserSignColumn = 70;

// A chooser opens with the pointer here, free over the whole screen.
inline constexpr Point kChooserPointer{352, 445};
inline constexpr Limits kChooserPointerLimits{0, 0, 639, 479};

}  // namespace display::layout
