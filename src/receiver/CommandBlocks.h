// The receiver's wire format and SendFrequencyAndMode, the only routine that
// writes to the receiver: a frequency block and a mode block, each sent
// twice, with pauses of 0.05, 0.05, 0.05 and 0.1 s after them. A receiver
// that takes no data is waited for once a tuning, never once a block.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "state/Context.h"

namespace receiver {

using Block = std::array<std::uint8_t, 6>;

// The four packed-decimal frequency bytes of a (padded) seven-digit text.
std::array<std::uint8_t, 4> FrequencyBytes(const std::string& frequencyText);

Block FrequencyBlock(const std::array<std::uint8_t, 4>& bytes);
Block ModeBlock(std::uint8_t code, const std::array<std::uint8_t, 4>& bytes);

void SendFrequencyAndMode(core::Context& ctx);

// How long a block waits for a receiver that takes no data.
inline constexpr double kWriteLimitSeconds = 2.0;
// How often that wait asks the port again.
inline constexpr double kWritableCheckSeconds = 0.01;

}  // namespace receiver
