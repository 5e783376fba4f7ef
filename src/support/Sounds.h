// The program's sounds. Every one is silent unless soundSwitch is "soundon".
#pragma once

#include "state/Context.h"

namespace support {

bool SoundOn(const core::Context& ctx);
void EntryTone(core::Context& ctx);      // 1300 Hz, 2 ticks
void EntryBeep(core::Context& ctx);      // EntryTone then 0.1 tick of silence (also the key click)
void MessageBeep(core::Context& ctx);    // 2300 Hz, 2 ticks
void FallingScale(core::Context& ctx);   // 1000 down to 300 Hz, each hz/1000 ticks
void DeleteWarning(core::Context& ctx);  // three times 2000 Hz 2 ticks, 1 tick silence

}  // namespace support
