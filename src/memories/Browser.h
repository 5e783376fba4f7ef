// The paged chooser: the memory list (F9, 26 to a page) and the band setups
// of mok.set (Alt-F4, 25 to a page).
#pragma once

#include <string>
#include <vector>

#include "state/Context.h"

namespace memories {

core::ScanEntry BrowseMemories(core::Context& ctx);
core::ScanEntry LoadBandSetup(core::Context& ctx);

// One setup of mok.set: limits, step, mode and a description.
struct BandSetup {
    float setupLow = 0;
    float setupHigh = 0;
    float setupStep = 0;
    std::string setupMode;
    std::string setupDescription;
};

// The setups of a mok.set text; a setup cut off by the end of the text is left out.
std::vector<BandSetup> ParseBandSetups(const std::string& data);

}  // namespace memories
