// The status display and its number forms. Map: FormatHz and the digit
// rule; the field writer that never runs past the row; the panel clock; the
// status in its two parts.
#include "display/StatusDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "display/NumberText.h"
#include "display/PanelLayout.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"

namespace display {

namespace {

constexpr std::size_t kHzWidth = 15;
constexpr std::uint8_t kGreen = platform::colour::kLightGreen;
constexpr std::uint8_t kRed = platform::colour::kRed;
constexpr std::uint8_t kWhite = platform::colour::kWhite;

// Digits in groups of three from the right; at least `minDigits` of them.
std::string Grouped(std::uint64_t n, std::size_t minDigits) {
    std::string digits = std::to_string(n);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string RightAligned(const std::string& text) {
    return text.size() >= kHzWidth ? text : std::string(kHzWidth - text.size(), ' ') + text;
}

// Text from `at` on, cut at column 80 so it never wraps into the next row.
void PrintAt(core::Context& ctx, layout::Cell at, std::string_view text) {
    const std::size_t room = static_cast<std::size_t>(platform::Framebuffer::kCols - at.column + 1);
    ctx.io.screen.Locate(at.row, at.column);
    ctx.io.screen.Print(text.substr(0, room), false);
}

// Text cut or filled with blanks to exactly `width` characters.
std::string Fitted(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

void PrintFlag(core::Context& ctx, layout::Cell at, bool on) {
    auto& screen = ctx.io.screen;
    screen.SetColour(on ? kGreen : kRed);
    PrintAt(ctx, at, on ? " on" : "off");
    screen.SetColour(kGreen);
}

std::string TwoDigits(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

std::string TimeText(const platform::DateTime& now) {
    return TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
}

std::string DateText(const platform::DateTime& now) {
    return TwoDigits(now.day) + "-" + TwoDigits(now.month) + "-" + std::to_string(now.year);
}

}  // namespace

// Values up to 7 digits read exactly in Hz; wider ones (a step of 10000000)
// move to kHz, MHz, ..., rounded, so the text never leaves its 15
// characters. Fractions of a unit are shown to the Hz.
std::string FormatHz(float value) {
    const double hz = std::round(static_cast<double>(value) * 100.0);
    if (!std::isfinite(hz)) return RightAligned("*** Hz");
    const std::string sign = hz < 0 ? "-" : "";
    static constexpr std::array<const char*, 5> kUnits = {" Hz", " kHz", " MHz", " GHz", " THz"};
    double scale = 1;
    for (const char* unit : kUnits) {
        const double scaled = std::round(std::fabs(hz) / scale);
        // In Hz the units' digits come before the two of the hundreds: 0 is "000".
        const std::size_t minDigits = scale == 1 ? 3 : 1;
        scale *= 1000;
        if (scaled >= 1e15) continue;
        const std::string text = sign + Grouped(static_cast<std::uint64_t>(scaled), minDigits) + unit;
        if (text.size() <= kHzWidth) return RightAligned(text);
    }
    return RightAligned("*** Hz");
}

bool HasSixOrSevenDigits(float value) {
    const double whole = std::trunc(static_cast<double>(value));
    return whole >= 100000 && whole <= 9999999;
}

void RefreshPanelClock(core::Context& ctx) {
    auto& screen = ctx.io.screen;
    const platform::DateTime now = ctx.io.clock.Now();
    const int row = screen.CursorRow();
    const int col = screen.CursorCol();
    const std::uint8_t colour = screen.Colour();
    screen.SetColour(kGreen);
    PrintAt(ctx, layout::kTimeField, TimeText(now));
    PrintAt(ctx, layout::kDateField, DateText(now));
    ctx.panel.clockShown = now;
    screen.SetColour(colour);
    screen.Locate(row, col);
}

void ShowStatusHead(core::Context& ctx) {
    auto& st = ctx.st;
    auto& screen = ctx.io.screen;
    const platform::DateTime& now = ctx.panel.statusTime;
    screen.SetColour(kGreen);

    // 1 time of day
    PrintAt(ctx, layout::kTimeField, TimeText(now));
    // 2 frequency
    if (HasSixOrSevenDigits(st.frequency)) PrintAt(ctx, layout::kFrequencyField, FormatHz(st.frequency));
    // 3 step: FormatHz fits any value, so the field never shows a stale step
    PrintAt(ctx, layout::kStepField, FormatHz(st.step));
    // 4 PAUSE SCAN
    PrintAt(ctx, layout::kPauseScanField, ScreenNumber(st.pauseScan) + " " + "   ");
    // 5 mode, kept clear of the "Limits" caption at column 50
    PrintAt(ctx, layout::kModeField, (" " + st.mode + " ").substr(0, 14));
    // 6, 7 limits
    if (HasSixOrSevenDigits(st.lowLimit)) PrintAt(ctx, layout::kLowLimitField, FormatHz(st.lowLimit));
    if (HasSixOrSevenDigits(st.highLimit)) PrintAt(ctx, layout::kHighLimitField, FormatHz(st.highLimit));
    // 8-10 PRI, SCAN, SKIP
    PrintFlag(ctx, layout::kPriField, st.priorityOn != core::kOff);
    PrintFlag(ctx, layout::kScanField, st.scanOn != core::kOff);
    PrintFlag(ctx, layout::kSkipField, st.skipOff != core::kOn);
    // 11 SHIFT, 12 PAUSE BUSY
    PrintAt(ctx, layout::kShiftField, ScreenNumber(st.shift) + " " + "Khz   ");
    PrintAt(ctx, layout::kPauseBusyField, ScreenNumber(st.pauseBusy) + " " + "   ");
}

void ShowStatusTail(core::Context& ctx) {
    auto& st = ctx.st;
    auto& screen = ctx.io.screen;
    const platform::DateTime& now = ctx.panel.statusTime;
    // 13 MODE SCAN label, left alone while the pointer sits on it
    const int pointerY = ctx.panel.statusPointerY;
    const int pointerX = ctx.panel.statusPointerX;
    if (pointerY < layout::kModeScanLabelCorner.y || pointerX < layout::kModeScanLabelCorner.x) {
        screen.SetColour(kWhite);
        PrintAt(ctx, {layout::kModeScanRow, layout::kModeScanColumn}, "Alt F9" + std::string(17, ' '));
        screen.SetColour(kGreen);
    }
    // 14 date
    PrintAt(ctx, layout::kDateField, DateText(now));
    ctx.panel.clockShown = now;
    // 15, 16 name and group, 21 wide (a longer hand-edited text is cut)
    PrintAt(ctx, layout::kNameField, Fitted(st.shownName, 21));
    PrintAt(ctx, layout::kGroupField, Fitted(st.shownGroup, 21));
    // 18 MODE SCAN
    PrintAt(ctx, layout::kScanModeField, (st.scanMode.Word() + "      ").substr(0, 9));
    // 19 priority frequency
    if (HasSixOrSevenDigits(st.priorityFrequency) && st.priorityCheck == 0) {
        PrintAt(ctx, layout::kPriorityField, FormatHz(st.priorityFrequency));
    }
    // 20 ADD AUT
    PrintFlag(ctx, layout::kAddAutField, st.autoAddOn != core::kOff);

    screen.SetColour(kRed);
}

}  // namespace display
