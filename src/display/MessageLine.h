// ShowMessage: `message` in light red at row 7, column 36, a beep, one
// second, then the line is wiped. The one way the program reports.
#pragma once

#include "state/Context.h"

namespace display {

void ShowMessage(core::Context& ctx);

}  // namespace display
