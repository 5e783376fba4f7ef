// PAUSE: hold the program for a number of seconds on the monotonic clock,
// so a wait across midnight still ends on time; the panel is shown first.
// (The panel's long waits, which also keep an eye on the operator, are
// support::PanelPause.)
#pragma once

#include "state/Context.h"

void PAUSE(core::Context& ctx, double seconds);
