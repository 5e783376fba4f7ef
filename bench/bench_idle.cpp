// A long idle wait of a headless run: the whole program on the virtual
// clock, with the idle rounds passed at once and with every round run.
// Arguments: virtual seconds of the wait, and whether rounds are passed.
#include <benchmark/benchmark.h>

#include "core/MainLoop.h"
#include "core/StartUp.h"
#include "platform/headless/Headless.h"
#include "support_fixture/Fixture.h"

namespace {

void RunIdle(benchmark::State& state, std::vector<sim::Station> stations) {
    const auto seconds = state.range(0);
    const bool pass = state.range(1) != 0;
    testing_support::TempDir dir;
    for (auto _ : state) {
        headless::Options options;
        options.passRepeatingRounds = pass;
        options.keepRecords = false;
        options.stations = stations;
        headless::Headless machine(std::move(options));
        core::WorkingState st;
        testing_support::TypicalState(st);
        st.signalInput = "minix";
        std::string error;
        machine.SetScript(*headless::ParseScript("wait " + std::to_string(seconds) + "\n", error));
        core::Context ctx{st, machine.Io()};
        core::StartUp(ctx);
        core::MainLoop(ctx);
        benchmark::DoNotOptimize(machine.Now());
    }
    state.counters["virtual_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsIterationInvariantRate);
}

// Nothing on the tuned frequency changes: the whole wait passes at once.
void BM_IdleQuietChannel(benchmark::State& state) { RunIdle(state, {{1455000, 40, 0, 0}}); }
// The tuned station goes on and off every few seconds.
void BM_IdleCyclingStation(benchmark::State& state) { RunIdle(state, {{1455000, 40, 3, 9}}); }

BENCHMARK(BM_IdleQuietChannel)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCyclingStation)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
