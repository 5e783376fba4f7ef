// SendFrequencyAndMode, the only routine that tunes the receiver; on the
// serial line a frequency block and a mode block (platform/CommandBlock.h),
// each sent twice, with pauses of 0.05, 0.05, 0.05 and 0.1 s after them. A
// receiver that takes no data is waited for once a tuning, never once a block.
#pragma once

#include <cstdint>
#include <string>

#include "state/Context.h"

namespace receiver {

void SendFrequencyAndMode(core::Context& ctx);

// After the calls of a tuning or a reading: whether the receiver is lost
// (the link's last call did not get through), and "RECEIVER NOT CONNECTED"
// when it has just been lost or has stayed lost kLostReminderSeconds since
// the operator was last told.
void NoteReachability(core::Context& ctx);
inline constexpr double kLostReminderSeconds = 10.0;

// How long a block waits for a receiver that takes no data.
inline constexpr double kWriteLimitSeconds = 2.0;
// How often that wait asks the port again.
inline constexpr double kWritableCheckSeconds = 0.01;

}  // namespace receiver
