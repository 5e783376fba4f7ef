// PAUSE: hold the program for a number of seconds on the monotonic clock,
// so a wait across midnight still ends on time. (The panel's long waits,
// which also keep an eye on the operator, are display::PanelPause.)
#pragma once

#include "state/Context.h"

void PAUSE(core::Context& ctx, double seconds);
