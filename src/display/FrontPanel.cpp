// The front panel: body, display window, buttons, knobs, labels, meter
// scale, credit line and captions, then the mouse set-up.
#include "display/FrontPanel.h"

#include <array>
#include <string>

#include "display/DrawCommands.h"
#include "display/PanelLayout.h"
#include "support/Mouse.h"
#include "support/Sounds.h"

namespace display {

namespace {

void Text(platform::Framebuffer& fb, layout::Cell at, std::uint8_t colour, std::string_view text,
          bool endLine = true) {
    fb.SetColour(colour);
    fb.Locate(at.row, at.column);
    fb.Print(text, endLine);
}

}  // namespace

std::string CreditLine() { return "mok " MOK_VERSION "  communications receiver control and scanner"; }

void DrawPanel(core::Context& ctx) {
    support::EntryTone(ctx);
    RedrawPanel(ctx);
}

void RedrawPanel(core::Context& ctx) {
    platform::Framebuffer& fb = ctx.io.screen;
    core::ShowPanel(ctx);  // what was decided before is drawn, then wiped, as it was
    support::MouseHide(ctx);
    fb.Clear();
    ctx.panel.clockShown.reset();

    if (ctx.st.endOfFileBeep == 1) support::EntryTone(ctx);
    ctx.st.endOfFileBeep = 0;

    Pen pen;
    DrawCommands(fb, pen, layout::kPanelBody);
    DrawCommands(fb, pen, layout::kDisplayWindow);

    for (const layout::ButtonBox& b : layout::kButtons) {
        const std::string w = std::to_string(b.w);
        const std::string h = std::to_string(layout::kButtonHeight);
        DrawCommands(fb, pen, "bm" + std::to_string(b.x) + "," + std::to_string(b.y));
        DrawCommands(fb, pen, "c0");
        DrawCommands(fb, pen, "r" + w + " d" + h + " l" + w + " u" + h);
        DrawCommands(fb, pen, "bf2");
        DrawCommands(fb, pen, "p0,0");
    }

    for (const layout::Knob& k : layout::kKnobs) {
        fb.Circle(k.centre.x, k.centre.y, k.radius, 0);
        DrawCommands(fb, pen, "bm" + std::to_string(k.fill.x) + "," + std::to_string(k.fill.y));
        DrawCommands(fb, pen, "p0,0");
    }

    for (const layout::Label& l : layout::kLabels) Text(fb, l.at, 15, l.text);

    // Meter scale: green marks, the last three red.
    Text(fb, layout::kMeterMarksLow, 10, "1 3 5");
    Text(fb, layout::kMeterMarksHigh, 10, "7 9 ", false);
    fb.SetColour(12);
    fb.Print("1 3 5", true);

    // Held to the top row, so an over-long credit cannot spill into the window.
    const auto room = static_cast<std::size_t>(platform::Framebuffer::kCols - layout::kCreditLine.column + 1);
    Text(fb, layout::kCreditLine, 7, std::string_view(ctx.st.creditLine).substr(0, room));

    for (const layout::Label& c : layout::kCaptions) Text(fb, c.at, 14, c.text);

    ctx.st.mousePresent = static_cast<std::int16_t>(support::MouseReset(ctx));
    if (ctx.st.mousePresent == -1) support::MouseShow(ctx);
    support::MouseSetPos(ctx, layout::kParkedPointer.x, layout::kParkedPointer.y);
    const layout::Limits& limits = layout::kPanelPointerLimits;
    support::MouseSetLimits(ctx, limits.xMin, limits.yMin, limits.xMax, limits.yMax);

    ctx.io.display.Refresh();
}

}  // namespace display
