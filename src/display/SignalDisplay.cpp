// Lamp, meter, band scope and pointing readout. Map: geometry tables; lamp;
// meter; marker position and the scope; the readout under the pointer.
#include "display/SignalDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "display/NumberText.h"
#include "display/PanelLayout.h"
#include "display/StatusDisplay.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"

namespace display {

namespace {

using namespace platform::colour;

using layout::kScopeLeft;
using layout::kScopeRight;
using layout::TraceY;
constexpr int kRowWidth = layout::kScopeRowWidth;
constexpr int kScopeColumns = layout::kScopeRows * kRowWidth;  // 2276
constexpr int kLastRow = layout::kScopeRows - 1;

void Rectangle(platform::Framebuffer& fb, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    fb.Line(x0, y0, x1, y0, colour);
    fb.Line(x1, y0, x1, y1, colour);
    fb.Line(x1, y1, x0, y1, colour);
    fb.Line(x0, y1, x0, y0, colour);
}

// Label text: no leading blank, at most 8 characters, and at least 7 so a
// shorter label wipes the digits of a longer one written before it.
std::string Label(float value) {
    std::string text = ScreenNumber(value);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    text = text.substr(0, 8);
    if (text.size() < 7) text.resize(7, ' ');
    return text;
}

// The marker position kept in scopeMarker (row x 1000 + x). Rows only run
// from 0 to 3 (a marker left of the scope stays in row 0 with a negative x,
// one beyond it stays in row 3 with a large x), so clamping the row reads
// back every position exactly instead of inventing one below the scope.
ScopePosition Decoded(float marker) {
    const double m = marker;
    if (!std::isfinite(m)) return {0, 0};
    const int row = static_cast<int>(std::clamp(std::floor(m / 1000.0), 0.0, double(kLastRow)));
    return {row, static_cast<int>(std::clamp(m - 1000.0 * row, -1e6, 1e6))};
}

}  // namespace

void DrawBusyLamp(core::Context& ctx) {
    auto& fb = ctx.io.screen;
    const std::uint8_t colour = ctx.st.busyNow ? kLightGreen : kDarkGrey;
    const layout::Frame& lamp = layout::kBusyLamp;
    Rectangle(fb, lamp.topLeft.x, lamp.topLeft.y, lamp.bottomRight.x, lamp.bottomRight.y, colour);
    fb.Paint(layout::kBusyLampFill.x, layout::kBusyLampFill.y, colour, colour);
}

void DrawMeter(core::Context& ctx) {
    auto& fb = ctx.io.screen;
    for (const layout::MeterBar& bar : layout::kMeterBars) {
        const bool lit = ctx.st.signalLevel > static_cast<float>(bar.threshold);
        fb.Line(bar.x, bar.foot, bar.x, bar.foot - (layout::kMeterBarHeight - 1),
                lit ? bar.colour : kDarkGrey);
    }
}

ScopePosition MarkerPosition(float frequency, float lowLimit, float highLimit) {
    const double span = static_cast<double>(highLimit) - lowLimit;
    if (span == 0) return {0, kScopeLeft};
    const double fraction = (static_cast<double>(frequency) - lowLimit) / span;
    if (!std::isfinite(fraction)) return {0, kScopeLeft};
    // Far outside the limits the position is off the screen anyway; the clamp
    // only keeps the arithmetic in range.
    const double column = std::clamp(std::floor(fraction * kScopeColumns), -1e6, 1e6);
    ScopePosition pos{0, static_cast<int>(column) + kScopeLeft - (frequency == highLimit ? 1 : 0)};
    for (int i = 0; i < kLastRow; ++i) {
        if (pos.x > kScopeRight) {
            pos.x -= kRowWidth;
            ++pos.row;
        }
    }
    return pos;
}

void DrawScope(core::Context& ctx) {
    auto& st = ctx.st;
    auto& fb = ctx.io.screen;

    for (const layout::Frame& f : {layout::kScopeFrame, layout::kScopeLabelFrame}) {
        Rectangle(fb, f.topLeft.x, f.topLeft.y, f.bottomRight.x, f.bottomRight.y, 4);
    }
    const int labelBoxRight = layout::kScopeLabelFrame.bottomRight.x - 1;
    for (int row = 0; row <= kLastRow; ++row) fb.Line(0, TraceY(row), labelBoxRight, TraceY(row), 4);

    const float span = st.highLimit - st.lowLimit;
    const std::array<float, 4> labels = {st.lowLimit, st.lowLimit + span / 4, st.lowLimit + span * 0.5f,
                                         st.lowLimit + span * 0.75f};
    fb.SetColour(kLightGrey);
    for (int i = 0; i < layout::kScopeRows; ++i) {
        fb.Locate(layout::kScopeFirstRow + i, layout::kScopeLabelColumn);
        fb.Print(Label(labels[i]), false);
    }

    const ScopePosition pos = MarkerPosition(st.frequency, st.lowLimit, st.highLimit);

    const ScopePosition old = Decoded(st.scopeMarker);
    const int oldY = TraceY(old.row);
    fb.PSet(old.x, oldY, kLightGrey);
    fb.PSet(old.x, oldY - 1, kBlack);
    fb.PSet(old.x, oldY - 2, kBlack);

    const int y = TraceY(pos.row);
    fb.PSet(pos.x, y, kWhite);
    fb.Line(pos.x, y, pos.x, y - 2, kWhite);
    st.scopeMarker = static_cast<float>(1000 * pos.row + pos.x);

    if (st.busyNow) fb.PSet(pos.x, y - 4, kYellow);
}

void DrawReadout(core::Context& ctx) {
    const auto& st = ctx.st;
    auto& fb = ctx.io.screen;
    fb.Locate(layout::kReadoutRow, layout::kReadoutColumn);
    if (st.pointRow == 0) {
        fb.Print(std::string(layout::kReadoutWidth, ' '), false);
        return;
    }
    fb.SetColour(kLightGreen);
    fb.Print("Pointing at", false);
    if (HasSixOrSevenDigits(st.pointFrequency)) fb.Print(FormatHz(st.pointFrequency), false);
}

}  // namespace display
