// Sound devices through SDL2 audio: the list of outputs and inputs, a
// capture (the radio's speaker or line out into the computer) handed to a
// sink with the program's time, and a playback that plays what a source
// hands it with as little delay as the device allows.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Sound.h"

namespace sdl {

// Seconds on the program's monotonic clock, callable from any thread.
using TimeSource = std::function<double()>;

// Before SDL's sound first starts: short buffers from the sound server, so
// a capture's samples arrive (and are stamped) within tens of milliseconds.
void AskShortSoundDelays();

struct AudioDevices {
    std::vector<std::string> outputs, inputs;
};
// Nothing (and `error` says why) when there is no sound system.
std::optional<AudioDevices> ListAudioDevices(std::string& error);

class SdlCapture {
public:
    // `device` as --list-audio names it, or empty for the default input.
    // Mono at `rate`; each block reaches `sink` on SDL's audio thread.
    static std::unique_ptr<SdlCapture> Open(const std::string& device, int rate, platform::AudioSink& sink,
                                            TimeSource now, std::string& error);
    ~SdlCapture();
    SdlCapture(const SdlCapture&) = delete;
    SdlCapture& operator=(const SdlCapture&) = delete;

    struct Impl;

private:
    explicit SdlCapture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class SdlPlayback : public platform::AudioSink {
public:
    // `device` as --list-audio names it, or empty for the default output;
    // `volume` 0..100.
    static std::unique_ptr<SdlPlayback> Open(const std::string& device, int volume, TimeSource now,
                                             std::string& error);
    ~SdlPlayback() override;
    SdlPlayback(const SdlPlayback&) = delete;
    SdlPlayback& operator=(const SdlPlayback&) = delete;

    // 48 kHz audio to play now; what comes faster than the device plays is
    // dropped, so the delay stays short.
    void Audio(const platform::AudioBlock& block) override;
    // When the device last took a sound after silence (its first sample
    // went into the device's buffer), and how long that buffer is.
    double OnsetTime() const;
    double BufferSeconds() const;

    struct Impl;

private:
    explicit SdlPlayback(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace sdl
