// M CLEAR (Alt-F1): remove the memory of the current frequency after "y".
#pragma once

#include "state/Context.h"

namespace memories {

core::ScanEntry DeleteMemory(core::Context& ctx);

}  // namespace memories
