#include "platform/sdr/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace sdr {

namespace {

// FFTW's planner is not thread-safe; links on several threads plan in turn.
std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr double kTargetBinHz = 600;

}  // namespace

std::size_t FrameSizeFor(double sampleRate) {
    const double ideal = std::log2(std::max(sampleRate, 1.0) / kTargetBinHz);
    const long exponent = std::clamp(std::lround(ideal), 7L, 14L);
    return std::size_t{1} << exponent;
}

Spectrum::Spectrum(std::size_t size) : size_(size), window_(size) {
    // Blackman-Harris (4 terms): sidelobes 92 dB down, so a strong station
    // leaves its neighbours' channels alone.
    double sumSquares = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double x = 2 * M_PI * static_cast<double>(i) / static_cast<double>(size);
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        window_[i] = static_cast<float>(w);
        sumSquares += w * w;
    }
    scale_ = static_cast<float>(1.0 / sumSquares);
    std::lock_guard lock(PlannerMutex());
    in_ = fftwf_malloc(sizeof(fftwf_complex) * size);
    out_ = fftwf_malloc(sizeof(fftwf_complex) * size);
    plan_ = fftwf_plan_dft_1d(static_cast<int>(size), static_cast<fftwf_complex*>(in_),
                              static_cast<fftwf_complex*>(out_), FFTW_FORWARD, FFTW_ESTIMATE);
}

Spectrum::~Spectrum() {
    std::lock_guard lock(PlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

void Spectrum::Compute(const std::complex<float>* frame, std::vector<float>& power) {
    auto* in = static_cast<fftwf_complex*>(in_);
    for (std::size_t i = 0; i < size_; ++i) {
        in[i][0] = frame[i].real() * window_[i];
        in[i][1] = frame[i].imag() * window_[i];
    }
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const auto* out = static_cast<const fftwf_complex*>(out_);
    power.resize(size_);
    const std::size_t half = size_ / 2;
    for (std::size_t k = 0; k < size_; ++k) {
        const fftwf_complex& x = out[(k + half) % size_];
        power[k] = (x[0] * x[0] + x[1] * x[1]) * scale_;
    }
}

BinRange BinsOf(const Band& band, double centreHz, double sampleRate, std::size_t size) {
    const double binHz = sampleRate / static_cast<double>(size);
    const double half = static_cast<double>(size / 2);
    BinRange r;
    r.first = static_cast<long>(std::ceil((band.lo - centreHz) / binHz + half));
    r.last = static_cast<long>(std::floor((band.hi - centreHz) / binHz + half));
    // A band narrower than a bin still has the bin it lies in.
    if (r.first > r.last) r.first = r.last = std::lround(((band.lo + band.hi) / 2 - centreHz) / binHz + half);
    r.first = std::max(r.first, 0L);
    r.last = std::min(r.last, static_cast<long>(size) - 1);
    return r;
}

float NoiseFloor(const std::vector<float>& power, const Window& window, std::vector<float>& scratch) {
    const std::size_t size = power.size();
    const BinRange low =
        BinsOf({window.Low(), window.centreHz - window.dcGuardHz}, window.centreHz, window.sampleRate, size);
    const BinRange high =
        BinsOf({window.centreHz + window.dcGuardHz, window.High()}, window.centreHz, window.sampleRate, size);
    // Neighbouring bins share the window's main lobe: a thousand or so bins
    // spread over the band tell the floor as well as all of them.
    const long count =
        (low.Empty() ? 0 : low.last - low.first + 1) + (high.Empty() ? 0 : high.last - high.first + 1);
    const long stride = std::max(1L, count / 1024);
    scratch.clear();
    for (const BinRange& r : {low, high})
        for (long k = r.first; k <= r.last; k += stride)
            scratch.push_back(power[static_cast<std::size_t>(k)]);
    if (scratch.empty()) return 0;
    // The power of a bin of noise is exponential: its lower quartile is
    // ln(4/3) of its mean. A quarter of the bins hold noise even when three
    // quarters are busy.
    const auto quartile = scratch.begin() + static_cast<long>(scratch.size() / 4);
    std::nth_element(scratch.begin(), quartile, scratch.end());
    return static_cast<float>(*quartile / std::log(4.0 / 3.0));
}

float LevelOverFloorDb(const std::vector<float>& power, const BinRange& bins, float floor) {
    if (bins.Empty() || !(floor > 0)) return 0;
    double sum = 0;
    for (long k = bins.first; k <= bins.last; ++k) sum += power[static_cast<std::size_t>(k)];
    const double mean = sum / static_cast<double>(bins.last - bins.first + 1);
    return static_cast<float>(10 * std::log10(std::max(mean / floor, 1e-12)));
}

}  // namespace sdr
