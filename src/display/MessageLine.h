// The message line: the panel's message (ctx.panel.message) in light red at
// row 7, column 36, or, once its second is over, the wipe of the line.
#pragma once

#include "state/Context.h"

namespace display {

void DrawMessageLine(core::Context& ctx);

}  // namespace display
