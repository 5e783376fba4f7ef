// The tests' own IQ synthesizer: stations (FM with speech-like audio, AM, a
// bare carrier) at chosen levels over white noise, each on or off by a
// schedule, for any window centre; writes recordings in each sample format.
// The stations and their schedules are the truth a scan is checked against.
#pragma once

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdr/SampleFormat.h"

namespace iqsynth {

struct Station {
    enum class Kind { Fm, Am, Carrier };
    double hz = 0;
    Kind kind = Kind::Fm;
    // Signal power over the noise power in a 10 kHz channel, in dB.
    double snrDb = 20;
    // On/off cycle: on for `onSeconds`, then off for `offSeconds`, from
    // `phaseSeconds` into the cycle at time 0. offSeconds 0: always on.
    double onSeconds = 1;
    double offSeconds = 0;
    double phaseSeconds = 0;
    // Explicit on intervals [from, to); when given, they replace the cycle.
    std::vector<std::pair<double, double>> bursts;

    bool IsOn(double t) const;
};

// A station always on, or on a cycle.
Station MakeStation(double hz, Station::Kind kind, double snrDb, double onSeconds = 1, double offSeconds = 0,
                    double phaseSeconds = 0);

// The channel band signal-to-noise is counted in.
inline constexpr double kSnrBandHz = 10000;

struct Plan {
    double sampleRate = 240000;
    double centreHz = 145e6;
    double noiseRms = 0.1;  // of the complex noise, full scale 1
    double dcOffset = 0;    // a DC spike as an RTL-SDR has
    std::uint64_t seed = 1;
    std::vector<Station> stations;
};

class Synth {
public:
    explicit Synth(Plan plan);
    // The next `count` samples at the current centre; time runs on.
    void Generate(std::complex<float>* out, std::size_t count);
    void SetCentre(double hz) { plan_.centreHz = hz; }
    void SetSampleRate(double rate);
    double Time() const { return static_cast<double>(sample_) / plan_.sampleRate; }
    const Plan& plan() const { return plan_; }

private:
    struct Biquad {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float z1 = 0, z2 = 0;
        float Step(float x) {
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    struct Voice {
        std::uint32_t phase = 0;
        float highPass = 0, lastIn = 0;
        Biquad low1, low2;  // a 4th-order Butterworth low-pass at 3 kHz
        float gain = 0;
    };
    Plan plan_;
    std::vector<Voice> voices_;
    std::uint64_t sample_ = 0;
    std::uint64_t rng_[4];
    double NextUniform();
};

// `seconds` of the plan written to `path` in `format`.
void WriteRaw(const Plan& plan, double seconds, sdr::SampleFormat format, const std::string& path);
// The same as a SigMF pair: BASE.sigmf-meta and BASE.sigmf-data.
void WriteSigmf(const Plan& plan, double seconds, sdr::SampleFormat format, const std::string& base);

// A plan as text, one station a line, and back (the rtl_tcp test server
// reads it): "noise RMS", "dc OFFSET", "seed N", and
// "station HZ fm|am|carrier SNR_DB [ON OFF [PHASE]]".
std::string PlanText(const Plan& plan);
Plan ParsePlan(const std::string& text);

}  // namespace iqsynth
