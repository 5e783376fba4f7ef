// One channel of an SDR's window made audible: mixed to the middle,
// filtered to the mode's bandwidth and decimated (liquid-dsp), demodulated,
// de-emphasised where the mode wants it, at 48 kHz. Not thread-safe: one
// worker owns it.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace dsp {

// The modes in the order of the program's mode list.
enum class Mode { Lsb = 0, Usb = 1, AmN = 2, AmW = 3, FmN = 4, FmW = 5 };

inline constexpr double kAudioRate = 48000;

class Demodulator {
public:
    Demodulator(Mode mode, double inputRate);
    ~Demodulator();
    Demodulator(const Demodulator&) = delete;
    Demodulator& operator=(const Demodulator&) = delete;

    // Demodulates `count` samples of the channel `offsetHz` above the
    // window's centre and appends the audio (48 kHz, about -1..1) to `out`.
    void Process(const std::complex<float>* iq, std::size_t count, double offsetHz, std::vector<float>& out);
    // Forget the signal so far (another channel, a gap in the samples).
    void Reset();

    Mode GetMode() const { return mode_; }
    double InputRate() const { return inputRate_; }
    // How late the audio comes out behind the samples it was made from.
    double DelaySeconds() const;

private:
    struct Chain;
    Mode mode_;
    double inputRate_;
    std::unique_ptr<Chain> chain_;
};

// The channel's bandwidth in Hz (12 500 for FM-N, ...).
double ChannelBandwidth(Mode mode);

// A low pass of `length` taps cutting at `cutoff` (a share of the sample
// rate), designed by liquid-dsp and scaled to pass DC unchanged.
std::vector<float> LowPass(unsigned length, double cutoff);

}  // namespace dsp
