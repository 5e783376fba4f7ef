// Start-up: mok.ini's 15 fields into the working state, the start mode, the
// start values; then the panel and the receiver channel.
#pragma once

#include <optional>
#include <string>

#include "core/Context.h"

namespace core {

inline constexpr const char* kConfigFile = "mok.ini";

// Fields 1-15 from the text of mok.ini and the values derived from them.
// Returns an error line ("mok.ini: 9 of 15 fields") when the text is short.
std::optional<std::string> ReadConfiguration(const std::string& iniText, WorkingState& st);

// The device that comPort names ("1" /dev/ttyS0, "2" /dev/ttyS1, or a path);
// nothing when it names none.
std::optional<std::string> SerialDeviceFor(const std::string& comPort);

// Draw the panel and open the receiver channel; an error line on failure.
std::optional<std::string> StartUp(Context& ctx);

}  // namespace core
