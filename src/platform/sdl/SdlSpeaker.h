// The PC speaker on the sound device: a square wave queued to SDL audio,
// then the call waits out the tone on the program's clock, so tones take
// their time whether or not anything is heard. No sound device, or sound
// switched off, means silence and never an error.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace sdl {

class SdlSpeaker : public platform::Speaker {
public:
    SdlSpeaker(platform::Clock& clock, bool sound);
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    void Tone(int hz, double ticks) override;
    void Silence(double ticks) override;
    bool HasDevice() const { return device_ != 0; }

private:
    void Queue(int hz, double seconds);

    platform::Clock& clock_;
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    double phase_ = 0;  // carried over so back-to-back tones join without a click
    std::vector<std::int16_t> buffer_;
};

// The samples of `seconds` of a square wave at hz (0: silence) at `rate`,
// starting at `phase` (0..1, updated), with amplitude `level`.
void SquareWave(int hz, double seconds, int rate, std::int16_t level, double& phase,
                std::vector<std::int16_t>& out);

}  // namespace sdl
