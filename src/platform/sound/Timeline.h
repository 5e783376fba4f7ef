// The last stretch of audio by time, not by arrival: sample n of the ring
// is the moment n / rate on the program's clock, so a source that hands over
// a channel's past (the SDR's pre-roll) lands where it belongs. Sources
// write from their threads, the recorder's worker reads; one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Sound.h"

namespace sound {

class Timeline {
public:
    Timeline(double rate, double seconds);

    double Rate() const { return rate_; }
    std::int64_t IndexOf(double time) const;
    // Blocks at another rate are refused (false).
    bool Write(const platform::AudioBlock& block);
    // Samples [from, from + count) of `channel` (platform::kAnyChannel: any)
    // into `out`: silence where nothing of it was written. Returns how many
    // were overwritten before this read (lost).
    std::size_t Read(std::int64_t from, std::size_t count, std::int64_t channel, float* out) const;
    // One past the newest sample written; 0 before any.
    std::int64_t Head() const;
    // The oldest sample the ring can still hold.
    std::int64_t Tail() const;

private:
    struct Slot {
        std::int64_t index = -1;
        std::int64_t channel = platform::kAnyChannel;
        float value = 0;
    };
    double rate_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::int64_t head_ = 0;
};

}  // namespace sound
