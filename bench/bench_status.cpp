// One status display, taken and rendered as every pass of the scan step
// shows it, on the headless platform.
#include <benchmark/benchmark.h>

#include "display/Render.h"
#include "platform/headless/Headless.h"
#include "scan/ScanEngine.h"
#include "state/Context.h"
#include "support_fixture/Fixture.h"

namespace {

void BM_ShowStatus(benchmark::State& state) {
    headless::Headless machine;
    core::Context ctx{{}, machine.Io()};
    ctx.render = display::Render;
    testing_support::TypicalState(ctx.st);
    ctx.st.scanOn = 0;  // no pacing delay: measure the work, not the wait
    ctx.st.shownName = " 2M CALLING";
    ctx.st.shownGroup = "REPEATERS";
    float offset = 0;
    for (auto _ : state) {
        ctx.st.frequency = 1440000 + offset;  // a moving marker, as while scanning
        offset = offset >= 20000 ? 0 : offset + 125;
        scan::TakeStatus(ctx);
        core::ShowPanel(ctx);
        benchmark::DoNotOptimize(ctx.st.scopeMarker);
    }
}
BENCHMARK(BM_ShowStatus);

}  // namespace
