// The SDR link against recordings the tests' synthesizer wrote: every
// channel of the window answered from one spectrum, stations found at their
// channels only, the neighbours and the noise left quiet, the frames from
// before a retune never used, the end of a recording seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/Headless.h"
#include "platform/sdr/SdrLink.h"
#include "sdr_support/IqSynth.h"
#include "support_fixture/Fixture.h"

namespace {

using iqsynth::Station;
using sdr::SampleFormat;

platform::TuneRequest At(double hz, const char* mode = "FM-N") {
    platform::TuneRequest r;
    r.frequency = static_cast<float>(hz / 100);
    r.mode = mode;
    return r;
}

iqsynth::Plan ThreeStations() {
    iqsynth::Plan plan;
    plan.sampleRate = 240000;
    plan.centreHz = 145e6;
    plan.stations = {iqsynth::MakeStation(145.025e6, Station::Kind::Fm, 20),
                     iqsynth::MakeStation(145.050e6, Station::Kind::Am, 15),
                     iqsynth::MakeStation(144.9625e6, Station::Kind::Carrier, 12)};
    return plan;
}

struct Recorded {
    testing_support::TempDir dir;
    std::string source;
};

class RecordingLink : public ::testing::Test {
protected:
    headless::Headless machine;
    std::unique_ptr<sdr::SdrLink> link;

    void Open(const std::string& source, sdr::SdrOptions options = {}) {
        options.source = source;
        link = std::make_unique<sdr::SdrLink>(options, platform::WaitPump{});
        link->SetClock(machine.Io().clock, true);
        auto error = link->Open();
        ASSERT_FALSE(error) << *error;
    }
};

struct FormatCase {
    const char* name;
    SampleFormat format;
    bool sigmf;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class EachFormat : public RecordingLink, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EachFormat, FindsEachStationOnItsChannelAndNoOther) {
    testing_support::TempDir dir;
    const auto& c = GetParam();
    const iqsynth::Plan plan = ThreeStations();
    std::string source;
    sdr::SdrOptions options;
    if (c.sigmf) {
        iqsynth::WriteSigmf(plan, 1.0, c.format, (dir.Path() / "rec").string());
        source = (dir.Path() / "rec.sigmf-meta").string();
    } else {
        source = (dir.Path() / (std::string("rec") + c.name)).string();
        iqsynth::WriteRaw(plan, 1.0, c.format, source);
        options.sampleRate = plan.sampleRate;
        options.centreHz = plan.centreHz;
    }
    Open(source, options);
    EXPECT_EQ(link->Describe(), "recording rec at 145.000 MHz");
    std::map<double, bool> busy;
    for (double hz = 144.925e6; hz <= 145.0751e6; hz += 12500) {
        if (std::abs(hz - 145e6) < 1) continue;  // the DC channel reads quiet, said once
        ASSERT_TRUE(link->Tune(At(hz)));
        busy[hz] = link->ReadBusy();
    }
    for (const auto& [hz, b] : busy) {
        const bool station = hz == 145.025e6 || hz == 145.050e6 || hz == 144.9625e6;
        EXPECT_EQ(b, station) << std::fixed << hz;
    }
    EXPECT_EQ(link->Retunes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Recordings, EachFormat,
                         ::testing::Values(FormatCase{".cu8", SampleFormat::CU8, false},
                                           FormatCase{".cs8", SampleFormat::CS8, false},
                                           FormatCase{".cs16", SampleFormat::CS16, false},
                                           FormatCase{".cf32", SampleFormat::CF32, false},
                                           FormatCase{"_sigmf_cu8", SampleFormat::CU8, true},
                                           FormatCase{"_sigmf_ci16", SampleFormat::CS16, true},
                                           FormatCase{"_sigmf_cf32", SampleFormat::CF32, true}),
                         testing_support::PrintedName());

// A channel's level over a floor that many busy channels do not raise, and
// a weak station three channels from one 35 dB stronger. (The strong one's
// next neighbours hear its sidebands, as any receiver does.)
TEST_F(RecordingLink, AWeakStationBesideAStrongOneAndACrowdedBandAreStillTold) {
    testing_support::TempDir dir;
    iqsynth::Plan plan;
    plan.sampleRate = 240000;
    plan.centreHz = 145e6;
    std::vector<double> busyAt = {145.0125e6, 145.0500e6};
    plan.stations = {iqsynth::MakeStation(145.0125e6, Station::Kind::Fm, 45),
                     iqsynth::MakeStation(145.0500e6, Station::Kind::Fm, 10)};
    // Half the channels below the centre busy.
    for (double hz = 144.9125e6; hz < 144.99e6; hz += 25000) {
        plan.stations.push_back(iqsynth::MakeStation(hz, Station::Kind::Fm, 15));
        busyAt.push_back(hz);
    }
    const std::string source = (dir.Path() / "crowd.cf32").string();
    iqsynth::WriteRaw(plan, 1.0, SampleFormat::CF32, source);
    sdr::SdrOptions options;
    options.sampleRate = plan.sampleRate;
    options.centreHz = plan.centreHz;
    Open(source, options);
    for (double hz = 144.9125e6; hz <= 145.0875e6; hz += 12500) {
        if (std::abs(hz - 145e6) < 1 || std::abs(std::abs(hz - 145.0125e6) - 12500) < 1) continue;
        const bool station = std::find(busyAt.begin(), busyAt.end(), hz) != busyAt.end();
        ASSERT_TRUE(link->Tune(At(hz)));
        // Read twice: a single unlucky frame must not decide it.
        const bool first = link->ReadBusy();
        const auto level = link->ReadLevel();
        EXPECT_EQ(first, station) << std::fixed << hz << " level " << (level ? *level : -1);
        EXPECT_EQ(link->ReadBusy(), station) << std::fixed << hz;
    }
}

// The recording cannot be retuned: a channel outside what it holds reads
// quiet, and the operator is told once what it holds; the channel on the
// DC spike likewise.
TEST_F(RecordingLink, OutsideTheRecordingReadsQuietAndIsToldOnce) {
    testing_support::TempDir dir;
    iqsynth::Plan plan = ThreeStations();
    plan.stations.push_back(iqsynth::MakeStation(145.2e6, Station::Kind::Carrier, 30));  // beyond its band
    const std::string source = (dir.Path() / "narrow.cs16").string();
    iqsynth::WriteRaw(plan, 0.5, SampleFormat::CS16, source);
    sdr::SdrOptions options;
    options.sampleRate = plan.sampleRate;
    options.centreHz = plan.centreHz;
    Open(source, options);
    ASSERT_TRUE(link->Tune(At(145.2e6)));
    EXPECT_FALSE(link->ReadBusy());
    EXPECT_EQ(link->TakeNotice(), "ONLY 144.899-145.101 MHZ");
    ASSERT_TRUE(link->Tune(At(145.3e6)));
    EXPECT_FALSE(link->ReadBusy());
    EXPECT_EQ(link->TakeNotice(), "");
    ASSERT_TRUE(link->Tune(At(145e6)));
    EXPECT_FALSE(link->ReadBusy());
    EXPECT_EQ(link->TakeNotice(), "DC SPIKE AT 145.000 MHZ");
    ASSERT_TRUE(link->Tune(At(145.025e6)));
    EXPECT_TRUE(link->ReadBusy());
    EXPECT_EQ(link->Retunes(), 0u);
}

// With the virtual clock a reading sees the samples up to the clock's time:
// a station that comes on at 0.3 s is quiet before and busy after, and at
// the recording's end the link says so and reads quiet.
TEST_F(RecordingLink, TheRecordingsTimeIsTheClockUpToItsEnd) {
    testing_support::TempDir dir;
    iqsynth::Plan plan = ThreeStations();
    Station late = iqsynth::MakeStation(145.075e6, Station::Kind::Fm, 20);
    late.bursts = {{0.3, 10}};
    plan.stations.push_back(late);
    const std::string source = (dir.Path() / "late.cu8").string();
    iqsynth::WriteRaw(plan, 0.6, SampleFormat::CU8, source);
    sdr::SdrOptions options;
    options.sampleRate = plan.sampleRate;
    options.centreHz = plan.centreHz;
    Open(source, options);
    auto& clock = machine.Io().clock;
    ASSERT_TRUE(link->Tune(At(145.075e6)));
    clock.Sleep(0.25);
    EXPECT_FALSE(link->ReadBusy());
    clock.Sleep(0.1);
    EXPECT_TRUE(link->ReadBusy());
    EXPECT_NEAR(clock.Monotonic(), 0.35, 0.01);  // a reading waits one frame at most
    EXPECT_FALSE(link->Ended());
    clock.Sleep(0.3);
    EXPECT_FALSE(link->ReadBusy());
    EXPECT_TRUE(link->Ended());
    EXPECT_FALSE(link->PacesScan());
}

// Every block the worker reads goes to the tap, in order, with the channel
// tuned and its busy reading.
TEST_F(RecordingLink, TheTapSeesEveryBlockWithTheChannelAndItsBusy) {
    testing_support::TempDir dir;
    const iqsynth::Plan plan = ThreeStations();
    const std::string source = (dir.Path() / "tap.cs8").string();
    iqsynth::WriteRaw(plan, 0.5, SampleFormat::CS8, source);
    sdr::SdrOptions options;
    options.sampleRate = plan.sampleRate;
    options.centreHz = plan.centreHz;
    Open(source, options);
    struct Seen {
        double start;
        std::size_t count;
        double channel;
        bool busy, settled;
        int mode;
    };
    auto seen = std::make_shared<std::vector<Seen>>();
    auto mutex = std::make_shared<std::mutex>();
    link->SetIqTap([seen, mutex](const sdr::IqBlock& b) {
        std::lock_guard lock(*mutex);
        seen->push_back({b.startTime, b.count, b.channelHz, b.busy, b.settled, b.modeIndex});
        EXPECT_EQ(b.sampleRate, 240000);
        EXPECT_EQ(b.centreHz, 145e6);
    });
    ASSERT_TRUE(link->Tune(At(145.050e6, "AM-W")));
    machine.Io().clock.Sleep(0.2);
    EXPECT_TRUE(link->ReadBusy());
    std::lock_guard lock(*mutex);
    ASSERT_GT(seen->size(), 20u);
    double next = 0;
    for (const Seen& b : *seen) {
        EXPECT_DOUBLE_EQ(b.start, next);
        next = b.start + static_cast<double>(b.count) / 240000;
        EXPECT_EQ(b.channel, 145.050e6);
        EXPECT_EQ(b.mode, 3);
        EXPECT_TRUE(b.settled);
    }
    // The first frame needs two blocks; from then on the station is busy.
    EXPECT_FALSE(seen->front().busy);
    EXPECT_TRUE(seen->back().busy);
}

// Made to retune for every channel, as receivers of one channel do, a
// recording costs a settling and a whole frame after it per channel.
TEST_F(RecordingLink, RetuningEveryChannelWaitsForASettledFrameEachTime) {
    testing_support::TempDir dir;
    const iqsynth::Plan plan = ThreeStations();
    const std::string source = (dir.Path() / "every.cu8").string();
    iqsynth::WriteRaw(plan, 1.0, SampleFormat::CU8, source);
    sdr::SdrOptions options;
    options.sampleRate = plan.sampleRate;
    options.centreHz = plan.centreHz;
    options.retuneEvery = true;
    Open(source, options);
    auto& clock = machine.Io().clock;
    const double start = clock.Monotonic();
    int checks = 0;
    for (double hz = 144.9625e6; hz <= 145.0501e6; hz += 12500, ++checks) {
        if (std::abs(hz - 145e6) < 1) continue;
        ASSERT_TRUE(link->Tune(At(hz)));
        const bool station = hz == 145.025e6 || hz == 145.050e6 || hz == 144.9625e6;
        EXPECT_EQ(link->ReadBusy(), station) << std::fixed << hz;
    }
    EXPECT_EQ(link->Retunes(), 7u);
    // Each: 5 ms of settling, then a frame of 512 samples (2.1 ms) after it.
    EXPECT_GT(clock.Monotonic() - start, 7 * 0.007);
}

struct BadSource {
    const char* name;
    std::string meta;  // empty: no meta file (a raw file)
    std::string file;  // the data file's name
    std::string expected;
};

void PrintTo(const BadSource& c, std::ostream* os) { *os << c.name; }

class RefusedRecording : public ::testing::TestWithParam<BadSource> {};

TEST_P(RefusedRecording, OpenSaysWhyInOneLine) {
    testing_support::TempDir dir;
    const auto& c = GetParam();
    std::string source = (dir.Path() / c.file).string();
    if (!c.meta.empty()) {
        dir.Write("x.sigmf-meta", c.meta);
        dir.Write("x.sigmf-data", std::string(4096, '\x80'));
        source = (dir.Path() / "x.sigmf-meta").string();
    } else if (c.file != "missing.cu8") {
        dir.Write(c.file, c.file == "empty.cu8" ? "" : std::string(4096, '\x80'));
    }
    sdr::SdrOptions options;
    options.source = source;
    if (c.file != "norate.cu8") {
        options.sampleRate = 240000;
        options.centreHz = 145e6;
    }
    sdr::SdrLink link(options, {});
    const auto error = link.Open();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedRecording,
    ::testing::Values(
        BadSource{"not json", "{{{", "", "no JSON object"},
        BadSource{
            "unknown datatype",
            R"({"global":{"core:datatype":"ri16_le","core:sample_rate":240000},"captures":[{"core:frequency":1e8}]})",
            "", "not one of cu8, ci8, ci16_le, cf32_le"},
        BadSource{"no rate", R"({"global":{"core:datatype":"cu8"},"captures":[{"core:frequency":1e8}]})", "",
                  "core:sample_rate"},
        BadSource{"no frequency",
                  R"({"global":{"core:datatype":"cu8","core:sample_rate":240000},"captures":[]})", "",
                  "no captures"},
        BadSource{"raw without rate", "", "norate.cu8", "needs --sample-rate and --centre"},
        BadSource{"empty", "", "empty.cu8", "holds no samples"},
        BadSource{"missing", "", "missing.cu8", "No such file"},
        BadSource{"not a recording", "", "notes.txt", "is not soapy:ARGS"}),
    testing_support::PrintedName());

}  // namespace
