// Render: the panel's changing parts drawn from the working state, each part
// the pass or a wait has set due in ctx.panel, once: the priority look's
// frequency, the status display, TIME and DATE, the message line, the busy
// lamp with the meter and the band scope, the pointing readout. A second call
// draws nothing more. The main loop calls it at the end of every pass, and
// every wait first (core::ShowPanel), so no decision waits for its drawing.
#pragma once

#include "state/Context.h"

namespace display {

void Render(core::Context& ctx);

}  // namespace display
