// The fixed picture of the program: body, display window, buttons, knobs,
// labels, meter scale, credit line and captions, then the mouse set-up.
#pragma once

#include <string>

#include "state/Context.h"

namespace display {

void DrawPanel(core::Context& ctx);    // beeps first (start-up, after SHELL)
void RedrawPanel(core::Context& ctx);  // no leading beep (after the browsers)

// The program's one-line credit for the top row (columns 13 to 80, so at
// most 68 characters); start-up puts it into creditLine.
std::string CreditLine();

}  // namespace display
