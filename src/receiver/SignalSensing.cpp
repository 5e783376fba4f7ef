// The busy line, the level sources with auto-ranging, and the busy wait.
#include "receiver/SignalSensing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "display/SignalDisplay.h"
#include "log/HitRecorder.h"
#include "platform/KeyCodes.h"
#include "support/Mouse.h"
#include "support/Pause.h"
#include "support/Sounds.h"

namespace receiver {

namespace {

constexpr float kBusy = 64;

// One level byte from the "minix" interface: the first byte that arrives
// after the call, read on the open channel. Closing and reopening it for
// each reading would drop the receiver's line (and a pty refuses the
// reopen). Nothing when the interface stays silent past the time limit.
std::optional<float> ReadMinix(core::Context& ctx) {
    auto& port = ctx.io.serial;
    port.DiscardInput();
    const std::optional<std::uint8_t> byte = port.ReadByte(kMinixTimeoutSeconds);
    if (!byte) return std::nullopt;
    return static_cast<float>(*byte & ~0x40);
}

// One reading of the dwell, spread to its fixed share of a PAUSE BUSY unit.
void DwellReading(core::Context& ctx) {
    const double start = ctx.io.clock.Monotonic();
    SenseSignal(ctx);
    PAUSE(ctx, kDwellReadingSeconds - (ctx.io.clock.Monotonic() - start));
}

// A key or a left click (button alone) ends a hold; the key is used up.
// The hold's own looks at the busy line are readings for the hit log too.
bool BusyNow(core::Context& ctx) {
    const bool busy = ReadBusyLine(ctx) == kBusy;
    hitlog::NoteBusyLine(ctx, busy);
    return busy;
}

// Esc is QUIT's key even here.
bool HoldBroken(core::Context& ctx) {
    const bool click = support::MouseButtons(ctx) == 1;
    const std::string key = ctx.io.keyboard.Poll();
    if (key == keys::kEsc) throw platform::QuitRequest{};
    return click || !key.empty();
}

}  // namespace

float ReadBusyLine(core::Context& ctx) { return (ctx.io.serial.ModemStatus() & 0x40) ? kBusy : 0; }

void SenseSignal(core::Context& ctx) {
    auto& st = ctx.st;
    st.busyNow = ReadBusyLine(ctx);
    if (st.busyNow == kBusy) st.busySeen = 1;
    hitlog::NoteBusyLine(ctx, st.busyNow == kBusy);
    display::DrawBusyLamp(ctx);

    bool reading = true;
    if (st.signalInput == "minix") {
        // A silent interface keeps the last reading and level as they were.
        if (const std::optional<float> value = ReadMinix(ctx)) {
            st.levelFromReading = 1;
            st.signalReading = *value;
        } else {
            reading = false;
        }
    } else if (st.signalInput == "joy") {
        st.levelFromReading = 1;
        st.signalReading = static_cast<float>(ctx.io.gamePort.JoystickX());
    } else {
        st.signalLevel = st.busyNow == kBusy ? 20 : -1;
    }

    if (reading) {
        st.signalHigh = std::max(st.signalHigh, st.signalReading);
        st.signalLow = std::min(st.signalLow, st.signalReading);
        const float unit = (st.signalHigh - st.signalLow) / 15;
        if (unit != 0 && st.levelFromReading == 1) st.signalLevel = (st.signalReading - st.signalLow) / unit;
        hitlog::NoteLevel(ctx);
    }

    display::DrawMeter(ctx);
    display::DrawScope(ctx);
    display::PointingReadout(ctx);
}

void BusyWait(core::Context& ctx) {
    auto& st = ctx.st;
    support::FallingScale(ctx);
    SenseSignal(ctx);

    if (st.pauseBusy == 1) {
        for (;;) {
            support::PanelPause(ctx, 1);
            SenseSignal(ctx);
            if (HoldBroken(ctx)) {
                st.scanOn = 0;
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
            const bool look = readings * kDwellReadingSeconds > support::kLongWaitSeconds;
            for (double i = 0; i < readings; ++i) {
                DwellReading(ctx);
                if (look) support::LookAtOperator(ctx);
            }
        }
    }

    if (st.pauseBusy != 0) support::EntryTone(ctx);
}

}  // namespace receiver
