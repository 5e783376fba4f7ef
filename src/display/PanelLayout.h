// The screen's geometry in one place: the panel's buttons and knobs with the
// pointer areas that stand for their keys, the MODE SCAN menu, the band scope
// and its pointing readout, the choosers, and where the pointer is parked.
// Drawing, hit testing and the tests all read these numbers.
// Pixels of the 640 x 480 screen; text rows and columns count from 1.
// Map: shapes and keys; buttons and knobs; hit areas; pointer; MODE SCAN;
// band scope; choosers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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
struct Frame {
    Point topLeft, bottomRight;
};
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

inline constexpr int kChooserDownClickAbove = 430;
inline constexpr int kChooserLastRow = 28;  // next-page sign and marker row
inline constexpr int kChooserMarkerColumn = 12;
inline constexpr int kChooserSignColumn = 70;

// A chooser opens with the pointer here, free over the whole screen.
inline constexpr Point kChooserPointer{352, 445};
inline constexpr Limits kChooserPointerLimits{0, 0, 639, 479};

}  // namespace display::layout
