// The demodulator on the tests' own IQ: each mode brings its station's tone
// out at least 30 dB over the rest (noise, a neighbour, the filters' own
// faults); and the worker beside the link: heard only while busy and
// settled, silent while the scan moves, a busy channel's past handed to the
// recorder where it belongs in time.
#ifdef MOK_HAVE_DSP
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

#include "platform/dsp/DemodWorker.h"
#include "platform/dsp/Demodulator.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/ToneIq.h"

namespace {

using testing_support::ToneIq;
using testing_support::ToneStation;
using Kind = ToneStation::Kind;

constexpr double kRate = 2.4e6;
constexpr std::size_t kBlock = 16384;

struct ModeCase {
    const char* name;
    dsp::Mode mode;
    ToneStation station;
    double toneHz;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class DemodulatorModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DemodulatorModes, BringTheToneOutOverTheRest) {
    const ModeCase& c = GetParam();
    // A neighbour one channel up (FM-W: two broadcast channels) must stay out.
    ToneStation neighbour{
        Kind::Fm, c.station.offsetHz + (c.mode == dsp::Mode::FmW ? 400e3 : 12.5e3), 700, 2500, 0.5, 0.05};
    ToneIq iq(kRate, {c.station, neighbour});
    dsp::Demodulator demodulator(c.mode, kRate);
    std::vector<float> audio;
    for (double t = 0; t < 0.6; t += kBlock / kRate) {
        const auto block = iq.Next(t, kBlock);
        demodulator.Process(block.data(), block.size(), c.station.offsetHz, audio);
    }
    ASSERT_NEAR(static_cast<double>(audio.size()) / dsp::kAudioRate, 0.6, 0.01);
    // Past the filters' start and the gain control's first moments.
    const std::vector<float> steady(audio.begin() + 9600, audio.end());
    EXPECT_GE(testing_support::ToneOverRest(steady, dsp::kAudioRate, c.toneHz), 30.0) << c.name;
    EXPECT_GT(testing_support::Rms(steady, 0, steady.size()), 0.05) << c.name;  // audible
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DemodulatorModes,
    ::testing::Values(ModeCase{"FM-N", dsp::Mode::FmN, {Kind::Fm, 310e3, 1000, 2500, 0, 0.02}, 1000},
                      ModeCase{"FM-W", dsp::Mode::FmW, {Kind::Fm, -500e3, 1000, 50000, 0, 0.05}, 1000},
                      ModeCase{"AM-W", dsp::Mode::AmW, {Kind::Am, 250e3, 400, 0, 0.5, 0.02}, 400},
                      ModeCase{"AM-N", dsp::Mode::AmN, {Kind::Am, -120e3, 400, 0, 0.5, 0.02}, 400},
                      ModeCase{"USB", dsp::Mode::Usb, {Kind::Usb, 90e3, 1000, 0, 0, 0.02}, 1000},
                      ModeCase{"LSB", dsp::Mode::Lsb, {Kind::Lsb, -90e3, 1000, 0, 0, 0.02}, 1000}),
    testing_support::PrintedName());

// Keeps every block a sink is handed.
struct Kept : platform::AudioSink {
    std::mutex mutex;
    std::vector<platform::AudioBlock> blocks;
    std::vector<std::vector<float>> samples;
    void Audio(const platform::AudioBlock& block) override {
        std::lock_guard<std::mutex> lock(mutex);
        samples.emplace_back(block.samples, block.samples + block.count);
        blocks.push_back(block);
        blocks.back().samples = nullptr;
    }
    double Seconds() const {
        double s = 0;
        for (const auto& b : blocks) s += static_cast<double>(b.count) / b.sampleRate;
        return s;
    }
};

// The link's blocks: the scan passes three quiet channels (one block of
// them not settled), then stays on a fourth, which turns busy 0.3 s after
// the scan came.
TEST(DemodWorker, HeardOnlyWhileBusyAndThePastGoesToTheRecorder) {
    Kept speaker, recorder;
    const double centre = 145e6, channel = 145.3e6;
    ToneIq iq(kRate, {{Kind::Fm, channel - centre, 1000, 2500, 0, 0.02}});
    {
        dsp::DemodWorker worker(&speaker, &recorder);
        double t = 0;
        auto hand = [&](double hz, bool settled, bool busy) {
            const auto samples = iq.Next(t, kBlock);
            sdr::IqBlock b;
            b.samples = samples.data();
            b.count = samples.size();
            b.sampleRate = kRate;
            b.centreHz = centre;
            b.startTime = t;
            b.settled = settled;
            b.channelHz = hz;
            b.modeIndex = 4;
            b.busy = busy;
            worker.Take(b);
            t += kBlock / kRate;
        };
        for (int i = 0; i < 3; ++i) hand(145.1e6 + i * 12500, i != 1, false);
        EXPECT_EQ(speaker.blocks.size(), 0u);
        const double arrived = t;
        while (t < arrived + 0.3) {
            hand(channel, true, false);
            worker.Drain();  // no backlog drops in a slow (sanitized) build
        }
        worker.Drain();
        EXPECT_EQ(speaker.blocks.size(), 0u);  // quiet: muted
        const double busy = t;
        while (t < busy + 0.3) {
            hand(channel, true, true);
            worker.Drain();
        }
        worker.Drain();
        hand(145.4e6, false, false);  // the scan moves on
        worker.Drain();
        EXPECT_EQ(worker.Dropped(), 0u);
        // The speaker heard the busy 0.3 s, from when it turned busy (less
        // the filters' delay).
        ASSERT_FALSE(speaker.blocks.empty());
        EXPECT_NEAR(speaker.blocks.front().startTime, busy, 0.02);
        EXPECT_NEAR(speaker.Seconds(), 0.3, 0.02);
        for (const auto& b : speaker.blocks) EXPECT_EQ(b.channel, 1453000);
        // The recorder has each settled channel under its own name (the
        // unsettled one not at all), and this one from before the scan came:
        // when it turned busy, its past was demodulated again from the
        // window's samples kept, back to the block that had not settled.
        double earliest = 1e9, heard = 0;
        std::set<std::int64_t> channels;
        for (const auto& b : recorder.blocks) {
            channels.insert(b.channel);
            EXPECT_EQ(b.sampleRate, 16000);
            if (b.channel != 1453000) continue;
            earliest = std::min(earliest, b.startTime);
            heard = std::max(heard, b.startTime + static_cast<double>(b.count) / b.sampleRate);
        }
        EXPECT_EQ(channels, (std::set<std::int64_t>{1451000, 1451250, 1453000}));
        EXPECT_NEAR(earliest, arrived - kBlock / kRate, 0.02);
        EXPECT_NEAR(heard, t - kBlock / kRate, 0.03);
    }
}

}  // namespace
#endif
