// The serial command-block link: frequency and mode blocks on the receiver's
// serial line with their pauses, busy from the ring-indicator line, the level
// from the "minix" interface on the same line or the game port ("joy").
#pragma once

#include "platform/ReceiverLink.h"
#include "state/Context.h"

namespace receiver {

class SerialLink : public platform::ReceiverLink {
public:
    explicit SerialLink(core::Context& ctx) : ctx_(ctx) {}

    std::optional<std::string> Open() override;
    // The four blocks (frequency, mode, frequency, mode) with pauses of 0.05,
    // 0.05, 0.05 and 0.1 s after them; false when a block could not be written.
    bool Tune(const platform::TuneRequest& request) override;
    bool ReadBusy() override;
    bool HasLevelSource() const override;
    std::optional<float> ReadLevel() override;
    // "minix" bytes as they come (bit 6 cleared: over 63 counts as 63),
    // "joy" readings (0-255) / 4.
    int LevelOnScale(float reading) const override;
    std::string Describe() const override;
    bool Connected() const override { return connected_; }
    // The line's schedule, and the game port's when it gives the level.
    double NextChange(double seconds) const override;

private:
    core::Context& ctx_;
    bool connected_ = true;
};

// The link the program talks to: the app's, else the serial command-block
// link over the context's serial port.
platform::ReceiverLink& Link(core::Context& ctx);

// How long a "minix" level byte is awaited before the old level is kept.
inline constexpr double kMinixTimeoutSeconds = 0.2;

}  // namespace receiver
