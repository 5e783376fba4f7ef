#include "scan/Pacing.h"

#include <algorithm>
#include <cmath>

#include "support/Input.h"

namespace scan {

void PacingDelay(core::Context& ctx) {
    const float last = ctx.st.pauseScan * 80.0f;
    if (!(last >= 0)) return;  // a negative (or NaN) count runs no pass
    // A single-precision counter stops counting at 2^24: so does the delay.
    const double passes = std::min(std::floor(static_cast<double>(last)) + 1.0, 16777216.0);
    // Keys wait in the buffer for the main loop; a long delay still quits on Esc.
    support::PanelPause(ctx, passes * 125e-6);
}

}  // namespace scan
