// The power spectrum of one frame of samples (FFTW, a Blackman-Harris
// window), the noise floor under it and the level of a channel over that
// floor.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "platform/sdr/WindowPlan.h"

namespace sdr {

// Frame length for a sample rate: bins of about 600 Hz (4096 at 2.4 MS/s),
// a power of two from 128 to 16384. Frames overlap by half.
std::size_t FrameSizeFor(double sampleRate);

class Spectrum {
public:
    explicit Spectrum(std::size_t size);
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    std::size_t Size() const { return size_; }
    // The power of each bin, lowest frequency first (bin Size()/2 is the
    // centre); white noise of variance v reads v in every bin on average.
    void Compute(const std::complex<float>* frame, std::vector<float>& power);

private:
    std::size_t size_;
    std::vector<float> window_;
    float scale_ = 1;
    void* in_ = nullptr;
    void* out_ = nullptr;
    void* plan_ = nullptr;
};

// The bins [first, last] whose centres lie in a band; empty (first > last)
// when the band lies outside the spectrum.
struct BinRange {
    long first = 1;
    long last = 0;
    bool Empty() const { return first > last; }
};
BinRange BinsOf(const Band& band, double centreHz, double sampleRate, std::size_t size);

// The mean power of a bin with nothing in it, from the bins of the usable
// part of the window (the DC guard left out): a low quantile, so that busy
// channels, even many, do not raise it.
float NoiseFloor(const std::vector<float>& power, const Window& window, std::vector<float>& scratch);

// The level of a channel over the floor in dB: the mean power of its bins.
float LevelOverFloorDb(const std::vector<float>& power, const BinRange& bins, float floor);

}  // namespace sdr
