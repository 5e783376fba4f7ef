// NAME (F6), GROUP (F7) and the skip mark ("*") of the current memory.
#pragma once

#include "state/Context.h"

namespace memories {

core::ScanEntry EnterName(core::Context& ctx);
core::ScanEntry EnterGroup(core::Context& ctx);
core::ScanEntry ToggleSkipMark(core::Context& ctx);

}  // namespace memories
