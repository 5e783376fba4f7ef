// The busy and level readings a rig link's job brings back along with its own
// work (a tune reads both once it has settled): each handed out once while
// fresh, so the reading of a pass costs no second trip to the worker.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

struct Readings {
    std::optional<bool> busy;
    std::optional<float> level;  // 0-63
};

class FreshReadings {
public:
    // A reading older than this is taken again: a pacing delay, a hold or a
    // dwell wants the receiver as it is now.
    static constexpr std::chrono::milliseconds kFresh{50};

    void Keep(const Readings& readings) {
        readings_ = readings;
        at_ = std::chrono::steady_clock::now();
    }
    void Forget() { readings_ = {}; }
    std::optional<bool> TakeBusy() { return Take(readings_.busy); }
    std::optional<float> TakeLevel() { return Take(readings_.level); }

private:
    template <typename T>
    std::optional<T> Take(std::optional<T>& kept) {
        std::optional<T> out;
        if (kept && std::chrono::steady_clock::now() - at_ < kFresh) out = kept;
        kept.reset();
        return out;
    }

    Readings readings_;
    std::chrono::steady_clock::time_point at_{};
};

}  // namespace platform
