// The pacing delay of a running scan and of every arrow step: 125
// microseconds per count, counting from 0 up to pauseScan x 80.
#pragma once

#include "state/Context.h"

namespace scan {

void PacingDelay(core::Context& ctx);

}  // namespace scan
