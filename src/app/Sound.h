// The sound of a run, as the options ask: the input a radio's speaker comes
// in on, the output an SDR's audio plays on, the demodulator beside the SDR
// link, and the recorder of hits. Opened before the main loop, closed after
// it (the recordings still open are finished then).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/Options.h"
#include "log/HitRecorder.h"
#include "platform/sdr/IqTap.h"

namespace app {

// The program's clock as the sound threads read it.
struct SoundClock {
    // Seconds on the program's monotonic clock, callable from any thread.
    std::function<double()> now;
    // Where the SDR's sample time lies on it when that is fixed (a
    // recording whose sample time is the clock); else the samples are
    // placed as they arrive.
    std::optional<double> sampleTimeOffset;
};

// Whether the run opens a sound device: a headless run then runs in real time.
bool UsesSoundDevice(const Options& o, bool sdr);

// Before any sound device opens (the window's tones too).
void PrepareSound();

class SoundSession {
public:
    SoundSession();
    ~SoundSession();
    SoundSession(const SoundSession&) = delete;
    SoundSession& operator=(const SoundSession&) = delete;

    // Hands the run's hits to the recorder (the hit log tells them); before
    // Open, and before the listeners that pass a hit's row on.
    void Listen(hitlog::Recorder& log, const std::string& logPath);
    // Opens what the options ask for; one line when it cannot. `sdr`: the
    // receiver hands over samples (its audio is demodulated, played and
    // recorded unless an input is given).
    std::optional<std::string> Open(const Options& o, bool sdr, const SoundClock& clock);
    bool Recording() const;
    // For the SDR link's SetIqTap; empty when there is no demodulator.
    sdr::IqTap Tap();
    // The end of the run: the sources stop, every recording is finished.
    void Close();
    // A recording that was lost, for stderr at the end ("" when none).
    std::string LastFailure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// --list-audio; false (and `error`) when there is no sound system.
bool ListAudio(std::ostream& out, std::string& error);

}  // namespace app
