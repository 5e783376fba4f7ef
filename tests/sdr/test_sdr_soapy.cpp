// A real SoapySDR device without hardware: SoapySDR's audio driver reads
// stereo IQ (I left, Q right, chan=stereo_iq) from a private PulseAudio's
// null sink, whose monitor carries what the test plays into it: noise and
// a carrier 9 kHz above the centre. The whole Soapy path runs: the device
// found, its rate set, the stream read, the window placed and measured.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/sdr/SdrLink.h"
#include "sdr_support/IqSynth.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/PrivatePulse.h"

namespace {

constexpr int kRate = 48000;

platform::TuneRequest At(double hz) {
    platform::TuneRequest r;
    r.frequency = static_cast<float>(hz / 100);
    r.mode = "FM-N";
    return r;
}

// A stereo null sink "iq" at kRate; SoapySDR's audio driver connects
// through the default server.
testing_support::PulseOptions IqPulse() {
    return {.sink = "iq", .rate = kRate, .channels = 2, .setServer = true};
}

// Seconds of float32 stereo: I left, Q right.
void WriteStereoIq(const std::string& path, double seconds) {
    iqsynth::Plan plan;
    plan.sampleRate = kRate;
    plan.centreHz = 0;
    plan.noiseRms = 0.02;
    plan.stations = {iqsynth::MakeStation(9000, iqsynth::Station::Kind::Carrier, 25)};
    iqsynth::Synth synth(plan);
    std::vector<std::complex<float>> iq(static_cast<std::size_t>(seconds * kRate));
    synth.Generate(iq.data(), iq.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(iq.data()),
              static_cast<std::streamsize>(iq.size() * sizeof iq[0]));
}

TEST(SdrSoapyAudio, AStereoIqSoundDeviceIsAWindowOfChannels) {
#ifndef MOK_HAVE_SOAPY
    GTEST_SKIP() << "this build has no SoapySDR";
#else
    testing_support::TempDir dir;
    testing_support::PrivatePulse pulse(IqPulse());
    if (!pulse.Failure().empty()) GTEST_SKIP() << "no PulseAudio here: " << pulse.Failure();
    const std::string iq = (dir.Path() / "iq.f32").string();
    WriteStereoIq(iq, 20);
    ASSERT_GT(pulse.PlayRaw(iq), 0);

    sdr::SdrOptions options;
    options.source = "soapy:driver=audio,chan=stereo_iq";
    options.sampleRate = kRate;
    options.timeLimit = 1;  // the program's: the first samples may still take longer
    sdr::SdrLink link(options, {});
    const auto error = link.Open();
    if (error && error->find("not found") != std::string::npos)
        GTEST_SKIP() << "SoapySDR's audio driver finds no input: " << *error;
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(link.SampleRate(), kRate);
    EXPECT_EQ(link.Describe().rfind("audio", 0), 0u) << link.Describe();

    // A channel away from where the device opened moves the window; the
    // sound card's IQ is the same at any centre, so the carrier lies 9 kHz
    // above wherever that is.
    ASSERT_TRUE(link.Tune(At(146.0125e6)));
    const double centre = link.WindowCentre();
    EXPECT_GT(link.Retunes(), 0u);
    // A fresh look at the window after the sound has come through.
    bool above = false;
    for (int i = 0; i < 50 && !above; ++i) {
        ASSERT_TRUE(link.Tune(At(centre + 9000)));
        above = link.ReadBusy();
    }
    EXPECT_TRUE(above);
    const std::uint64_t retunes = link.Retunes();
    // I and Q the right way round: nothing at the mirror frequency.
    ASSERT_TRUE(link.Tune(At(centre - 9000)));
    EXPECT_FALSE(link.ReadBusy());
    const auto level = link.ReadLevel();
    ASSERT_TRUE(level);
    EXPECT_LT(*level, 3);
    EXPECT_EQ(link.Retunes(), retunes);  // both in the one window
    EXPECT_TRUE(link.Connected());
#endif
}

// --list-sdr lists what SoapySDR finds, each as a --source argument.
TEST(SdrSoapyAudio, ListSdrNamesTheDeviceAsASource) {
#ifndef MOK_HAVE_SOAPY
    GTEST_SKIP() << "this build has no SoapySDR";
#else
    testing_support::TempDir dir;
    testing_support::PrivatePulse pulse(IqPulse());
    if (!pulse.Failure().empty()) GTEST_SKIP() << "no PulseAudio here: " << pulse.Failure();
    std::string out;
    FILE* p = popen(MOK_BINARY " --list-sdr 2>/dev/null", "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_NE(out.find("soapy:driver=audio,device_id=0  Monitor of Null Output"), std::string::npos) << out;
    EXPECT_NE(out.find("label = Monitor of Null Output"), std::string::npos) << out;
#endif
}

}  // namespace
