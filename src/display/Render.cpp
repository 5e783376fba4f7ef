#include "display/Render.h"

#include "display/MessageLine.h"
#include "display/PanelLayout.h"
#include "display/SignalDisplay.h"
#include "display/StatusDisplay.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"

namespace display {

namespace {

// Each due part once, cleared before it is drawn.
bool Take(bool& due) {
    const bool was = due;
    due = false;
    return was;
}

// The look's frequency in red where the status shows it; the status leaves
// that field alone while the look lasts.
void DrawPriorityLook(core::Context& ctx) {
    const float frequency = ctx.st.priorityFrequency;
    if (!HasSixOrSevenDigits(frequency)) return;
    auto& screen = ctx.io.screen;
    const auto colour = screen.Colour();
    screen.Locate(layout::kPriorityField.row, layout::kPriorityField.column);
    screen.SetColour(platform::colour::kRed);
    screen.Print(FormatHz(frequency), false);
    screen.SetColour(colour);
}

}  // namespace

void Render(core::Context& ctx) {
    auto& panel = ctx.panel;
    if (Take(panel.priorityLookDue)) DrawPriorityLook(ctx);
    if (Take(panel.statusDue)) ShowStatusHead(ctx);
    if (Take(panel.statusRestDue)) ShowStatusTail(ctx);
    if (Take(panel.clockDue)) RefreshPanelClock(ctx);
    if (Take(panel.messageDue)) DrawMessageLine(ctx);
    if (Take(panel.signalDue)) {
        DrawBusyLamp(ctx);
        DrawMeter(ctx);
        DrawScope(ctx);
    }
    if (Take(panel.readoutDue)) DrawReadout(ctx);
}

}  // namespace display
