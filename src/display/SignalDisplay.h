// Busy lamp, 15-bar meter, four-row band scope and the "Pointing at"
// readout, drawn at every signal reading.
#pragma once

#include <optional>

#include "state/Context.h"

namespace display {

void DrawBusyLamp(core::Context& ctx);
void DrawMeter(core::Context& ctx);
void DrawScope(core::Context& ctx);
// The readout under the pointer; returns the frequency pointed at when the
// left button alone is down over the scope (the caller tunes there).
std::optional<float> PointingReadout(core::Context& ctx);

struct ScopePosition {
    int row = 0;  // 0..3 (or beyond, for frequencies outside the limits)
    int x = 70;
};
// Where the marker of `frequency` goes. Equal limits put it at x 70 of row 0.
ScopePosition MarkerPosition(float frequency, float lowLimit, float highLimit);

}  // namespace display
