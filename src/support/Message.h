// ShowMessage: the one way the program reports. The text stands on the
// message line for a second, with the message beep, and is then wiped; the
// caller hands over its text and waits the second.
#pragma once

#include <string_view>

#include "state/Context.h"

namespace support {

void ShowMessage(core::Context& ctx, std::string_view text);

// The same from beside the panel's own drawing (the hit log, whose messages
// come between the readings of a pass): the text colour and the cursor are
// left as they were.
void ShowMessageAside(core::Context& ctx, std::string_view text);

}  // namespace support
