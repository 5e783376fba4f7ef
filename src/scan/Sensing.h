// A signal reading as the panel shows it, and the busy wait that holds a
// running scan on a busy channel by the PAUSE BUSY rules.
#pragma once

#include <optional>

#include "state/Context.h"

namespace scan {

// The pointer over the band scope (st.pointRow, st.pointFrequency: the
// frequency on the step grid under it), with its readout due. Returns that
// frequency when the left button alone is down there.
std::optional<float> PointAtScope(core::Context& ctx);

// One reading (receiver::ReadSignal) with its lamp, meter, band scope and
// pointing readout due. Returns the frequency a left click on the scope pointed
// at; the pass moves there when it ends, so what it found busy stays what it
// stores.
std::optional<float> SenseSignal(core::Context& ctx);

// Hold a running scan on a busy channel by the PAUSE BUSY rules; returns the
// last frequency a click on the scope pointed at meanwhile.
std::optional<float> BusyWait(core::Context& ctx);

}  // namespace scan
