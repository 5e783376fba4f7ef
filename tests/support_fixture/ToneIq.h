// The tests' own IQ: stations carrying one tone (FM, AM, a side band) at an
// offset from the window's centre, with noise, in blocks as an SDR link
// hands them over; and a tone meter for what comes out.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace testing_support {

struct ToneStation {
    enum class Kind { Fm, Am, Usb, Lsb } kind = Kind::Fm;
    double offsetHz = 0;  // from the window's centre
    double toneHz = 1000;
    double deviation = 2500;  // FM
    double depth = 0.5;       // AM
    double amplitude = 0.1;   // of the carrier, full scale 1
    // On while start <= t < stop (seconds); always when stop <= start.
    double start = 0, stop = 0;
    bool On(double t) const { return stop <= start || (t >= start && t < stop); }
};

class ToneIq {
public:
    ToneIq(double sampleRate, std::vector<ToneStation> stations, double noise = 1e-3, unsigned seed = 7)
        : rate_(sampleRate),
          stations_(std::move(stations)),
          phase_(stations_.size(), 0.0),
          noise_(noise),
          random_(seed) {}

    // The next `count` samples from time `t` on (the stations' phases run on).
    std::vector<std::complex<float>> Next(double t, std::size_t count) {
        std::vector<std::complex<float>> out(count);
        std::normal_distribution<float> gauss(0.0f, static_cast<float>(noise_ / std::sqrt(2.0)));
        constexpr double kTwoPi = 6.283185307179586;
        // Only the stations on at some time of the block.
        const double end = t + static_cast<double>(count) / rate_;
        active_.clear();
        for (std::size_t k = 0; k < stations_.size(); ++k) {
            const ToneStation& s = stations_[k];
            if (s.stop <= s.start || (s.start < end && s.stop > t)) active_.push_back(k);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double time = t + static_cast<double>(i) / rate_;
            std::complex<double> sum(gauss(random_), gauss(random_));
            for (const std::size_t k : active_) {
                const ToneStation& s = stations_[k];
                const double tone = std::sin(kTwoPi * s.toneHz * time);
                double frequency = s.offsetHz, level = s.amplitude;
                switch (s.kind) {
                    case ToneStation::Kind::Fm:
                        frequency += s.deviation * tone;
                        break;
                    case ToneStation::Kind::Am:
                        level *= 1 + s.depth * tone;
                        break;
                    case ToneStation::Kind::Usb:
                        frequency += s.toneHz;
                        break;
                    case ToneStation::Kind::Lsb:
                        frequency -= s.toneHz;
                        break;
                }
                phase_[k] = std::fmod(phase_[k] + kTwoPi * frequency / rate_, kTwoPi);
                if (s.On(time)) sum += std::polar(level, phase_[k]);
            }
            out[i] = std::complex<float>(static_cast<float>(sum.real()), static_cast<float>(sum.imag()));
        }
        return out;
    }

private:
    double rate_;
    std::vector<ToneStation> stations_;
    std::vector<double> phase_;
    std::vector<std::size_t> active_;
    double noise_;
    std::mt19937 random_;
};

// How far a tone stands over the rest: the best sine of `hz` fitted to the
// samples against what is left, in dB.
inline double ToneOverRest(const std::vector<float>& samples, double rate, double hz) {
    constexpr double kTwoPi = 6.283185307179586;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double s = std::sin(kTwoPi * hz * i / rate), c = std::cos(kTwoPi * hz * i / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += samples[i] * s;
        xc += samples[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double tone = 0, rest = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double fit = a * std::sin(kTwoPi * hz * i / rate) + b * std::cos(kTwoPi * hz * i / rate);
        tone += fit * fit;
        rest += (samples[i] - fit) * (samples[i] - fit);
    }
    return 10 * std::log10(tone / std::max(rest, 1e-30));
}

inline double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    to = std::min(to, samples.size());
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

}  // namespace testing_support
