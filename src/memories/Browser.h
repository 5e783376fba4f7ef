// The paged chooser: the memory list (F9, 26 to a page) and the band setups
// of mok.set (Alt-F4, 25 to a page).
#pragma once

#include "core/Context.h"

namespace memories {

core::ScanEntry BrowseMemories(core::Context& ctx);
core::ScanEntry LoadBandSetup(core::Context& ctx);

}  // namespace memories
