// The typed entry field: the field is blanked, the line typed in colour 4 and
// echoed from the input column, ended by Enter; Backspace edits.
#pragma once

#include <string>

#include "core/Context.h"

namespace controls {

std::string ReadEntry(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn);

}  // namespace controls
