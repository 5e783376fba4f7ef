// ShowStatus writes the working state into the display window. FormatHz is
// the frequency text.
#pragma once

#include <string>

#include "state/Context.h"

namespace display {

// 15 characters, right-aligned: "  145.500.000 Hz" style from 100 Hz units.
std::string FormatHz(float value);
// True when a value's whole part has 6 or 7 digits, the rule of several fields.
bool HasSixOrSevenDigits(float value);

// The status display from the working state, with the clock and the pointer
// as the pass took them (ctx.panel.statusTime, statusPointerX/Y): fields 1-12,
// then 13-20 (the pointer is read between them).
void ShowStatusHead(core::Context& ctx);
void ShowStatusTail(core::Context& ctx);

// The TIME and DATE fields as ShowStatus writes them, from the clock now (a
// busy hold, a long pause); the text cursor and colour are left as they were.
void RefreshPanelClock(core::Context& ctx);

}  // namespace display
