// Up and Down (by step, or to the next or previous memory of the file or
// group) and "+" / "-" (by the shift).
#pragma once

#include "state/Context.h"

namespace memories {
class MemoryList;
}

namespace controls {

core::ScanEntry StepUp(core::Context& ctx);
core::ScanEntry StepDown(core::Context& ctx);
// The same steps from their repeat point, when the skip stage met a marked
// memory: no manualMode reset.
core::ScanEntry RepeatUp(core::Context& ctx);
core::ScanEntry RepeatDown(core::Context& ctx);
core::ScanEntry ShiftUp(core::Context& ctx);
core::ScanEntry ShiftDown(core::Context& ctx);

// The memory searches of Up and Down in file or group mode, shared with the
// tests: Up to the first usable record above the frequency (from lowLimit - 1
// after the end of the range), Down to the last usable record below it (from
// highLimit after a pass without one); false when they give up after the
// second restart. Each leaves in `st` what reading the records from the top
// leaves: the fields of the last record read.
bool SearchUpMemories(core::WorkingState& st, const memories::MemoryList& records);
bool SearchDownMemories(core::WorkingState& st, const memories::MemoryList& records);

}  // namespace controls
