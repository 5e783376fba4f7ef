// Busy lamp, 15-bar meter, four-row band scope and the "Pointing at"
// readout, drawn at every signal reading.
#pragma once

#include "state/Context.h"

namespace display {

void DrawBusyLamp(core::Context& ctx);
void DrawMeter(core::Context& ctx);
void DrawScope(core::Context& ctx);
// The "Pointing at" readout of st.pointRow and st.pointFrequency, or its
// wipe when the pointer is not over the scope.
void DrawReadout(core::Context& ctx);

struct ScopePosition {
    int row = 0;  // 0..3 (or beyond, for frequencies outside the limits)
    int x = 70;
};
// Where the marker of `frequency` goes. Equal limits put it at x 70 of row 0.
ScopePosition MarkerPosition(float frequency, float lowLimit, float highLimit);

}  // namespace display
