// The fixed picture of the program: body, display window, buttons, knobs,
// labels, meter scale, credit line and captions, then the mouse set-up.
#pragma once

#include "core/Context.h"

namespace display {

void DrawPanel(core::Context& ctx);    // beeps first (start-up, after SHELL)
void RedrawPanel(core::Context& ctx);  // no leading beep (after the browsers)

}  // namespace display
