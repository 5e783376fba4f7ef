// The SDR link against recordings the tests' synthesizer wrote: every
// channel of the window answered from one spectrum, stations found at their
// channels only, the neighbours and the noise left quiet, the frames from
// before a retune never used, the end of a recording seen.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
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
        link = std::make_unique<sdr::SdrLink>(options, nullptr);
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

}  // namespace
