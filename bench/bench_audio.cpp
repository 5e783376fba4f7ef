// Sound figures: the CPU one demodulator takes at 2.4 MS/s in each mode (as a
// share of real time); the first syllable kept, over a 100-hit run of a
// moving scan, with the channel's past demodulated again and without; the
// time from the busy reading to the first sample at the sound card, through
// a private PulseAudio (skipped where it cannot start).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "log/HitRecorder.h"
#include "log/HitRecordings.h"
#include "platform/dsp/DemodWorker.h"
#include "platform/dsp/Demodulator.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sound/Recorder.h"
#include "platform/sound/SoundFile.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/PrivatePulse.h"
#include "support_fixture/ToneIq.h"

namespace {

using testing_support::ToneIq;
using testing_support::ToneStation;
constexpr double kRate = 2.4e6;
constexpr std::size_t kBlock = 16384;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------- CPU

void BM_DemodulatorAt2400k(benchmark::State& state) {
    const auto mode = static_cast<dsp::Mode>(state.range(0));
    ToneIq iq(kRate, {{ToneStation::Kind::Fm, 310e3, 1000, 2500, 0.5, 0.02}});
    const auto block = iq.Next(0, kBlock);
    dsp::Demodulator demodulator(mode, kRate);
    std::vector<float> audio;
    double samples = 0;
    for (auto _ : state) {
        audio.clear();
        demodulator.Process(block.data(), block.size(), 310e3, audio);
        benchmark::DoNotOptimize(audio.data());
        samples += kBlock;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["realtime_share"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::array{"LSB", "USB", "AM-N", "AM-W", "FM-N", "FM-W"}[state.range(0)]);
}
BENCHMARK(BM_DemodulatorAt2400k)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The whole worker as the link hands it blocks (the record rate's
// decimation too), demodulating a busy channel.
void BM_DemodWorkerAt2400k(benchmark::State& state) {
    ToneIq iq(kRate, {{ToneStation::Kind::Fm, 310e3, 1000, 2500, 0.5, 0.02}});
    const auto samples = iq.Next(0, kBlock);
    struct Null : platform::AudioSink {
        void Audio(const platform::AudioBlock&) override {}
    } sink;
    dsp::DemodOptions options;
    options.queueSeconds = 60;
    dsp::DemodWorker worker(&sink, &sink, options);
    double t = 0;
    for (auto _ : state) {
        sdr::IqBlock b;
        b.samples = samples.data();
        b.count = kBlock;
        b.sampleRate = kRate;
        b.centreHz = 145e6;
        b.channelHz = 145.31e6;
        b.startTime = t;
        b.settled = true;
        b.busy = true;
        worker.Take(b);
        t += kBlock / kRate;
        if (static_cast<long long>(t / (kBlock / kRate)) % 64 == 0) worker.Drain();
    }
    worker.Drain();
    state.counters["realtime_share"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DemodWorkerAt2400k)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------- first syllable

// 100 bursts of a 1 kHz FM tone, at random times, on one of 25 channels of a
// 1.2 MS/s window that the scan steps through a channel a block (14 ms, about
// 70 channels a second); the pass reads the busy line every block and the
// scan holds while a hit is open. Each file's pre-roll should hold the
// burst's first 100 ms: the tone at 20 dB over the rest there.
void BM_FirstSyllable(benchmark::State& state) {
    const double history = state.range(0) ? 0.6 : 0.0;
    for (auto _ : state) {
        testing_support::TempDir dir;
        headless::Headless machine;
        core::Context ctx{{}, machine.Io()};
        testing_support::TypicalState(ctx.st);
        constexpr int kChannels = 25, kHits = 100;
        constexpr double kBurst = 1.0, kCentre = 145e6;
        std::mt19937 random(11);
        std::vector<ToneStation> stations;
        std::vector<std::pair<double, int>> bursts;  // start, channel
        double t = 0.5;
        for (int i = 0; i < kHits; ++i) {
            t += 2.6 + std::uniform_real_distribution<double>(0, 1.0)(random);
            const int channel = std::uniform_int_distribution<int>(0, kChannels - 1)(random);
            bursts.emplace_back(t, channel);
            stations.push_back(
                {ToneStation::Kind::Fm, 100e3 + channel * 12500.0, 1000, 2500, 0, 0.02, t, t + kBurst});
        }
        const double end = t + kBurst + 3;
        constexpr double kRate = 1.2e6;
        ToneIq iq(kRate, stations);
        sound::RecorderOptions recorderOptions;
        recorderOptions.format = sound::FindFormat("wav");
        sound::Recorder recorder(recorderOptions);
        dsp::DemodOptions demodOptions;
        demodOptions.historySeconds = history;
        dsp::DemodWorker demod(nullptr, &recorder, demodOptions);
        hitlog::Recorder log((dir.Path() / "hits.csv").string(), "sdr");
        hitlog::RecordingOptions options;
        options.folder = (dir.Path() / "rec").string();
        options.logFolder = dir.Path().string();
        options.perChannel = true;
        hitlog::HitRecordings recordings(options);
        recordings.Use(recorder);
        log.Listen(recordings);
        ctx.hitLog = &log;
        ctx.st.lastSentMode = "FM-N";
        int channel = 0;
        // Each hit as it opened: when, and the burst it is of.
        std::vector<std::pair<double, double>> opened;  // open time, burst start
        bool wasOpen = false;
        while (ctx.io.clock.Monotonic() < end) {
            const double now = ctx.io.clock.Monotonic();
            const double hz = kCentre + 100e3 + channel * 12500.0;
            double burstStart = -1;
            for (const auto& [from, c] : bursts)
                if (c == channel && now >= from && now < from + kBurst) burstStart = from;
            const bool busy = burstStart >= 0;
            if (static_cast<float>(hz / 100) != ctx.st.lastSentFrequency) {
                ctx.st.frequency = static_cast<float>(hz / 100);
                hitlog::NoteRetune(ctx);
                ctx.st.lastSentFrequency = ctx.st.frequency;
            }
            const auto samples = iq.Next(now, kBlock);
            sdr::IqBlock b;
            b.samples = samples.data();
            b.count = kBlock;
            b.sampleRate = kRate;
            b.centreHz = kCentre;
            b.startTime = now;
            b.settled = true;
            b.channelHz = hz;
            b.busy = busy;
            demod.Take(b);
            demod.Drain();
            hitlog::NoteBusyLine(ctx, busy);
            if (busy && !wasOpen) opened.emplace_back(now, burstStart);
            wasOpen = busy;
            if (!busy) channel = (channel + 1) % kChannels;  // the scan holds on a busy channel
            ctx.io.clock.Sleep(kBlock / kRate);
        }
        demod.Stop();
        recorder.Finish();
        // The k-th row is the k-th hit: its burst begins 0.5 s less the time
        // the hit took to open into the file.
        int files = 0, kept = 0;
        double lateMost = 0;
        std::istringstream rows(dir.Read("hits.csv"));
        std::string row;
        std::getline(rows, row);
        for (std::size_t k = 0; std::getline(rows, row) && k < opened.size(); ++k) {
            const std::string audio = row.substr(row.rfind(',') + 1);
            if (audio.empty()) continue;
            ++files;
            int rate = 0;
            const auto sound = sound::ReadSamples((dir.Path() / audio).string(), rate);
            const double late = opened[k].first - opened[k].second;
            lateMost = std::max(lateMost, late);
            const double at = 0.5 - late;
            if (!sound || at < 0) continue;
            const auto from = static_cast<std::size_t>(at * rate),
                       to = from + static_cast<std::size_t>(0.1 * rate);
            if (to > sound->size()) continue;
            const std::vector<float> first(sound->begin() + static_cast<std::ptrdiff_t>(from),
                                           sound->begin() + static_cast<std::ptrdiff_t>(to));
            if (testing_support::ToneOverRest(first, rate, 1000) >= 20) ++kept;
        }
        state.counters["hit_opened_late_max_ms"] = lateMost * 1e3;
        state.counters["files"] = files;
        state.counters["first_100ms_kept"] = kept;
    }
    state.SetLabel(history > 0 ? "the channel's past demodulated again"
                               : "heard from the scan's arrival only");
}
BENCHMARK(BM_FirstSyllable)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------- busy to sound

// Blocks in real time to the worker with a playback on a private PulseAudio;
// the channel turns busy at a known moment. Measured: from the block that
// turned busy being handed over to the first sample the sound card's
// callback took, and to the sound heard on the sink's monitor.
void BM_BusyToSoundCard(benchmark::State& state) {
    testing_support::PrivatePulse pulse;
    if (!pulse.Failure().empty()) {
        state.SkipWithError(("no private PulseAudio: " + pulse.Failure()).c_str());
        return;
    }
    setenv("PULSE_SERVER", pulse.Server().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    sdl::AskShortSoundDelays();
    std::vector<double> toCallback, toMonitor;
    double buffer = 0;
    for (auto _ : state) {
        std::string error;
        auto playback = sdl::SdlPlayback::Open("", 80, Seconds, error);
        if (!playback) {
            state.SkipWithError(error.c_str());
            return;
        }
        buffer = playback->BufferSeconds();
        testing_support::PrivatePulse::Listener listener(pulse);
        // A sound card, once open, runs on: the null sink takes its time to
        // start the first time, which no round should count.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (int round = 0; round < 20; ++round) {
            listener.Again();
            const double before = playback->OnsetTime();
            dsp::DemodOptions options;
            options.now = Seconds;
            dsp::DemodWorker worker(playback.get(), nullptr, options);
            ToneIq iq(kRate, {{ToneStation::Kind::Fm, 310e3, 1000, 2500, 0, 0.05, 0.3, 10}});
            const double start = Seconds();
            double busyAt = 0;
            for (double t = 0; t < 0.6; t += kBlock / kRate) {
                std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(start + t + kBlock / kRate))));
                const auto samples = iq.Next(t, kBlock);
                sdr::IqBlock b;
                b.samples = samples.data();
                b.count = kBlock;
                b.sampleRate = kRate;
                b.centreHz = 145e6;
                b.channelHz = 145.31e6;
                b.startTime = t;
                b.settled = true;
                b.busy = t >= 0.3;
                if (b.busy && busyAt == 0) busyAt = Seconds();
                worker.Take(b);
            }
            worker.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the sound ends, silence again
            if (playback->OnsetTime() > before && playback->OnsetTime() > busyAt)
                toCallback.push_back(playback->OnsetTime() - busyAt);
            if (listener.FirstLoud() > busyAt) toMonitor.push_back(listener.FirstLoud() - busyAt);
        }
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return v.empty() ? 0 : s / static_cast<double>(v.size());
    };
    auto most = [](const std::vector<double>& v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    state.counters["to_card_ms"] = mean(toCallback) * 1e3;
    state.counters["to_card_max_ms"] = most(toCallback) * 1e3;
    state.counters["card_buffer_ms"] = buffer * 1e3;
    state.counters["to_monitor_ms"] = mean(toMonitor) * 1e3;
    state.counters["to_monitor_max_ms"] = most(toMonitor) * 1e3;
    state.counters["rounds"] = static_cast<double>(toCallback.size());
}
BENCHMARK(BM_BusyToSoundCard)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
