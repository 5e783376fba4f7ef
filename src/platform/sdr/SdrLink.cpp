// Map: the state the worker shares with the main thread; the worker (open,
// retune, read a block, its spectrum, the tap, losing and finding the
// device again); the main thread's calls (tune, the fresh frame a reading
// waits for, busy and level).
//
// Samples are counted from the first one read; frame k holds the samples
// [k * hop, k * hop + size) and is settled when its first sample came at or
// after the settling point of the last retune.
#include "platform/sdr/SdrLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/sdr/RecordingSource.h"
#include "platform/sdr/RtlTcpSource.h"
#include "platform/sdr/SourceSpec.h"
#include "platform/sdr/Spectrum.h"
#include "platform/sdr/WindowPlan.h"
#ifdef MOK_HAVE_SOAPY
#include "platform/sdr/SoapySource.h"
#endif

namespace sdr {

namespace {

using Steady = std::chrono::steady_clock;

double SteadyNow() { return std::chrono::duration<double>(Steady::now().time_since_epoch()).count(); }

// A device that has gone is looked for again this often.
constexpr double kRetrySeconds = 1.0;
// How long opening a device may take (a USB device's firmware, a far server).
constexpr double kOpenSeconds = 8.0;
// How long a stream may take to hand over its first samples: a sound card's
// IQ through PulseAudio took 1.85 s, more than a call may wait later.
constexpr double kFirstSamplesSeconds = 5.0;
// The DC spike's leakage through the window: its main lobe is 4 bins each side.
constexpr double kDcGuardBins = 4.5;
// How often a wait lets the panel live.
constexpr double kPumpSeconds = 0.01;
// How far the readings may lag the newest frame before they skip ahead:
// rtl_tcp's bursts of 55 ms, with room to spare.
constexpr double kBacklogSeconds = 0.07;

}  // namespace

struct SdrLink::Shared {
    std::mutex mutex;
    std::condition_variable changed;  // any of the state below
    std::unique_ptr<IqSource> source;
    bool recording = false;
    bool retuneEvery = false;
    double timeLimit = 1.0;
    double iqSpeed = 1;
    std::optional<double> settle;
    double squelchDb = kDefaultSquelchDb;

    // Fixed once open.
    double rate = 0;
    std::size_t size = 0;
    std::size_t hop = 0;
    double dcGuardHz = 0;
    std::uint64_t length = 0;  // a recording's samples
    std::string description;

    // Set by the main thread.
    bool stop = false;
    bool run = false;                // the worker may read
    bool driven = false;             // reads only up to `target`
    std::uint64_t target = 0;        // driven: read up to this sample
    double wantedCentre = 0;         // the window the main thread wants
    std::uint64_t wantedWindow = 0;  // counts the windows asked for
    std::uint64_t retunes = 0;
    // The channel, for the tap's busy.
    double channelHz = 0;
    int modeIndex = 4;
    bool channelSet = false;

    // Set by the worker.
    std::optional<std::string> openResult;
    bool opened = false;
    bool lost = false;
    bool ended = false;
    std::string error;
    std::uint64_t position = 0;  // samples read
    std::uint64_t window = 0;    // the window the samples now come from
    double centre = 0;
    std::uint64_t settleFrom = 0;

    // What a call may wait (under the mutex): longer until the first samples.
    double CallLimit() const { return position == 0 ? std::max(timeLimit, kFirstSamplesSeconds) : timeLimit; }

    // The latest frames, oldest overwritten first: a device hands on its
    // samples in bursts (rtl_tcp 55 ms at a time), and the readings take
    // the frames of a burst one by one.
    struct Frame {
        std::uint64_t seq = 0;  // 0: none yet
        std::uint64_t window = 0;
        double centre = 0;
        bool settled = false;
        std::uint64_t end = 0;  // the sample after its last
        float floor = 0;
        std::vector<float> power;
    };
    std::vector<Frame> frames;
    std::uint64_t seq = 0;  // the newest frame's
    std::uint64_t newestEnd = 0;

    // The first frame after `after` that a reading of window `window` may
    // use; nothing when none is in yet. A reader that has fallen more than
    // the backlog behind goes on from the newest.
    const Frame* NextFrame(std::uint64_t after, std::uint64_t window) const {
        const Frame* best = nullptr;
        const std::uint64_t oldest = seq > backlog ? seq - backlog : 0;
        after = std::max(after, oldest);
        for (const Frame& f : frames)
            if (f.seq > after && f.settled && f.window == window && (!best || f.seq < best->seq)) best = &f;
        return best;
    }
    const Frame* FrameEnding(std::uint64_t end) const {
        for (const Frame& f : frames)
            if (f.seq != 0 && f.end == end) return &f;
        return nullptr;
    }
    std::uint64_t backlog = 0;

    std::mutex tapMutex;
    IqTap tap;

    std::uint64_t SettleSamples() const {
        double seconds = settle.value_or(0);
        if (!recording && !settle) seconds = source->SettleSeconds();
        if (recording && !settle) seconds = kEmulatedRetuneSeconds;
        return static_cast<std::uint64_t>(std::ceil(seconds * rate));
    }

    Window WindowAt(double c) const { return {c, rate, dcGuardHz}; }

    void Worker();
    void ApplyWindow(std::unique_lock<std::mutex>& lock);
    bool Reopen(std::unique_lock<std::mutex>& lock);
};

void SdrLink::Shared::ApplyWindow(std::unique_lock<std::mutex>& lock) {
    const double c = wantedCentre;
    const std::uint64_t id = wantedWindow;
    if (!recording) {
        lock.unlock();
        const bool ok = source->Retune(c);
        lock.lock();
        if (!ok) {
            lost = true;
            error = source->Error();
            changed.notify_all();
            return;
        }
    }
    centre = recording ? source->CentreHz() : c;
    window = id;
    settleFrom = position + SettleSamples();
    changed.notify_all();
}

bool SdrLink::Shared::Reopen(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    source->Close();
    auto failed = source->Open();
    lock.lock();
    if (failed) {
        error = *failed;
        return false;
    }
    lost = false;
    error.clear();
    // Back where the scan wants it, as after any retune.
    wantedWindow += 1;
    ApplyWindow(lock);
    return !lost;
}

void SdrLink::Shared::Worker() {
    std::unique_lock lock(mutex);
    lock.unlock();
    auto failed = source->Open();
    lock.lock();
    openResult = failed ? *failed : std::string();
    if (failed) {
        changed.notify_all();
        return;
    }
    rate = source->SampleRate();
    size = FrameSizeFor(rate);
    hop = size / 2;
    dcGuardHz = kDcGuardBins * rate / static_cast<double>(size);
    centre = wantedCentre = source->CentreHz();
    if (auto* r = dynamic_cast<RecordingSource*>(source.get())) length = r->Length();
    description = source->Describe();
    backlog = static_cast<std::uint64_t>(std::ceil(kBacklogSeconds * rate / static_cast<double>(hop)));
    frames.resize(backlog + 8);
    opened = true;
    changed.notify_all();

    Spectrum spectrum(size);
    std::vector<std::complex<float>> ring(size);
    std::vector<std::complex<float>> block(hop);
    std::vector<float> power(size);
    std::vector<float> scratch;
    std::uint64_t filled = 0;  // samples in the ring since the last window change
    std::uint64_t ringWindow = window;
    double paceStart = 0;

    while (!stop) {
        changed.wait(lock, [&] {
            if (stop || !run) return stop;
            if (lost || ended) return !ended;  // a lost device is looked for; an ended file waits
            if (wantedWindow != window) return true;
            return !driven || target > position;
        });
        if (stop) break;
        if (lost) {
            if (changed.wait_for(lock, std::chrono::duration<double>(kRetrySeconds), [&] { return stop; }))
                break;
            Reopen(lock);
            continue;
        }
        // A driven reader reads up to where it was asked first: a retune
        // happens at the sample the program's clock has reached.
        if (wantedWindow != window && !(driven && target > position)) {
            ApplyWindow(lock);
            continue;
        }
        const bool pace = recording && !driven && iqSpeed > 0;
        if (pace && paceStart == 0)
            paceStart = SteadyNow() - static_cast<double>(position) / (rate * iqSpeed);
        const std::uint64_t start = position;
        const double readLimit = CallLimit();
        lock.unlock();
        if (pace) {
            const double due = paceStart + static_cast<double>(start + hop) / (rate * iqSpeed);
            const double wait = due - SteadyNow();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.05)));
            if (SteadyNow() < due) {
                lock.lock();
                continue;  // looks at the main thread's wishes again first
            }
        }
        const IqSource::ReadResult got = source->Read(block.data(), hop, readLimit);
        lock.lock();
        if (got.status == IqSource::Status::Lost) {
            lost = true;
            error = source->Error();
            filled = 0;
            changed.notify_all();
            continue;
        }
        if (got.count < hop) {
            // A part block at the end of a recording makes no frame.
            ended = true;
            changed.notify_all();
            continue;
        }
        if (ringWindow != window) {
            ringWindow = window;
            filled = 0;
        }
        position += hop;
        filled += hop;
        std::move(ring.begin() + static_cast<long>(hop), ring.end(), ring.begin());
        std::copy(block.begin(), block.end(), ring.end() - static_cast<long>(hop));
        const bool settled = start + hop >= settleFrom + size && filled >= size;
        const double atCentre = centre;
        const double channel = channelHz;
        const int mode = modeIndex;
        const bool haveChannel = channelSet;
        const double squelch = squelchDb;
        const Window w = WindowAt(atCentre);
        lock.unlock();

        bool busy = false;
        float frameFloor = 0;
        if (filled >= size) {
            spectrum.Compute(ring.data(), power);
            frameFloor = NoiseFloor(power, w, scratch);
            const Band band = ChannelBand(channel, mode);
            if (haveChannel && settled && Holds(w, band))
                busy = LevelOverFloorDb(power, BinsOf(band, atCentre, rate, size), frameFloor) >= squelch;
        }
        {
            std::lock_guard tapLock(tapMutex);
            if (tap) {
                IqBlock b;
                b.samples = block.data();
                b.count = hop;
                b.sampleRate = rate;
                b.centreHz = atCentre;
                b.startTime = static_cast<double>(start) / rate;
                // The block is the frame's newer half: settled with the frame.
                b.settled = start >= settleFrom;
                b.channelHz = channel;
                b.modeIndex = mode;
                b.busy = busy;
                tap(b);
            }
        }
        lock.lock();
        if (filled >= size) {
            ++seq;
            Frame& f = frames[seq % frames.size()];
            f.power.swap(power);
            f.seq = seq;
            f.floor = frameFloor;
            f.centre = atCentre;
            f.window = ringWindow;
            f.settled = settled;
            f.end = position;
            newestEnd = position;
        }
        changed.notify_all();
    }
}

// --- the main thread ---

namespace {

std::variant<std::unique_ptr<IqSource>, std::string> MakeSource(const SdrOptions& o, bool& recording) {
    auto parsed = ParseSourceSpec(o.source);
    if (auto* why = std::get_if<std::string>(&parsed)) return "--source " + *why;
    const SourceSpec& spec = std::get<SourceSpec>(parsed);
    DeviceSettings device;
    device.sampleRate = o.sampleRate.value_or(0);
    device.centreHz = o.centreHz.value_or(145e6);
    device.gainDb = o.gainDb;
    device.ppm = o.ppm;
    device.settle = o.settle;
    recording = spec.IsRecording();
    switch (spec.kind) {
        case SourceSpec::Kind::RtlTcp:
            return std::unique_ptr<IqSource>(std::make_unique<RtlTcpSource>(spec.host, spec.port, device));
        case SourceSpec::Kind::Sigmf:
        case SourceSpec::Kind::Raw:
            return std::unique_ptr<IqSource>(
                std::make_unique<RecordingSource>(spec, o.sampleRate, o.centreHz));
        case SourceSpec::Kind::Soapy:
            break;
    }
#ifdef MOK_HAVE_SOAPY
    std::string args = spec.soapyArgs;
    if (o.source.empty()) {
        auto first = FirstSoapyDevice();
        if (!first)
            return std::string(
                "no SoapySDR device found (see mok --list-sdr; --source names a device, an rtl_tcp server or "
                "a "
                "recording)");
        args = *first;
    }
    return std::unique_ptr<IqSource>(std::make_unique<SoapySource>(args, device));
#else
    return std::string("this build has no SoapySDR support (rtl_tcp servers and recordings work)");
#endif
}

std::string MhzText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", hz / 1e6);
    return text;
}

}  // namespace

SdrLink::SdrLink(SdrOptions options, platform::WaitPump pump)
    : options_(std::move(options)), pump_(std::move(pump)), s_(std::make_shared<Shared>()) {
    s_->timeLimit = options_.timeLimit;
    s_->iqSpeed = options_.iqSpeed;
    s_->settle = options_.settle;
    s_->retuneEvery = options_.retuneEvery;
    s_->squelchDb = options_.squelchDb.value_or(kDefaultSquelchDb);
}

SdrLink::~SdrLink() {
    {
        std::lock_guard lock(s_->mutex);
        s_->stop = true;
    }
    s_->changed.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SdrLink::SetClock(platform::Clock& clock, bool virtualClock) {
    clock_ = &clock;
    virtualClock_ = virtualClock;
    clockStart_ = clock.Monotonic();
}

void SdrLink::SetIqTap(IqTap tap) {
    std::lock_guard lock(s_->tapMutex);
    s_->tap = std::move(tap);
}

std::optional<std::string> SdrLink::Open() {
    if (worker_.joinable()) return std::nullopt;  // the app opens it before the window, to name it
    bool recording = false;
    auto made = MakeSource(options_, recording);
    if (auto* why = std::get_if<std::string>(&made)) return *why;
    s_->source = std::move(std::get<std::unique_ptr<IqSource>>(made));
    s_->recording = recording;
    worker_ = std::thread([s = s_] { s->Worker(); });
    auto s = s_;
    if (!WaitFor([s] { return s->openResult.has_value(); }, kOpenSeconds)) {
        std::lock_guard lock(s->mutex);
        s->stop = true;
        return s->source->Describe() + ": no answer";
    }
    std::lock_guard lock(s->mutex);
    if (!s->openResult->empty()) return *s->openResult;
    return std::nullopt;
}

void SdrLink::Start() {
    if (started_) return;
    started_ = true;
    {
        std::lock_guard lock(s_->mutex);
        // A recording in a virtual clock's run, or played as fast as it goes,
        // is read only as far as the readings ask.
        s_->driven = s_->recording && ((clock_ && virtualClock_) || options_.iqSpeed == 0);
        s_->run = true;
    }
    s_->changed.notify_all();
}

bool SdrLink::WaitFor(const std::function<bool()>& ready, double seconds) {
    auto s = s_;
    std::unique_lock lock(s->mutex);
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    const auto slice =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(kPumpSeconds));
    auto pumpAt = Steady::now() + slice;
    while (!ready()) {
        const auto now = Steady::now();
        if (now >= deadline) return false;
        if (now >= pumpAt && pump_.live) {
            lock.unlock();
            pump_.live();
            lock.lock();
            pumpAt = Steady::now() + slice;
            continue;
        }
        s->changed.wait_until(lock, std::min(deadline, pumpAt));
    }
    return true;
}

bool SdrLink::FreshFrame(bool markUsed) {
    auto s = s_;
    std::unique_lock lock(s->mutex);
    if (s->lost || s->ended) return false;
    const std::uint64_t want = s->wantedWindow;
    const Shared::Frame* frame = nullptr;
    if (s->driven) {
        // Wait for the window to be in place, then read on to the frame due.
        const double limit = s->CallLimit();
        lock.unlock();
        if (!WaitFor([s, want] { return s->window == want || s->lost; }, limit)) return false;
        lock.lock();
        const auto size = static_cast<long long>(s->size), hop = static_cast<long long>(s->hop);
        const auto settleFrame = static_cast<long long>((s->settleFrom + s->hop - 1) / s->hop);
        long long k = std::max(lastFrame_ + 1, settleFrame);
        if (clock_ && virtualClock_) {
            const double elapsed = clock_->Monotonic() - clockStart_;
            const auto now = static_cast<long long>(std::floor(std::max(0.0, elapsed) * s->rate));
            if (now >= size) k = std::max(k, (now - size) / hop);
        }
        const auto end = static_cast<std::uint64_t>(k * hop + size);
        if (end > s->length) {
            s->ended = true;
            return false;
        }
        if (clock_ && virtualClock_) {
            const double due = clockStart_ + static_cast<double>(end) / s->rate;
            lock.unlock();
            const double now = clock_->Monotonic();
            if (due > now) clock_->Sleep(due - now);
            lock.lock();
        }
        s->target = std::max(s->target, end);
        const double readLimit = s->CallLimit();
        lock.unlock();
        s->changed.notify_all();
        if (!WaitFor([s, end] { return s->newestEnd >= end || s->lost || s->ended; }, readLimit))
            return false;
        lock.lock();
        frame = s->FrameEnding(end);
    } else {
        const double limit =
            s->CallLimit() + static_cast<double>(s->SettleSamples()) / std::max(s->rate, 1.0);
        lock.unlock();
        const std::uint64_t last = lastSeq_;
        if (!WaitFor([s, want, last] { return s->NextFrame(last, want) || s->lost || s->ended; }, limit))
            return false;
        lock.lock();
        frame = s->NextFrame(lastSeq_, want);
    }
    if (!frame) return false;
    if (markUsed) {
        lastSeq_ = frame->seq;
        lastFrame_ = static_cast<long long>((frame->end - s->size) / s->hop);
        const Band band = ChannelBand(channelHz_, modeIndex_);
        level_ = usable_ ? LevelOverFloorDb(frame->power, BinsOf(band, frame->centre, s->rate, s->size),
                                            frame->floor)
                         : 0.0f;
    }
    return true;
}

bool SdrLink::Tune(const platform::TuneRequest& request) {
    Start();
    const double hz = platform::FrequencyHz(request);
    if (const int mode = ModeIndex(request.mode); mode >= 0) modeIndex_ = mode;
    // A jump as far as a window (a wrap at the limits, a priority look)
    // says nothing of the scan's way.
    if (tuned_ && hz != lastHz_ && std::abs(hz - lastHz_) < s_->WindowAt(0).UsableHalf()) {
        direction_ = hz > lastHz_ ? 1 : -1;
        stepHz_ = std::abs(hz - lastHz_);
    }
    tuned_ = true;
    lastHz_ = channelHz_ = hz;
    level_.reset();
    const Band band = ChannelBand(hz, modeIndex_);
    auto s = s_;
    std::unique_lock lock(s->mutex);
    s->channelHz = hz;
    s->modeIndex = modeIndex_;
    s->channelSet = true;
    if (s->lost) return false;
    if (s->recording) {
        const Window w = s->WindowAt(s->centre);
        usable_ = Holds(w, band);
        if (!usable_ && OnlyDcInTheWay(w, band)) {
            if (!dcTold_) notice_ = "DC SPIKE AT " + MhzText(w.centreHz) + " MHZ";
            dcTold_ = true;
        } else if (!usable_) {
            if (!spanTold_) notice_ = "ONLY " + MhzText(w.Low()) + "-" + MhzText(w.High()) + " MHZ";
            spanTold_ = true;
        }
        if (!options_.retuneEvery || !usable_) return true;
    } else {
        usable_ = true;
        if (!options_.retuneEvery && Holds(s->WindowAt(s->wantedCentre), band)) return true;
        s->wantedCentre = PlaceCentre(band, direction_, stepHz_, s->rate, s->dcGuardHz);
    }
    s->wantedWindow += 1;
    s->retunes += 1;
    if (s->driven) {
        // The retune happens at the sample the program's clock has reached.
        std::uint64_t now = s->position;
        if (clock_ && virtualClock_)
            now = std::max<std::uint64_t>(
                now, static_cast<std::uint64_t>(std::max(0.0, clock_->Monotonic() - clockStart_) * s->rate));
        s->target = std::max(s->target, now / s->hop * s->hop);
    }
    lock.unlock();
    s->changed.notify_all();
    // The device is settled when a whole frame after its settling is in.
    return FreshFrame(false);
}

bool SdrLink::ReadBusy() {
    Start();
    if (!tuned_) return false;
    if (!FreshFrame(true)) return false;
    return *level_ >= s_->squelchDb;
}

std::optional<float> SdrLink::ReadLevel() {
    if (!level_) ReadBusy();
    if (!level_) return std::nullopt;
    return std::clamp(*level_, 0.0f, 63.0f);
}

std::string SdrLink::Describe() const {
    std::lock_guard lock(s_->mutex);
    return s_->description.empty() ? std::string("SDR") : s_->description;
}

bool SdrLink::Connected() const {
    std::lock_guard lock(s_->mutex);
    return !s_->lost;
}

std::string SdrLink::LastError() const {
    std::lock_guard lock(s_->mutex);
    return s_->error;
}

bool SdrLink::PacesScan() const {
    std::lock_guard lock(s_->mutex);
    return !s_->lost && !s_->ended;
}

bool SdrLink::Ended() const {
    std::lock_guard lock(s_->mutex);
    return s_->ended;
}

std::string SdrLink::TakeNotice() { return std::exchange(notice_, std::string()); }

bool SdrLink::IsRecording() const { return s_->recording; }

double SdrLink::SampleRate() const {
    std::lock_guard lock(s_->mutex);
    return s_->rate;
}

double SdrLink::WindowCentre() const {
    std::lock_guard lock(s_->mutex);
    return s_->recording ? s_->centre : s_->wantedCentre;
}

std::uint64_t SdrLink::Retunes() const {
    std::lock_guard lock(s_->mutex);
    return s_->retunes;
}

}  // namespace sdr
