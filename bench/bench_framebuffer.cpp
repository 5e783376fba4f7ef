// Cost of the screen work done on every pass: a status display's worth of
// text cells, and a whole panel drawing.
#include <benchmark/benchmark.h>

#include "display/FrontPanel.h"
#include "platform/Framebuffer.h"
#include "platform/headless/Headless.h"
#include "state/Context.h"

namespace {

void BM_StatusCells(benchmark::State& state) {
    platform::Framebuffer fb;
    const std::string row(40, 'X');
    int n = 0;
    for (auto _ : state) {
        for (int r = 2; r <= 6; ++r) {
            fb.Locate(r, 20);
            fb.SetColour(static_cast<std::uint8_t>(10 + (n++ & 1)));
            fb.Print(row, false);
        }
        benchmark::DoNotOptimize(fb.Generation());
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_StatusCells);

void BM_RedrawPanel(benchmark::State& state) {
    headless::Headless hl;
    core::Context ctx{{}, hl.Io()};
    for (auto _ : state) display::RedrawPanel(ctx);
}
BENCHMARK(BM_RedrawPanel);

}  // namespace
