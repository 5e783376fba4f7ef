// SAV (F8) and LOD (Ctrl-F8): the 14 operating settings in mok.sav.
#pragma once

#include <string>

#include "state/Context.h"

namespace memories {

inline constexpr const char* kSettingsFile = "mok.sav";

std::string FormatSettings(const core::WorkingState& st);
// Read the 14 fields into `st`; false (and `st` untouched) when the text is
// short or holds text where a number belongs.
bool ParseSettings(const std::string& data, core::WorkingState& st);

core::ScanEntry SaveSettings(core::Context& ctx);
core::ScanEntry LoadSettings(core::Context& ctx);

}  // namespace memories
