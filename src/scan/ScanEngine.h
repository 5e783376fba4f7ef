// The scan/monitor step that runs in every main-loop pass: priority look,
// advance, retune (fold into the limits), lookup, skip, show, busy stage.
#pragma once

#include "core/Context.h"

namespace scan {

core::StepResult ScanStep(core::Context& ctx);     // from the priority stage
core::StepResult ScanAdvance(core::Context& ctx);  // from the advance stage
core::StepResult ScanRetune(core::Context& ctx);   // from the retune stage
core::StepResult RunScan(core::Context& ctx, core::ScanEntry entry);

// "NO STATIONS FOUND": the message, group scan becomes file scan, the scan
// stops, wrapCount 0. The caller carries on with ScanRetune.
void NoStationsFound(core::Context& ctx);

}  // namespace scan
