// The typed entry field: the field is blanked, the line typed in red and
// echoed from the input column, ended by Enter; Backspace edits. A prompt of
// another colour (the delete question) has its answer echoed in its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Colours.h"
#include "state/Context.h"

namespace support {

std::string ReadEntry(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn,
                      std::uint8_t echoColour = platform::colour::kRed);

// The same field, which Esc also leaves: the row is then given back exactly
// as it was before the entry (the previous value shows again, colour and
// text cursor as they were) and no text is returned.
std::optional<std::string> ReadEntryOrEsc(core::Context& ctx, int row, int clearColumn, int blanks,
                                          int inputColumn);

}  // namespace support
