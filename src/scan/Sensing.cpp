// SenseSignal and BusyWait: the readings of a pass and of a hold.
#include "scan/Sensing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "display/PanelLayout.h"
#include "log/HitRecorder.h"
#include "receiver/SerialLink.h"
#include "receiver/SignalSensing.h"
#include "support/Input.h"
#include "support/Message.h"
#include "support/Mouse.h"
#include "support/Pause.h"
#include "support/Sounds.h"

namespace scan {

namespace {

// One reading of the dwell, spread to its fixed share of a PAUSE BUSY unit.
std::optional<float> DwellReading(core::Context& ctx) {
    const double start = ctx.io.clock.Monotonic();
    auto pointed = SenseSignal(ctx);
    PAUSE(ctx, receiver::kDwellReadingSeconds - (ctx.io.clock.Monotonic() - start));
    return pointed;
}

// The hold's own looks at the busy line are readings for the hit log too.
bool BusyNow(core::Context& ctx) {
    const bool busy = receiver::ReadBusyLine(ctx);
    hitlog::NoteBusyLine(ctx, busy);
    return busy;
}

// What the link has to say: a recording played to its end stops a running
// scan, and a notice of its own (what a recording covers) is shown once.
void LinkNotices(core::Context& ctx) {
    auto& st = ctx.st;
    auto& link = receiver::Link(ctx);
    auto show = [&](const std::string& text) { support::ShowMessage(ctx, text); };
    if (const std::string notice = link.TakeNotice(); !notice.empty()) show(notice);
    if (link.Ended() && st.scanOn == core::kOn) {
        st.scanOn = core::kOff;
        show("END OF RECORDING");
    }
}

}  // namespace

std::optional<float> PointAtScope(core::Context& ctx) {
    namespace layout = display::layout;
    auto& st = ctx.st;
    const int y = support::MouseY(ctx);
    const int x = support::MouseX(ctx);

    int row = 0;
    for (int band = 0; band < layout::kScopeRows && row == 0; ++band) {
        if (layout::kReadoutBands[static_cast<std::size_t>(band)].Contains(y)) row = band + 1;
    }
    if (x < layout::kScopeLeft) row = 0;

    float pointFrequency = 0;
    const double span = static_cast<double>(st.highLimit) - st.lowLimit;
    // Equal limits or a zero step name no frequency: no readout, no tuning.
    if (span == 0 || st.step == 0) row = 0;
    if (row != 0) {
        const double columns = double(layout::kScopeRows) * layout::kScopeRowWidth;
        const double units = ((x - (layout::kScopeLeft - 1)) + double(layout::kScopeRowWidth) * (row - 1)) *
                             span / (columns * st.step);
        const double value = std::floor(units) * st.step + st.lowLimit;
        if (std::fabs(value) <= std::numeric_limits<float>::max())
            pointFrequency = static_cast<float>(value);
        else
            row = 0;
    }
    st.pointRow = row;
    st.pointFrequency = pointFrequency;
    ctx.panel.readoutDue = true;
    if (row != 0 && support::MouseButtons(ctx) == 1) return pointFrequency;
    return std::nullopt;
}

std::optional<float> SenseSignal(core::Context& ctx) {
    receiver::ReadSignal(ctx);
    LinkNotices(ctx);
    ctx.panel.signalDue = true;  // lamp, meter and scope of this reading
    return PointAtScope(ctx);
}

std::optional<float> BusyWait(core::Context& ctx) {
    auto& st = ctx.st;
    support::FallingScale(ctx);
    std::optional<float> pointed = SenseSignal(ctx);
    auto note = [&](std::optional<float> p) {
        if (p) pointed = p;
    };

    if (st.pauseBusy == 1) {
        for (;;) {
            support::PanelPause(ctx, 1);
            note(SenseSignal(ctx));
            // A key or a left click ends the hold; Esc is QUIT's key even here.
            if (support::KeyOrClick(ctx)) {
                st.scanOn = core::kOff;
                break;
            }
            if (BusyNow(ctx)) continue;
            support::PanelPause(ctx, 2);
            if (!BusyNow(ctx)) break;
        }
    } else {
        const float last = st.pauseBusy * 13.0f;
        if (last >= 0) {  // a negative (or NaN) count takes no reading
            // A single-precision counter stops counting at 2^24: so does the dwell.
            const double readings = std::min(std::floor(static_cast<double>(last)) + 1.0, 16777216.0);
            // Keys wait for the main loop; a long dwell still quits on Esc.
            const bool look = readings * receiver::kDwellReadingSeconds > support::kLongWaitSeconds;
            for (double i = 0; i < readings; ++i) {
                note(DwellReading(ctx));
                if (look) support::LookAtOperator(ctx);
            }
        }
    }

    if (st.pauseBusy != 0) support::EntryTone(ctx);
    return pointed;
}

}  // namespace scan
