// Which channels a window of samples can answer for, and where to put the
// next window: pure rules of the SDR link. A window is the band the device
// delivers around its centre; its usable part leaves out the filter edges
// and the DC spike in the middle.
#pragma once

#include <string>

namespace sdr {

// The six modes in the order of the mode key; the index the sample tap names.
inline constexpr int kModeCount = 6;
// The mode index of a mode word, or -1 for a word that is not a mode.
int ModeIndex(const std::string& modeWord);
// The band a mode occupies, in Hz.
double ModeBandwidthHz(int modeIndex);

// The frequencies a channel occupies: the upper sideband above its
// frequency, the lower below, every other mode half each side.
struct Band {
    double lo = 0;
    double hi = 0;
};
Band ChannelBand(double hz, int modeIndex);

// Fraction of the sample rate that is usable (the rest is filter edges).
inline constexpr double kUsableFraction = 0.84;

struct Window {
    double centreHz = 0;
    double sampleRate = 0;
    double dcGuardHz = 0;  // the DC spike and its leakage, each side of the centre
    double UsableHalf() const { return sampleRate * kUsableFraction / 2; }
    double Low() const { return centreHz - UsableHalf(); }
    double High() const { return centreHz + UsableHalf(); }
};

// Whether the whole band lies in the usable part: inside the edges and
// clear of the DC guard.
bool Holds(const Window& window, const Band& band);
// Whether the band only fails for the DC guard.
bool OnlyDcInTheWay(const Window& window, const Band& band);

// The centre of a window that holds `band` (the channel tuned) and as many
// of the next channels of the scan as it can: `direction` +1 up, -1 down
// (0: not known, taken as up), `stepHz` the distance of the last move (0:
// not known). When the step leaves room between channels, the DC spike is
// put between two of them, so the whole window serves; otherwise the spike
// goes just behind the channel. `sampleRate` and `dcGuardHz` as in Window.
double PlaceCentre(const Band& band, int direction, double stepHz, double sampleRate, double dcGuardHz);

}  // namespace sdr
