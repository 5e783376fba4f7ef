#include "support/Pause.h"

void PAUSE(core::Context& ctx, double seconds) {
    if (!(seconds > 0)) return;
    core::ShowPanel(ctx);
    auto& clock = ctx.io.clock;
    const double end = clock.Monotonic() + seconds;
    // Sleep the remainder rather than spin: the clock may wake us early.
    for (double now = clock.Monotonic(); now < end; now = clock.Monotonic()) clock.Sleep(end - now);
}
