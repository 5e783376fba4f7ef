// The waits of the panel: a pause longer than half a second keeps the panel
// live while it runs (the clock fields current, the window serviced) and
// lets an Esc end the program as QUIT does.
#pragma once

#include "state/Context.h"

namespace display {

// A wait longer than this looks at the operator while it runs ...
inline constexpr double kLongWaitSeconds = 0.5;
// ... this often.
inline constexpr double kLookSeconds = 0.25;

// A wait of the panel (the pacing delay, the busy hold, the priority look,
// the wait for a receiver that takes no data): PAUSE, and when it is longer
// than half a second, LookAtOperator before, between slices and after.
void PanelPause(core::Context& ctx, double seconds);

// What a long wait at the panel does while it runs: an Esc first in the
// keyboard buffer (the next key the panel would read) ends the program as
// QUIT does, by platform::QuitRequest, which the main loop answers with
// QUIT's ending; the keys before the panel's turn stay where they are. The
// panel clock is kept current, and the peek keeps the window live (and sees
// it closed).
void LookAtOperator(core::Context& ctx);

}  // namespace display
