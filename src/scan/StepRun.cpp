#include "scan/StepRun.h"

namespace scan {

namespace {

// Beyond this many steps the product may no longer be exact in a double: a
// run that long starts again from where it stands.
constexpr std::int64_t kLongestRun = std::int64_t{1} << 29;

}  // namespace

float StepOn(core::StepRun& run, float frequency, float step, int by) {
    const bool onRun =
        frequency == run.reached && step == run.step && run.steps < kLongestRun && run.steps > -kLongestRun;
    if (!onRun) run = {frequency, step, 0, frequency};
    run.steps += by;
    run.reached = static_cast<float>(static_cast<double>(run.start) +
                                     static_cast<double>(run.steps) * static_cast<double>(run.step));
    return run.reached;
}

}  // namespace scan
