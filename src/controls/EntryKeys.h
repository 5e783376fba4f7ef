// F1 frequency, F2 step, F3 mode, F4 upper limit, F5 lower limit.
#pragma once

#include "state/Context.h"
#include "support/EntryValue.h"

namespace controls {

using support::kAbsoluteCeiling;
using support::kAbsoluteFloor;
inline constexpr float kStepCeiling = 10000000;

core::ScanEntry EnterFrequency(core::Context& ctx);
core::ScanEntry EnterStep(core::Context& ctx);
core::ScanEntry NextMode(core::Context& ctx);
core::ScanEntry EnterHighLimit(core::Context& ctx);
core::ScanEntry EnterLowLimit(core::Context& ctx);

// The mode cycle: take the entry under modeCursor (LSB after FM-W).
void TakeNextMode(core::WorkingState& st);

}  // namespace controls
