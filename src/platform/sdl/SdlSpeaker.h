// The PC speaker on the sound device: a square wave queued to SDL audio,
// then the call waits out the tone on the program's clock, so tones take
// their time whether or not anything is heard. No sound device, or sound
// switched off, means silence and never an error. SDL's audio starts with
// Start() (after the window's first frame: it can take a good part of a
// second) or the first tone; the device is opened at the first tone and
// closed again after a quiet spell, so an idle program keeps no sound
// stream running.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Platform.h"

namespace sdl {

class SdlSpeaker : public platform::Speaker {
public:
    SdlSpeaker(platform::Clock& clock, bool sound);
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // Until Start(), tones and silences are held, to be played once sound
    // has started, and their time is handed to `owe` (the program's clock
    // runs ahead by it and a later wait sleeps it), so a tone made before the
    // window's first frame does not keep the panel from showing.
    void HoldUntilStart(std::function<void(double)> owe) { owe_ = std::move(owe); }
    // Starts SDL's audio, once (without sound: nothing), and plays what was held.
    void Start();
    void Tone(int hz, double ticks) override;
    void Silence(double ticks) override;
    // Called while the program idles: closes the device once all is played
    // and nothing has sounded for a while.
    void CloseIfQuiet(double now);

private:
    bool OpenDevice();
    void Queue(int hz, double seconds);

    platform::Clock& clock_;
    bool sound_ = false;
    bool started_ = false;
    bool available_ = false;  // the audio subsystem came up with a real driver
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    double phase_ = 0;  // carried over so back-to-back tones join without a click
    double lastSound_ = 0;
    std::function<void(double)> owe_;
    struct Held {
        int hz;
        double seconds;
    };
    std::vector<Held> held_;
    std::vector<std::int16_t> buffer_;
};

// The samples of `seconds` of a square wave at hz (0: silence) at `rate`,
// starting at `phase` (0..1, updated), with amplitude `level`.
void SquareWave(int hz, double seconds, int rate, std::int16_t level, double& phase,
                std::vector<std::int16_t>& out);

}  // namespace sdl
