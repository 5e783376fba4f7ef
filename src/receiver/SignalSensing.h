// The busy line (ring indicator of the modem status) and the signal level
// ("minix" bytes on the serial line, "joy" on the game port, or none).
#pragma once

#include "core/Context.h"

namespace receiver {

// 64 when the ring-indicator bit of the modem status is set, else 0.
float ReadBusyLine(core::Context& ctx);

// One reading with its lamp, meter, scope and pointing readout.
void SenseSignal(core::Context& ctx);

// Hold a running scan on a busy channel by the PAUSE BUSY rules.
void BusyWait(core::Context& ctx);

// How long a "minix" level byte is awaited before the old level is kept.
inline constexpr double kMinixTimeoutSeconds = 0.2;
// One dwell reading of BusyWait: a PAUSE BUSY unit of 13 readings is ~1 s.
inline constexpr double kDwellReadingSeconds = 1.0 / 13.0;

}  // namespace receiver
