/*
 * Turns clock times into sample indices and keeps the samples in a fixed ring, where index n lives
 * in slot n % size, stamped with its index and channel. Write stamps the slots and advances head_;
 * Read compares the stamps to tell a match from silence or an overwritten sample. mutex_ guards
 * the slots' contents and head_, while the rate and ring size stay fixed after construction.
 */
#include "platform/sound/Timeline.h"

#include <algorithm>
#include <cmath>

namespace sound {

// 16000 samples a second for 30 seconds make 480000 slots; at least one is kept so that the modulo
// never divides by zero.
Timeline::Timeline(double rate, double seconds)
    : rate_(rate), slots_(static_cast<std::size_t>(std::max(1.0, std::ceil(rate * seconds)))) {}

std::int64_t Timeline::IndexOf(double time) const { return std::llround(time * rate_); }

bool Timeline::Write(const platform::AudioBlock& block) {
    if (std::abs(block.sampleRate - rate_) > 1e-6 || block.count == 0) return block.count == 0;
    const std::int64_t first = IndexOf(block.startTime);
    const auto size = static_cast<std::int64_t>(slots_.size());
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the newest `size` samples of a block longer than the ring stay.
    const std::int64_t count = static_cast<std::int64_t>(block.count);
    const std::int64_t skip = std::max<std::int64_t>(0, count - size);
    for (std::int64_t i = skip; i < count; ++i) {
        const std::int64_t index = first + i;
        if (index < 0 || index <= head_ - size) continue;  // older than the ring holds
        Slot& slot = slots_[static_cast<std::size_t>(index % size)];
        slot.index = index;
        slot.channel = block.channel;
        slot.value = block.samples[i];
    }
    // A block from the past may end before head_, which must not move back.
    head_ = std::max(head_, first + count);
    return true;
}

std::size_t Timeline::Read(std::int64_t from, std::size_t count, std::int64_t channel, float* out) const {
    const auto size = static_cast<std::int64_t>(slots_.size());
    std::size_t lost = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t index = from + static_cast<std::int64_t>(i);
        out[i] = 0;
        if (index < 0) continue;
        const Slot& slot = slots_[static_cast<std::size_t>(index % size)];
        // With 480000 slots, index 480005 takes slot 5, so a later read of index 5 counts as lost.
        if (slot.index > index) {
            ++lost;
            continue;
        }
        if (slot.index != index) continue;
        if (channel != platform::kAnyChannel && slot.channel != channel) continue;
        out[i] = slot.value;
    }
    return lost;
}

std::int64_t Timeline::Head() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_;
}

std::int64_t Timeline::Tail() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_ - static_cast<std::int64_t>(slots_.size());
}

}  // namespace sound
