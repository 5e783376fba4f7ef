/*
 * Makes test IQ signals from a Plan: white noise with a DC offset and, added to it, stations as
 * plain, FM or AM carriers that go on and off with time. Synth::Generate fills a block of complex
 * samples; the random state, each voice's phase and filters and the sample count carry over
 * between calls, so that blocks join without a break. WriteRaw runs a Synth over a length of time
 * and packs its samples into a file, and WriteSigmf puts the metadata beside it. PlanText and
 * ParsePlan carry the noise, seed and station settings as lines of text.
 */
#include "sdr_support/IqSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/sdr/Sigmf.h"

namespace iqsynth {

namespace {

// The top 12 bits of a 32-bit phase pick one of 4096 entries, about 0.09 degrees apart, so the
// size must stay a power of two.
constexpr std::size_t kTableBits = 12;
constexpr std::size_t kTableSize = std::size_t{1} << kTableBits;

const std::vector<std::complex<float>>& Oscillator() {
    static const std::vector<std::complex<float>> table = [] {
        std::vector<std::complex<float>> t(kTableSize);
        for (std::size_t i = 0; i < kTableSize; ++i)
            t[i] = std::polar(1.0f, static_cast<float>(2 * M_PI * static_cast<double>(i) / kTableSize));
        return t;
    }();
    return table;
}

// k must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// FM-N: 2.5 kHz deviation; AM: 80 % modulation.
constexpr double kDeviationHz = 2500;
constexpr float kAmDepth = 0.8f;

void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

Station MakeStation(double hz, Station::Kind kind, double snrDb, double onSeconds, double offSeconds,
                    double phaseSeconds) {
    Station s;
    s.hz = hz;
    s.kind = kind;
    s.snrDb = snrDb;
    s.onSeconds = onSeconds;
    s.offSeconds = offSeconds;
    s.phaseSeconds = phaseSeconds;
    return s;
}

bool Station::IsOn(double t) const {
    if (!bursts.empty()) {
        for (const auto& [from, to] : bursts)
            if (t >= from && t < to) return true;
        return false;
    }
    if (offSeconds <= 0) return true;
    const double period = onSeconds + offSeconds;
    const double at = std::fmod(t + phaseSeconds, period);
    return at < onSeconds;
}

// voices_ is sized from plan_ because the parameter has been moved from, so the class must declare
// plan_ first. Splitmix64 steps spread the seed: four different z give four different words, so
// the state cannot be all zero, which xoshiro would never leave.
Synth::Synth(Plan plan) : plan_(std::move(plan)), voices_(plan_.stations.size()) {
    std::uint64_t z = plan_.seed * 0x9E3779B97F4A7C15ULL + 1;
    for (auto& r : rng_) {
        z += 0x9E3779B97F4A7C15ULL;
        std::uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        r = x ^ (x >> 31);
    }
}

void Synth::SetSampleRate(double rate) { plan_.sampleRate = rate; }

double Synth::NextUniform() {
    // xoshiro256+
    const std::uint64_t result = rng_[0] + rng_[3];
    const std::uint64_t t = rng_[1] << 17;
    rng_[2] ^= rng_[0];
    rng_[3] ^= rng_[1];
    rng_[1] ^= rng_[2];
    rng_[0] ^= rng_[3];
    rng_[2] ^= t;
    rng_[3] = Rotl(rng_[3], 45);
    // The top 53 bits times 2^-53 fit a double exactly: 0 can come out, 1 cannot.
    return static_cast<double>(result >> 11) * (1.0 / 9007199254740992.0);
}

// The noise of the whole block is drawn before any station's audio, from the same generator. With
// FM or AM stations a seed therefore repeats the same samples only if the blocks are cut the same
// way.
void Synth::Generate(std::complex<float>* out, std::size_t count) {
    const double rate = plan_.sampleRate;
    const float sigma = static_cast<float>(plan_.noiseRms / std::sqrt(2.0));
    for (std::size_t i = 0; i < count; ++i) {
        // Box-Muller: one pair of normals a sample.
        const double u1 = std::max(NextUniform(), 1e-300);
        const double u2 = NextUniform();
        // The floor under u1 keeps the logarithm finite when the generator gives 0.
        const double r = std::sqrt(-2 * std::log(u1));
        out[i] = {
            static_cast<float>(r * std::cos(2 * M_PI * u2)) * sigma + static_cast<float>(plan_.dcOffset),
            static_cast<float>(r * std::sin(2 * M_PI * u2)) * sigma};
    }
    const auto& table = Oscillator();
    // The part of the noise power that falls within kSnrBandHz; snrDb is measured against it. With
    // noiseRms 0 the stations get amplitude 0 as well.
    const double noisePower = plan_.noiseRms * plan_.noiseRms * kSnrBandHz / rate;
    // A full turn is 2^32 phase units: 9000 Hz at 48000 samples/s is 0.1875 turn, or 805306368, a
    // sample.
    const double toPhase = 4294967296.0 / rate;
    // Speech-like audio: noise through a 300 Hz high-pass and a steep 3 kHz
    // low-pass (a transmitter's audio filter), swelling and fading like
    // syllables.
    const float hp = static_cast<float>(std::exp(-2 * M_PI * 300 / rate));
    // A second-order low-pass, divided through by a0. Two in series with the Q values used below
    // make a fourth-order Butterworth filter.
    auto lowPass = [rate](double q) {
        const double w = 2 * M_PI * 3000 / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad b;
        b.b0 = static_cast<float>((1 - c) / 2 / a0);
        b.b1 = static_cast<float>((1 - c) / a0);
        b.b2 = b.b0;
        b.a1 = static_cast<float>(-2 * c / a0);
        b.a2 = static_cast<float>((1 - alpha) / a0);
        return b;
    };
    for (std::size_t s = 0; s < plan_.stations.size(); ++s) {
        const Station& st = plan_.stations[s];
        Voice& v = voices_[s];
        // Gain 0 marks a voice not set up yet; its filters are designed once, for the rate of this
        // call.
        if (v.gain == 0) {
            v.low1 = lowPass(0.5412);
            v.low2 = lowPass(1.3066);
            // White noise of variance 1/3 through the band 300-3000 Hz, to an
            // rms of about 0.3: peaks seldom reach full deviation.
            v.gain = static_cast<float>(0.3 / std::sqrt(2700.0 / rate / 3));
        }
        const double offset = st.hz - plan_.centreHz;
        // Beyond half the sample rate the carrier would fold back to a wrong frequency.
        if (std::abs(offset) > rate / 2) continue;
        const double power = noisePower * std::pow(10.0, st.snrDb / 10);
        float amplitude = static_cast<float>(std::sqrt(power));
        // The AM carrier is lowered by about 3 % to leave room for the power in its sidebands.
        if (st.kind == Station::Kind::Am) amplitude /= std::sqrt(1 + kAmDepth * kAmDepth * 0.1f);
        const auto carrierStep = static_cast<std::int64_t>(std::llround(offset * toPhase));
        const double deviationStep = kDeviationHz * toPhase;
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(sample_ + i) / rate;
            // While off, a station neither moves its phase nor draws random numbers.
            if (!st.IsOn(t)) continue;
            float audio = 0;
            if (st.kind != Station::Kind::Carrier) {
                const float white = static_cast<float>(NextUniform() * 2 - 1);
                v.highPass = hp * (v.highPass + white - v.lastIn);
                v.lastIn = white;
                const float band = v.low2.Step(v.low1.Step(v.highPass)) * v.gain;
                const float syllable = 0.6f + 0.4f * static_cast<float>(std::sin(2 * M_PI * 3.7 * t));
                // The limit keeps FM within its deviation and the AM envelope between 0.2 and 1.8
                // of the carrier.
                audio = std::clamp(band * syllable, -1.0f, 1.0f);
            }
            std::int64_t step = carrierStep;
            float a = amplitude;
            if (st.kind == Station::Kind::Fm) step += static_cast<std::int64_t>(deviationStep * audio);
            if (st.kind == Station::Kind::Am) a *= 1 + kAmDepth * audio;
            // The cast wraps modulo 2^32, so a station below the centre turns backwards: a step of
            // -805306368 becomes 3489660928, which is 0.8125 turn forward.
            v.phase += static_cast<std::uint32_t>(step);
            out[i] += a * table[v.phase >> (32 - kTableBits)];
        }
    }
    // Moved on only after the last station, since they all count their time from the same start.
    sample_ += count;
}

void WriteRaw(const Plan& plan, double seconds, sdr::SampleFormat format, const std::string& path) {
    Synth synth(plan);
    const auto total = static_cast<std::size_t>(seconds * plan.sampleRate);
    std::vector<std::complex<float>> block(65536);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(total * sdr::BytesPerSample(format));
    // Takes floats so that integer limits convert; std::clamp itself wants one type for its three
    // arguments.
    auto clampTo = [](float v, float low, float high) { return std::clamp(v, low, high); };
    for (std::size_t done = 0; done < total;) {
        const std::size_t n = std::min(block.size(), total - done);
        synth.Generate(block.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const float re = block[i].real(), im = block[i].imag();
            switch (format) {
                case sdr::SampleFormat::CU8:
                    // Unsigned bytes put zero between two codes: -1 gives 0, +1 gives 255, and 0
                    // gives 127.5, rounded to 128.
                    bytes.push_back(
                        static_cast<std::uint8_t>(std::lround(clampTo(re * 127.5f + 127.5f, 0, 255))));
                    bytes.push_back(
                        static_cast<std::uint8_t>(std::lround(clampTo(im * 127.5f + 127.5f, 0, 255))));
                    break;
                case sdr::SampleFormat::CS8:
                    bytes.push_back(static_cast<std::uint8_t>(
                        static_cast<std::int8_t>(std::lround(clampTo(re * 128, -128, 127)))));
                    bytes.push_back(static_cast<std::uint8_t>(
                        static_cast<std::int8_t>(std::lround(clampTo(im * 128, -128, 127)))));
                    break;
                case sdr::SampleFormat::CS16:
                    for (float x : {re, im}) {
                        const auto v =
                            static_cast<std::int16_t>(std::lround(clampTo(x * 32768, -32768, 32767)));
                        // Low byte first whatever the host's byte order: -2 is written as FE FF.
                        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
                        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
                    }
                    break;
                case sdr::SampleFormat::CF32:
                    for (float x : {re, im}) {
                        std::uint32_t w;
                        // Copies the float's bits unchanged; this format is not clamped, so peaks
                        // beyond 1 survive.
                        std::memcpy(&w, &x, 4);
                        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
                    }
                    break;
            }
        }
        done += n;
    }
    Write(path, bytes);
}

void WriteSigmf(const Plan& plan, double seconds, sdr::SampleFormat format, const std::string& base) {
    WriteRaw(plan, seconds, format, base + ".sigmf-data");
    const std::string meta = sdr::SigmfMetaText({format, plan.sampleRate, plan.centreHz});
    Write(base + ".sigmf-meta", std::vector<std::uint8_t>(meta.begin(), meta.end()));
}

std::string PlanText(const Plan& plan) {
    std::ostringstream out;
    // The default six digits would turn 145012500 into 1.45012e+08 and lose the channel.
    out.precision(12);
    out << "noise " << plan.noiseRms << "\ndc " << plan.dcOffset << "\nseed " << plan.seed << "\n";
    for (const Station& s : plan.stations) {
        const char* kind = s.kind == Station::Kind::Fm   ? "fm"
                           : s.kind == Station::Kind::Am ? "am"
                                                         : "carrier";
        out << "station " << s.hz << " " << kind << " " << s.snrDb << " " << s.onSeconds << " "
            << s.offSeconds << " " << s.phaseSeconds << "\n";
    }
    return out.str();
}

// Blank lines and unknown words are skipped, a repeated noise, dc or seed line replaces the
// earlier one, and station lines add up. Rate, centre and bursts have no line and keep Plan's
// defaults.
Plan ParsePlan(const std::string& text) {
    Plan plan;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "noise") words >> plan.noiseRms;
        if (word == "dc") words >> plan.dcOffset;
        if (word == "seed") words >> plan.seed;
        if (word == "station") {
            Station s;
            std::string kind;
            words >> s.hz >> kind >> s.snrDb;
            s.kind = kind == "am"        ? Station::Kind::Am
                     : kind == "carrier" ? Station::Kind::Carrier
                                         : Station::Kind::Fm;
            // On and off times count only as a pair: "station 145e6 fm 20 3" drops the lone 3 and
            // is on all the time. The failed stream then leaves phaseSeconds at its default.
            if (!(words >> s.onSeconds >> s.offSeconds)) {
                s.onSeconds = 1;
                s.offSeconds = 0;
            }
            words >> s.phaseSeconds;
            plan.stations.push_back(s);
        }
    }
    return plan;
}

}  // namespace iqsynth
