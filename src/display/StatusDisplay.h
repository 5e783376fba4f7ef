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

void ShowStatus(core::Context& ctx);

// The TIME and DATE fields as ShowStatus writes them, rewritten only when
// they no longer show the clock's minute and day (a busy hold, a long pause);
// the text cursor and colour are left as they were.
void RefreshPanelClock(core::Context& ctx);

}  // namespace display
