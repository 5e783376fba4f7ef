/*
 * Slices a long wait against one fixed monotonic deadline, so time spent on the clock and keyboard
 * between sleeps does not add up.
 */
#include "display/PanelWait.h"

#include <algorithm>

#include "display/StatusDisplay.h"
#include "platform/KeyCodes.h"
#include "support/Pause.h"

namespace display {

void LookAtOperator(core::Context& ctx) {
    if (ctx.io.keyboard.Peek() == keys::kEsc) throw platform::QuitRequest{};
    RefreshPanelClock(ctx);
}

void PanelPause(core::Context& ctx, double seconds) {
    // Negated so that a NaN also takes the plain PAUSE, as exactly 0.5 does.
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

}  // namespace display
