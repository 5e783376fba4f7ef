// One look at the receiver through its link: the busy line and the level,
// auto-ranged onto the meter's scale. Nothing here draws.
#pragma once

#include "state/Context.h"

namespace receiver {

// True when the receiver reports a signal (the ring indicator of the serial
// line, or what the link senses).
bool ReadBusyLine(core::Context& ctx);

// busyNow and busySeen from the busy line; the level reading by the link's
// level source, widening signalHigh and signalLow and setting signalLevel;
// without a source, signalLevel 20 for busy and -1 for quiet.
void ReadSignal(core::Context& ctx);

// One dwell reading of BusyWait: a PAUSE BUSY unit of 13 readings is ~1 s.
inline constexpr double kDwellReadingSeconds = 1.0 / 13.0;

}  // namespace receiver
