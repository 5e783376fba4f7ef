// What the SDR link hands to a listener of its samples (the demodulator):
// every block its worker reads, on that worker, never on the main thread.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>

namespace sdr {

struct IqBlock {
    const std::complex<float>* samples = nullptr;  // full scale is magnitude 1
    std::size_t count = 0;
    double sampleRate = 0;  // samples a second
    double centreHz = 0;    // centre of the window the samples were captured in
    double startTime = 0;   // time of samples[0] on the link's clock, seconds
    bool settled = false;   // every sample was captured after the window settled
    double channelHz = 0;   // the channel the scan is tuned to
    int modeIndex = 4;      // its mode: 0 LSB, 1 USB, 2 AM-N, 3 AM-W, 4 FM-N, 5 FM-W
    bool busy = false;      // the link's busy reading of that channel for this block
};

// Called for each block; must return quickly (copy what it keeps).
using IqTap = std::function<void(const IqBlock&)>;

}  // namespace sdr
