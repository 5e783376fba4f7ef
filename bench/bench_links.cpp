// Scan rate over a real rigctld with Hamlib's dummy rig (STRENGTH fixed at
// -12 dB), side by side in one run:
//   BM_BareHamlibLoop: libhamlib's network backend, set frequency then read
//     the level, as fast as it goes: the most any program can do.
//   BM_MokScan/hamlib: the program's frequency scan through the Hamlib link
//     (PAUSE SCAN 0, busy by level with a squelch the rig never reaches, so
//     the scan never stops): one scan pass an iteration.
//   BM_BareNetLoop, BM_MokScan/net: the same over the rigctl text protocol.
// items_per_second is tunings a second; compare each pair.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "display/FrontPanel.h"
#include "display/Render.h"
#include "platform/headless/Headless.h"
#include "platform/net/NetLink.h"
#include "platform/net/RigctlConnection.h"
#include "scan/ScanEngine.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Rigctld.h"
#ifdef MOK_HAVE_HAMLIB
#include <hamlib/rig.h>

#include "platform/hamlib/HamlibLink.h"
#endif

namespace {

testing_support::Rigctld& Daemon() {
    static testing_support::Rigctld daemon;
    return daemon;
}

#ifdef MOK_HAVE_HAMLIB
void BM_BareHamlibLoop(benchmark::State& state) {
    rig_set_debug(RIG_DEBUG_NONE);
    RIG* rig = rig_init(RIG_MODEL_NETRIGCTL);
    rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), Daemon().Address().c_str());
    if (rig_open(rig) != RIG_OK) {
        state.SkipWithError("no rigctld");
        return;
    }
    freq_t hz = 144000000;
    for (auto _ : state) {
        hz = hz >= 146000000 ? 144000000 : hz + 12500;
        rig_set_freq(rig, RIG_VFO_CURR, hz);
        value_t level{};
        rig_get_level(rig, RIG_VFO_CURR, RIG_LEVEL_STRENGTH, &level);
        benchmark::DoNotOptimize(level.i);
    }
    state.SetItemsProcessed(state.iterations());
    rig_close(rig);
    rig_cleanup(rig);
}
BENCHMARK(BM_BareHamlibLoop)->MinTime(2.0)->UseRealTime();
#endif

void BM_BareNetLoop(benchmark::State& state) {
    net::RigctlConnection c;
    std::string host = "127.0.0.1", error;
    int port = std::stoi(Daemon().Address().substr(Daemon().Address().rfind(':') + 1));
    if (!c.Connect(host, port, 1.0, error)) {
        state.SkipWithError("no rigctld");
        return;
    }
    long long hz = 144000000;
    for (auto _ : state) {
        hz = hz >= 146000000 ? 144000000 : hz + 12500;
        c.Set("F " + std::to_string(hz), 1.0);
        benchmark::DoNotOptimize(c.Get("l STRENGTH", 1, 1.0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareNetLoop)->MinTime(2.0)->UseRealTime();

void BM_MokScan(benchmark::State& state) {
    platform::RigOptions o;
    o.rigFile = Daemon().Address();
    o.busy = platform::BusySource::Level;
    o.squelch = 0;  // above the dummy's -12 dB: the scan never stops
    std::unique_ptr<platform::ReceiverLink> link;
#ifdef MOK_HAVE_HAMLIB
    if (state.range(0) == 0) {
        o.model = RIG_MODEL_NETRIGCTL;
        link = std::make_unique<hamlib::HamlibLink>(o, nullptr);
    }
#endif
    if (state.range(0) == 1) link = std::make_unique<net::NetLink>(o, nullptr);
    if (!link) {
        state.SkipWithError("no Hamlib in this build");
        return;
    }
    if (auto error = link->Open()) {
        state.SkipWithError(error->c_str());
        return;
    }
    state.SetLabel(state.range(0) == 0 ? "hamlib" : "net");
    headless::Options options;
    options.keepRecords = false;
    headless::Headless machine(std::move(options));
    core::Context ctx{{}, machine.Io()};
    ctx.render = display::Render;  // the pass draws as the program does
    testing_support::TypicalState(ctx.st);
    ctx.st.soundSwitch = "soundoff";
    ctx.st.pauseScan = 0;
    ctx.st.signalInput = "none";
    ctx.st.memoryFileName = "bench-links-none.mem";
    ctx.st.scanOn = -1;
    ctx.link = link.get();
    display::DrawPanel(ctx);
    for (auto _ : state) scan::ScanStep(ctx);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MokScan)->Arg(0)->Arg(1)->MinTime(2.0)->UseRealTime();

}  // namespace
