// The typed entry field: the field is blanked, the line typed in colour 4 and
// echoed from the input column, ended by Enter; Backspace edits. A prompt of
// another colour (the delete question) has its answer echoed in its own.
#pragma once

#include <cstdint>
#include <string>

#include "core/Context.h"

namespace controls {

std::string ReadEntry(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn,
                      std::uint8_t echoColour = 4);

}  // namespace controls
