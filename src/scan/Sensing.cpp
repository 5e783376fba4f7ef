// SenseSignal and BusyWait: the readings of a pass and of a hold.
#include "scan/Sensing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "display/MessageLine.h"
#include "display/PanelWait.h"
#include "display/SignalDisplay.h"
#include "log/HitRecorder.h"
#include "receiver/SerialLink.h"
#include "receiver/SignalSensing.h"
#include "support/Input.h"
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
    auto show = [&](const std::string& text) {
        const std::string callersMessage = st.message;
        st.message = text;
        display::ShowMessage(ctx);
        st.message = callersMessage;
    };
    if (const std::string notice = link.TakeNotice(); !notice.empty()) show(notice);
    if (link.Ended() && st.scanOn == core::kOn) {
        st.scanOn = core::kOff;
        show("END OF RECORDING");
    }
}

}  // namespace

std::optional<float> SenseSignal(core::Context& ctx) {
    receiver::ReadSignal(ctx);
    LinkNotices(ctx);
    display::DrawBusyLamp(ctx);
    display::DrawMeter(ctx);
    display::DrawScope(ctx);
    return display::PointingReadout(ctx);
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
            display::PanelPause(ctx, 1);
            note(SenseSignal(ctx));
            // A key or a left click ends the hold; Esc is QUIT's key even here.
            if (support::KeyOrClick(ctx)) {
                st.scanOn = core::kOff;
                break;
            }
            if (BusyNow(ctx)) continue;
            display::PanelPause(ctx, 2);
            if (!BusyNow(ctx)) break;
        }
    } else {
        const float last = st.pauseBusy * 13.0f;
        if (last >= 0) {  // a negative (or NaN) count takes no reading
            // A single-precision counter stops counting at 2^24: so does the dwell.
            const double readings = std::min(std::floor(static_cast<double>(last)) + 1.0, 16777216.0);
            // Keys wait for the main loop; a long dwell still quits on Esc.
            const bool look = readings * receiver::kDwellReadingSeconds > display::kLongWaitSeconds;
            for (double i = 0; i < readings; ++i) {
                note(DwellReading(ctx));
                if (look) display::LookAtOperator(ctx);
            }
        }
    }

    if (st.pauseBusy != 0) support::EntryTone(ctx);
    return pointed;
}

}  // namespace scan
