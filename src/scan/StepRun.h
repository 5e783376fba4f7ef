// Frequencies a whole number of steps from the start of a run, so that a scan
// or a row of Up presses lands where the steps say, not where adding each
// step to a rounded frequency drifts to.
#pragma once

#include "state/StateTypes.h"

namespace scan {

// The frequency `by` steps of `step` on from `frequency` (back for a negative
// `by`): on `run` while `frequency` and `step` are still the run's, else on a
// new run from `frequency`. The sum start + steps x step is exact for steps of
// 1/64 unit or more, and is rounded once to the nearest float.
float StepOn(core::StepRun& run, float frequency, float step, int by);

}  // namespace scan
