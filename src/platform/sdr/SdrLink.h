// The receiver link of an SDR: one worker thread owns the device, the socket
// or the file, keeps the power spectrum of the window it receives and the
// noise floor under it, and answers busy and level for any channel of the
// window from spectra captured after that window settled. The device is
// retuned only when the scan leaves the usable part of the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "platform/ReceiverLink.h"
#include "platform/sdr/IqTap.h"

namespace sdr {

// Busy at this many dB over the noise floor, unless --squelch says otherwise.
inline constexpr double kDefaultSquelchDb = 6.0;
// What a retune costs a recording made to retune for every channel (for
// comparison with receivers that see one channel at a time): an RTL-SDR's
// tuner settling, before the whole frame after it.
inline constexpr double kEmulatedRetuneSeconds = 0.005;

struct SdrOptions {
    std::string source;                // --source; empty: the first SoapySDR device
    std::optional<double> sampleRate;  // samples a second
    std::optional<double> centreHz;    // a raw recording's centre
    std::optional<double> gainDb;      // nothing: automatic gain
    double ppm = 0;
    std::optional<double> squelchDb;  // over the noise floor
    double iqSpeed = 1;               // a recording: times real time; 0 as fast as it goes
    bool retuneEvery = false;         // retune for every channel, as receivers of one channel do
    std::optional<double> settle;     // seconds after a retune; nothing: the device's own
    double timeLimit = 1.0;           // seconds a call may wait before the device counts as lost
};

class SdrLink : public platform::ReceiverLink {
public:
    SdrLink(SdrOptions options, platform::WaitPump pump);
    ~SdrLink() override;
    SdrLink(const SdrLink&) = delete;
    SdrLink& operator=(const SdrLink&) = delete;

    // The program's clock, before the first tuning. With `virtualClock` (the
    // headless machine) a recording's sample time is that clock: a reading
    // at time t sees the samples up to t. Without a clock the link keeps
    // its own (real time).
    void SetClock(platform::Clock& clock, bool virtualClock);
    // Called on the worker for every block of samples it reads.
    void SetIqTap(IqTap tap);

    std::optional<std::string> Open() override;
    bool Tune(const platform::TuneRequest& request) override;
    bool ReadBusy() override;
    bool HasLevelSource() const override { return true; }
    // The level over the noise floor in dB, 0 to 63.
    std::optional<float> ReadLevel() override;
    std::string Describe() const override;
    bool Connected() const override;
    std::string LastError() const;
    bool PacesScan() const override;
    bool Ended() const override;
    std::string TakeNotice() override;

    bool IsRecording() const;
    double SampleRate() const;
    // The centre of the window the last tuning asked for.
    double WindowCentre() const;
    // Retunes asked of the device since Open.
    std::uint64_t Retunes() const;

    struct Shared;

private:
    bool WaitFor(const std::function<bool()>& ready, double seconds);
    bool FreshFrame(bool markUsed);
    void Start();

    SdrOptions options_;
    platform::WaitPump pump_;
    std::shared_ptr<Shared> s_;
    std::thread worker_;
    platform::Clock* clock_ = nullptr;
    bool virtualClock_ = false;
    double clockStart_ = 0;
    bool started_ = false;

    // The channel last tuned, as the main thread sees it.
    bool tuned_ = false;
    double channelHz_ = 0;
    int modeIndex_ = 4;
    double lastHz_ = 0;
    int direction_ = 0;
    double stepHz_ = 0;
    bool usable_ = true;
    std::uint64_t lastSeq_ = 0;
    long long lastFrame_ = -1;
    std::optional<float> level_;
    bool spanTold_ = false;
    bool dcTold_ = false;
    std::string notice_;
};

}  // namespace sdr
