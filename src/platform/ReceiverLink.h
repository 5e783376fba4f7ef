// The receiver link: the only thing the program knows of a receiver. One
// implementation per kind of receiver (serial command blocks, the simulated
// receiver, Hamlib, the rigctl text protocol, an SDR); each owns its own pacing.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What a tuning asks for. Links that speak in hertz and mode names use
// `frequency` and `mode`; the serial command blocks are built from the
// seven-digit text and the code byte of the last recognised mode word.
struct TuneRequest {
    float frequency = 0;  // 100 Hz units
    std::string mode;     // "LSB", "USB", "AM-N", "AM-W", "FM-N", "FM-W" (or a hand-edited word)
    std::string frequencyText;
    std::uint8_t modeCode = 10;
};

// The request's frequency in Hz: the one place a link turns the program's
// units into hertz.
inline double FrequencyHz(const TuneRequest& request) {
    return std::round(static_cast<double>(request.frequency) * 100.0);
}

class ReceiverLink {
public:
    virtual ~ReceiverLink() = default;
    // Reach the receiver at start-up; an error line when it cannot be reached.
    virtual std::optional<std::string> Open() = 0;
    // Command frequency and mode; false when the receiver could not be
    // reached (the link is then lost; every later call tries again).
    virtual bool Tune(const TuneRequest& request) = 0;
    // Whether a signal is present now; quiet when the link cannot tell.
    virtual bool ReadBusy() = 0;
    // Whether the link has a level source at all; without one the meter
    // shows busy or quiet.
    virtual bool HasLevelSource() const = 0;
    // The level now, in the link's own raw scale (0-63 for the rig links),
    // or nothing when no reading came (the last level stays shown).
    virtual std::optional<float> ReadLevel() = 0;
    // A ReadLevel reading on the 0-63 scale the rig links read in (what the
    // hit log records); sources with scales of their own say so.
    virtual int LevelOnScale(float reading) const {
        if (!(reading > 0)) return 0;
        return reading >= 63 ? 63 : static_cast<int>(reading);
    }
    // For the window title and messages: "gqrx at localhost:7356".
    virtual std::string Describe() const = 0;
    // False after a call that could not reach the receiver, until one that could.
    virtual bool Connected() const = 0;
    // Whether busy can be sensed at all (false: the scan never stops).
    virtual bool SensesBusy() const { return true; }
    // The first time after `seconds` (monotonic) at which ReadBusy or
    // ReadLevel can give another answer while the tuning stays; `seconds`
    // when the receiver may change at any time, infinity when never.
    virtual double NextChange(double seconds) const { return seconds; }
    // Whether its readings wait for the receiver's next look at the channel
    // (an SDR's next spectrum), so a running scan is paced by the link and
    // its passes need no stretching.
    virtual bool PacesScan() const { return false; }
    // A recording that has been played to its end: the scan stops.
    virtual bool Ended() const { return false; }
    // A message the link has for the operator, once ("" when none).
    virtual std::string TakeNotice() { return {}; }
};

// What the program does while a link call waits for a receiver.
struct WaitPump {
    // About every 10 ms while the call waits, so the window stays live
    // (presents, notices a close request); may throw QuitRequest.
    std::function<void()> live;
    // The real seconds since the call began or since the last report, while
    // it waits and once at its end: a virtual clock lets as much pass, so a
    // receiver that stalls costs a scripted run what it costs an operator.
    std::function<void(double)> waited;
};

}  // namespace platform
