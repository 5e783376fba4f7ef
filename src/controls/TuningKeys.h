// Up and Down (by step, or to the next or previous memory of the file or
// group) and "+" / "-" (by the shift).
#pragma once

#include "core/Context.h"

namespace controls {

core::ScanEntry StepUp(core::Context& ctx);
core::ScanEntry StepDown(core::Context& ctx);
// The same steps from their repeat point, when the skip stage met a marked
// memory: no manualMode reset.
core::ScanEntry RepeatUp(core::Context& ctx);
core::ScanEntry RepeatDown(core::Context& ctx);
core::ScanEntry ShiftUp(core::Context& ctx);
core::ScanEntry ShiftDown(core::Context& ctx);

}  // namespace controls
