// Map: taking blocks from the link; the worker's loop; one block (a new
// stream when the channel, mode or window changed or the samples have a
// gap); the past of a channel that turned busy; audio out.
#include "platform/dsp/DemodWorker.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dsp {

namespace {

constexpr unsigned kRecordDecimation = 3;  // 48 kHz to 16 kHz
// Blocks of a live device that come later than this behind their count
// were held up (a restart, a stall): their time is taken afresh.
constexpr double kDriftLimit = 0.25;

// Times are in seconds; less than two samples apart counts as equal, which absorbs rounding.
bool SameTime(double a, double b, double rate) { return std::abs(a - b) * rate < 2; }

}  // namespace

// One block with its own copy of the samples, shared by the queue and the history. It carries two
// times: the program's for stamping audio, the link's for finding gaps, since the program's shifts
// whenever the anchor does.
struct DemodWorker::Stored {
    std::vector<std::complex<float>> samples;
    sdr::IqBlock meta;     // its pointer unused; startTime on the program's clock
    double linkStart = 0;  // on the link's own: what tells a gap
    double End() const { return linkStart + static_cast<double>(samples.size()) / meta.sampleRate; }
    // With a share of 0.4 and a rate of 1 MHz, a channel less than 400 kHz from the centre is
    // usable.
    bool Usable(double share) const {
        const double offset = std::abs(meta.channelHz - meta.centreHz);
        return meta.settled && meta.sampleRate > 0 && offset < share * meta.sampleRate;
    }
};

// The state of one unbroken run of demodulation. inputStart is on the program's clock, nextInput
// on the link's; the two must not be compared.
struct DemodWorker::Stream {
    std::int64_t channel = 0;  // 100 Hz units
    double channelHz = 0, centreHz = 0, sampleRate = 0;
    int modeIndex = 0;
    double inputStart = 0;       // time of the first sample demodulated
    double nextInput = 0;        // time the next block should start at
    std::uint64_t produced = 0;  // 48 kHz samples so far
    bool backfilled = false;
    std::unique_ptr<Demodulator> demodulator;
    firdecim_rrrf toRecord = nullptr;
    unsigned toRecordLength = 0;
    // 48 kHz samples not yet enough for a record sample; fewer than three remain between blocks.
    std::vector<float> pending;
    double recordDelay = 0;
    ~Stream() {
        if (toRecord) firdecim_rrrf_destroy(toRecord);
    }
    bool Fits(const sdr::IqBlock& b, double linkStart) const {
        return b.channelHz == channelHz && b.centreHz == centreHz && b.sampleRate == sampleRate &&
               b.modeIndex == modeIndex && SameTime(linkStart, nextInput, sampleRate);
    }
    // Forgets the signal but keeps the filters. It leaves `backfilled` alone, because Backfill
    // calls it too.
    void Restart(double at, double linkAt) {
        demodulator->Reset();
        firdecim_rrrf_reset(toRecord);
        pending.clear();
        inputStart = at;
        nextInput = linkAt;
        produced = 0;
    }
};

// The thread starts within the initialiser list, so every member Run uses must be declared before
// worker_.
DemodWorker::DemodWorker(platform::AudioSink* speaker, platform::AudioSink* recorder, DemodOptions options)
    : options_(options), speaker_(speaker), recorder_(recorder), worker_([this] { Run(); }) {}

DemodWorker::~DemodWorker() { Stop(); }

// Reserves room under the lock, copies the samples without it, then queues the block. ProgramTime
// changes the anchor unlocked, so calls must come from one thread at a time. A dropped block
// leaves a gap in the link's time, at which Fits fails and the stream starts anew.
void DemodWorker::Take(const sdr::IqBlock& block) {
    if (block.samples == nullptr || block.count == 0 || !(block.sampleRate > 0)) return;
    const double seconds = static_cast<double>(block.count) / block.sampleRate;
    auto stored = std::make_shared<Stored>();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stop_) return;
        // A block longer than the whole limit is still taken when nothing is queued; otherwise it
        // could never pass.
        auto full = [&] { return queuedSeconds_ > 0 && queuedSeconds_ + seconds > options_.queueSeconds; };
        // The wait lets go of the lock, so stop_ is tested again after it, and a queue still full
        // after one second drops the block.
        if (options_.waitForRoom && full())
            room_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_ || !full(); });
        if (stop_) return;
        if (full()) {
            ++dropped_;
            return;
        }
        queuedSeconds_ += seconds;
    }
    stored->samples.assign(block.samples, block.samples + block.count);
    stored->meta = block;
    stored->meta.samples = nullptr;
    stored->meta.startTime = ProgramTime(block);
    stored->linkStart = block.startTime;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(stored));
    wake_.notify_one();
}

double DemodWorker::ProgramTime(const sdr::IqBlock& block) {
    if (options_.timeOffset || !options_.now) return block.startTime + options_.timeOffset.value_or(0);
    // Samples reach the link late, never early: the earliest offset the
    // arrivals allow is the truest.
    const double end = block.startTime + static_cast<double>(block.count) / block.sampleRate;
    // Estimates of 100.30, 100.25 and 100.40 leave the anchor at 100.25; one of 100.60 lies 0.35
    // above, over the limit, and replaces it.
    const double estimate = options_.now() - end;
    if (!anchored_ || estimate < anchor_ || estimate - anchor_ > kDriftLimit) anchor_ = estimate;
    anchored_ = true;
    return block.startTime + anchor_;
}

// An empty queue is not enough, as the last block may still be in work; Run sets working_ under
// the same lock that takes the block out.
void DemodWorker::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !working_; });
}

// The worker demodulates what is queued before it ends, so both sinks must live until this
// returns. The flag is set under the lock so that a worker about to wait cannot miss it.
void DemodWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    room_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::uint64_t DemodWorker::Dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

void DemodWorker::Run() {
    for (;;) {
        std::shared_ptr<Stored> block;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) break;  // stopped, and all demodulated
            block = std::move(queue_.front());
            queue_.pop_front();
            working_ = true;
        }
        // Runs without the lock: the stream, the history and the audio buffers are used by the
        // worker thread alone.
        Handle(block);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Room is given back after the work, so the block in hand counts against the limit.
            // The max catches a rounding error below zero.
            queuedSeconds_ = std::max(
                0.0, queuedSeconds_ - static_cast<double>(block->samples.size()) / block->meta.sampleRate);
            working_ = false;
        }
        idle_.notify_all();
        room_.notify_all();
    }
    idle_.notify_all();
}

void DemodWorker::Handle(const std::shared_ptr<Stored>& block) {
    const sdr::IqBlock& b = block->meta;
    if (!block->Usable(options_.usableShare)) {
        stream_.reset();  // the scan moves: nothing is heard
    } else {
        if (!stream_ || !stream_->Fits(b, block->linkStart)) {
            // A new channel, a new centre or a gap needs just a restart; another mode or rate
            // needs new filters.
            const bool reuse =
                stream_ && stream_->modeIndex == b.modeIndex && stream_->sampleRate == b.sampleRate;
            if (!reuse) {
                stream_ = std::make_unique<Stream>();
                const Mode mode = static_cast<Mode>(std::clamp(b.modeIndex, 0, 5));
                stream_->demodulator = std::make_unique<Demodulator>(mode, b.sampleRate);
                // 49 taps, so the delay is a whole 24 samples, 0.5 ms at 48 kHz. The 7000 Hz
                // cutoff stays under 8000 Hz, half the record rate, to limit aliasing.
                stream_->toRecordLength = 8 * kRecordDecimation * 2 + 1;
                std::vector<float> taps = LowPass(stream_->toRecordLength, 7000 / kAudioRate);
                stream_->toRecord =
                    firdecim_rrrf_create(kRecordDecimation, taps.data(), stream_->toRecordLength);
                stream_->recordDelay = (stream_->toRecordLength - 1) / 2.0 / kAudioRate;
            }
            stream_->channelHz = b.channelHz;
            stream_->channel = std::llround(b.channelHz / 100);
            stream_->centreHz = b.centreHz;
            stream_->sampleRate = b.sampleRate;
            stream_->modeIndex = b.modeIndex;
            stream_->backfilled = false;
            stream_->Restart(b.startTime, block->linkStart);
        }
        // Done once per stream: from then on the recorder gets every block live, busy or not.
        if (b.busy && !stream_->backfilled) {
            stream_->backfilled = true;
            if (recorder_ != nullptr) Backfill(*block);
        }
        Demodulate(*block, b.busy);
    }
    // Added after the demodulation, so Backfill finds just earlier blocks here and the current one
    // is not demodulated twice. Unusable blocks are kept too and end its search.
    history_.push_back(block);
    historyHeld_ += static_cast<double>(block->samples.size()) / b.sampleRate;
    while (!history_.empty()) {
        const double oldest =
            static_cast<double>(history_.front()->samples.size()) / history_.front()->meta.sampleRate;
        // The oldest goes only if enough remains without it: for 2 s of history and blocks of 0.75
        // s, 3 s held shrinks to 2.25 s and stays there.
        if (historyHeld_ - oldest < options_.historySeconds) break;
        historyHeld_ -= oldest;
        history_.pop_front();
    }
}

// Looks back through the history for blocks that join up, then runs them through the restarted
// stream for the recorder. That can repeat times the recorder already had while the channel was
// idle.
void DemodWorker::Backfill(const Stored& now) {
    // The blocks kept of this channel in this window that join up, back
    // from the block that turned busy.
    const sdr::IqBlock& b = now.meta;
    std::size_t first = history_.size();
    double expected = now.linkStart;
    while (first > 0) {
        const Stored& earlier = *history_[first - 1];
        const sdr::IqBlock& e = earlier.meta;
        // The earlier block's channel is not compared: with the same centre and rate, its samples
        // hold the busy channel as well, even if another was being heard.
        if (!earlier.Usable(options_.usableShare) || e.centreHz != b.centreHz ||
            e.sampleRate != b.sampleRate || !SameTime(earlier.End(), expected, b.sampleRate) ||
            now.linkStart - earlier.linkStart > options_.historySeconds)
            break;
        expected = earlier.linkStart;
        --first;
    }
    if (first == history_.size()) return;
    // Demodulated again from there: the same stream, so it joins the live audio.
    stream_->Restart(history_[first]->meta.startTime, history_[first]->linkStart);
    for (std::size_t i = first; i < history_.size(); ++i) {
        // A copy, because the stored block must keep its own channel and mode for later searches.
        Stored past = *history_[i];
        past.meta.channelHz = b.channelHz;
        past.meta.modeIndex = b.modeIndex;
        // The past goes to the recorder and not to the speaker. The last of these blocks leaves
        // nextInput at the start of the live one.
        Demodulate(past, false);
    }
}

void DemodWorker::Demodulate(const Stored& block, bool toSpeaker) {
    Stream& s = *stream_;
    const sdr::IqBlock& b = block.meta;
    audio_.clear();
    s.demodulator->Process(block.samples.data(), block.samples.size(), b.channelHz - b.centreHz, audio_);
    // Set before the early returns, so a block that yields no audio yet is not taken for a gap.
    s.nextInput = block.End();
    const double delay = s.demodulator->DelaySeconds();
    // Counted from the stream's start and not from the block's stamp, so the audio stays
    // continuous when the anchor moves: start 100, delay 0.01 and 48000 samples produced give
    // 100.99.
    const double start = s.inputStart - delay + static_cast<double>(s.produced) / kAudioRate;
    s.produced += audio_.size();
    if (audio_.empty()) return;
    if (toSpeaker && speaker_ != nullptr) {
        platform::AudioBlock out;
        out.samples = audio_.data();
        out.count = audio_.size();
        out.sampleRate = kAudioRate;
        out.startTime = start;
        out.channel = s.channel;
        speaker_->Audio(out);
    }
    if (recorder_ == nullptr) return;
    // The record rate's samples start where the pending ones began.
    const double pendingStart = start - static_cast<double>(s.pending.size()) / kAudioRate;
    s.pending.insert(s.pending.end(), audio_.begin(), audio_.end());
    // 802 pending samples give 267 record samples; 801 are used up and one waits for the next
    // block.
    const std::size_t count = s.pending.size() / kRecordDecimation;
    if (count == 0) return;
    recorded_.resize(count);
    firdecim_rrrf_execute_block(s.toRecord, s.pending.data(), static_cast<unsigned>(count), recorded_.data());
    s.pending.erase(s.pending.begin(),
                    s.pending.begin() + static_cast<std::ptrdiff_t>(count * kRecordDecimation));
    platform::AudioBlock out;
    out.samples = recorded_.data();
    out.count = count;
    out.sampleRate = kAudioRate / kRecordDecimation;
    out.startTime = pendingStart - s.recordDelay;
    out.channel = s.channel;
    // The samples lie in a buffer the next block overwrites, so a sink must copy what it keeps.
    recorder_->Audio(out);
}

}  // namespace dsp
