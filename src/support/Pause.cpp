#include "support/Pause.h"

#include <algorithm>

#include "display/StatusDisplay.h"
#include "platform/KeyCodes.h"

void PAUSE(core::Context& ctx, double seconds) {
    if (!(seconds > 0)) return;
    auto& clock = ctx.io.clock;
    const double end = clock.Monotonic() + seconds;
    // Sleep the remainder rather than spin: the clock may wake us early.
    for (double now = clock.Monotonic(); now < end; now = clock.Monotonic()) clock.Sleep(end - now);
}

namespace support {

void LookAtOperator(core::Context& ctx) {
    if (ctx.io.keyboard.Peek() == keys::kEsc) throw platform::QuitRequest{};
    display::RefreshPanelClock(ctx);
}

void PanelPause(core::Context& ctx, double seconds) {
    if (!(seconds > kLongWaitSeconds)) {
        PAUSE(ctx, seconds);
        return;
    }
    auto& clock = ctx.io.clock;
    const double end = clock.Monotonic() + seconds;
    LookAtOperator(ctx);
    for (double now = clock.Monotonic(); now < end; now = clock.Monotonic()) {
        clock.Sleep(std::min(end - now, kLookSeconds));
        LookAtOperator(ctx);
    }
}

}  // namespace support
