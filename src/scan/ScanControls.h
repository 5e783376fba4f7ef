// The keys that set the scan engine's controls.
#pragma once

#include "state/Context.h"

namespace scan {

core::ScanEntry ToggleScan(core::Context& ctx);              // Alt-F2, space
core::ScanEntry ToggleAutoAdd(core::Context& ctx);           // Alt-F3
core::ScanEntry ToggleSkip(core::Context& ctx);              // Alt-F5
core::ScanEntry EnterPauseScan(core::Context& ctx);          // Alt-F6
core::ScanEntry EnterPauseBusy(core::Context& ctx);          // Alt-F7
core::ScanEntry EnterShift(core::Context& ctx);              // Alt-F8
core::ScanEntry ChooseScanMode(core::Context& ctx);          // Alt-F9
core::ScanEntry EnterPriorityFrequency(core::Context& ctx);  // Ctrl-F1
core::ScanEntry TogglePriority(core::Context& ctx);          // Ctrl-F2

}  // namespace scan
