// Start-up: mok.ini's 15 fields into the working state, the start mode, the
// start values; then the panel and the receiver channel.
#pragma once

#include <optional>
#include <string>

#include "state/Context.h"

namespace core {

inline constexpr const char* kConfigFile = "mok.ini";

// Fields 1-15 from the text of mok.ini and the values derived from them.
// Returns an error line when the text is short ("mok.ini: 9 of 15 fields"),
// when a field that holds a number does not ("mok.ini: step (field 8) is not
// a number"; an empty one reads as 0), or when the memory file name is one
// that the program itself writes or reads (ReservedNameReason).
std::optional<std::string> ReadConfiguration(const std::string& iniText, WorkingState& st);

// Why `name`, as a memory file in the current directory, would destroy or
// be destroyed by one of the program's own files (mok.ini, mok.set, mok.sav,
// mok.conf, their temporaries and locks); nothing when it is free to use.
std::optional<std::string> ReservedNameReason(const std::string& name);

// The device that comPort names ("1" /dev/ttyS0, "2" /dev/ttyS1, or a path);
// nothing when it names none.
std::optional<std::string> SerialDeviceFor(const std::string& comPort);

// Draw the panel and open the receiver channel; an error line on failure.
std::optional<std::string> StartUp(Context& ctx);

}  // namespace core
