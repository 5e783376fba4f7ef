// SendFrequencyAndMode, the only routine that tunes the receiver; on the
// serial line a frequency block and a mode block (platform/CommandBlock.h),
// each sent twice, with pauses of 0.05, 0.05, 0.05 and 0.1 s after them. A
// receiver that takes no data is waited for once a tuning, never once a block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Context.h"

namespace receiver {

// Code byte of a mode word, or nothing when the word is not a mode.
std::optional<std::uint8_t> ModeCode(const std::string& mode);

void SendFrequencyAndMode(core::Context& ctx);

// How long a block waits for a receiver that takes no data.
inline constexpr double kWriteLimitSeconds = 2.0;
// How often that wait asks the port again.
inline constexpr double kWritableCheckSeconds = 0.01;

}  // namespace receiver
