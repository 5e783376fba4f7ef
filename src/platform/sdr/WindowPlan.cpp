#include "platform/sdr/WindowPlan.h"

#include <cmath>

#include "platform/Modes.h"

namespace sdr {

static_assert(platform::kModes.size() == kModeCount);

int ModeIndex(const std::string& modeWord) {
    const platform::Mode* mode = platform::FindMode(modeWord);
    return mode == nullptr ? -1 : static_cast<int>(mode - platform::kModes.data());
}

double ModeBandwidthHz(int modeIndex) {
    if (modeIndex < 0 || modeIndex >= kModeCount) modeIndex = 4;
    return platform::kModes[static_cast<std::size_t>(modeIndex)].bandwidthHz;
}

Band ChannelBand(double hz, int modeIndex) {
    const double width = ModeBandwidthHz(modeIndex);
    if (modeIndex == 0) return {hz - width, hz};
    if (modeIndex == 1) return {hz, hz + width};
    return {hz - width / 2, hz + width / 2};
}

bool Holds(const Window& window, const Band& band) {
    if (band.lo < window.Low() || band.hi > window.High()) return false;
    return band.hi <= window.centreHz - window.dcGuardHz || band.lo >= window.centreHz + window.dcGuardHz;
}

bool OnlyDcInTheWay(const Window& window, const Band& band) {
    return band.lo >= window.Low() && band.hi <= window.High() && !Holds(window, band);
}

double PlaceCentre(const Band& band, int direction, double stepHz, double sampleRate, double dcGuardHz) {
    Window w{0, sampleRate, dcGuardHz};
    const double half = w.UsableHalf();
    const double width = band.hi - band.lo;
    const double margin = dcGuardHz / 8;
    const bool down = direction < 0;
    // The spike in the gap between two channels of the scan's grid.
    if (stepHz > 0 && stepHz - width >= 2 * (dcGuardHz + margin)) {
        const double middle = (band.lo + band.hi) / 2;
        // The gaps lie half a step beyond each channel: as many steps on as
        // keeps this channel inside the window's near edge.
        const double reach = half - width / 2 - stepHz / 2;
        const double steps = std::floor(reach / stepHz);
        if (steps >= 0) {
            const double centre =
                down ? middle - steps * stepHz - stepHz / 2 : middle + steps * stepHz + stepHz / 2;
            w.centreHz = centre;
            if (Holds(w, band)) return centre;
        }
    }
    // The spike just behind the channel; the window runs ahead of it.
    const double centre = down ? band.hi + dcGuardHz + margin : band.lo - dcGuardHz - margin;
    return centre;
}

}  // namespace sdr
