// The demodulator beside the SDR link: the link's worker hands over every
// block (a copy, never waiting), and this worker demodulates the tuned
// channel. The sound card hears a channel only while the link calls it busy
// and the window has settled on it, so nothing of a channel the scan passes
// is heard; the recorder is given the channel's audio all the while it is
// tuned, and, when a channel turns busy, its past from the samples kept, so
// a recording's pre-roll holds the first syllable even when the scan came
// to the channel after the call began.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Sound.h"
#include "platform/dsp/Demodulator.h"
#include "platform/sdr/IqTap.h"

namespace dsp {

struct DemodOptions {
    // How far back a channel that turns busy is demodulated from the samples kept.
    double historySeconds = 0.6;
    // Blocks that wait longer than this (a machine too slow) are dropped.
    double queueSeconds = 0.5;
    // A recording is read as fast as the run asks: its reader waits for
    // room (up to a second) rather than lose blocks. A device never waits.
    bool waitForRoom = false;
    // Only blocks whose channel lies this far inside the window are heard
    // (a share of the sample rate from the centre).
    double usableShare = 0.45;
    // The link's sample time on the program's clock: a fixed offset (a
    // recording whose sample time is the clock); without one, as the blocks
    // arrive on `now` (a live device; callable from the link's thread);
    // without either, the same.
    std::optional<double> timeOffset;
    std::function<double()> now;
};

class DemodWorker {
public:
    // `speaker` is handed 48 kHz audio of a busy channel, `recorder` the
    // channel's audio at 16 kHz; either may be nullptr.
    DemodWorker(platform::AudioSink* speaker, platform::AudioSink* recorder, DemodOptions options = {});
    ~DemodWorker();
    DemodWorker(const DemodWorker&) = delete;
    DemodWorker& operator=(const DemodWorker&) = delete;

    // On the link's worker, for every block.
    void Take(const sdr::IqBlock& block);
    // What the link's SetIqTap takes.
    sdr::IqTap Tap() {
        return [this](const sdr::IqBlock& block) { Take(block); };
    }
    // Waits until every block handed over has been demodulated.
    void Drain();
    // Ends the worker (the blocks still waiting are demodulated first).
    void Stop();
    std::uint64_t Dropped() const;

private:
    struct Stored;
    struct Stream;
    void Run();
    double ProgramTime(const sdr::IqBlock& block);
    void Handle(const std::shared_ptr<Stored>& block);
    void Demodulate(const Stored& block, bool toSpeaker);
    // The channel turned busy: its past from the blocks kept.
    void Backfill(const Stored& now);

    DemodOptions options_;
    platform::AudioSink* speaker_;
    platform::AudioSink* recorder_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_, room_;
    std::deque<std::shared_ptr<Stored>> queue_;
    double queuedSeconds_ = 0;
    bool working_ = false;
    bool stop_ = false;
    std::uint64_t dropped_ = 0;
    // The live device's sample time against the clock (the link's thread).
    bool anchored_ = false;
    double anchor_ = 0;
    // The worker's own.
    std::deque<std::shared_ptr<Stored>> history_;
    double historyHeld_ = 0;
    std::unique_ptr<Stream> stream_;
    std::vector<float> audio_, recorded_;
    std::thread worker_;
};

}  // namespace dsp
