// Scan rate over a real rigctld with Hamlib's dummy rig (STRENGTH fixed at
// -12 dB), side by side in one run:
//   BM_BareHamlibLoop: libhamlib's network backend, set frequency then read
//     the level, as fast as it goes: the most any program can do.
//   BM_MokScan/hamlib: the program's frequency scan through the Hamlib link
//     (PAUSE SCAN 0, busy by level with a squelch the rig never reaches, so
//     the scan never stops): one scan pass an iteration.
//   BM_BareNetLoop, BM_MokScan/net: the same over the rigctl text protocol.
//   BM_BareInstantLoop, BM_MokScan/instant: a server in this process that
//     answers at once in rigctld's extended dialect, so what is measured is
//     the client: the bare loop sends the commands of one tuning ("+F",
//     "+l STRENGTH") on a plain socket and reads each answer to its end;
//     the program's pass sends the same.
// items_per_second is tunings a second; compare each pair (the dummy rig
// takes about 40 ms to set a frequency, so the rigctld pairs show little).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

testing_support::FakeRigctlServer& Instant() {
    static testing_support::FakeRigctlServer server(
        [](const std::string& line) { return testing_support::RigctldAnswer(line, 0, -40); });
    return server;
}

void BM_BareInstantLoop(benchmark::State& state) {
    const std::string address = Instant().Address();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("no server");
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto ask = [fd](const std::string& command) {
        send(fd, command.data(), command.size(), 0);
        std::string answer;
        char chunk[512];
        while (answer.find("RPRT") == std::string::npos || answer.back() != '\n') {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
        return answer;
    };
    long long hz = 144000000;
    for (auto _ : state) {
        hz = hz >= 146000000 ? 144000000 : hz + 12500;
        ask("+F " + std::to_string(hz) + "\n");
        benchmark::DoNotOptimize(ask("+l STRENGTH\n"));
    }
    state.SetItemsProcessed(state.iterations());
    close(fd);
}
BENCHMARK(BM_BareInstantLoop)->MinTime(2.0)->UseRealTime();

void BM_MokScan(benchmark::State& state) {
    platform::RigOptions o;
    o.rigFile = state.range(0) == 2 ? Instant().Address() : Daemon().Address();
    o.busy = platform::BusySource::Level;
    o.squelch = 0;  // above the dummy's -12 dB: the scan never stops
    std::unique_ptr<platform::ReceiverLink> link;
#ifdef MOK_HAVE_HAMLIB
    if (state.range(0) == 0) {
        o.model = RIG_MODEL_NETRIGCTL;
        link = std::make_unique<hamlib::HamlibLink>(o, platform::WaitPump{});
    }
#endif
    if (state.range(0) >= 1) link = std::make_unique<net::NetLink>(o, platform::WaitPump{});
    if (!link) {
        state.SkipWithError("no Hamlib in this build");
        return;
    }
    if (auto error = link->Open()) {
        state.SkipWithError(error->c_str());
        return;
    }
    state.SetLabel(state.range(0) == 0 ? "hamlib" : state.range(0) == 1 ? "net" : "instant");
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
BENCHMARK(BM_MokScan)->Arg(0)->Arg(1)->Arg(2)->MinTime(2.0)->UseRealTime();

// Start-up against servers that answer slowly: every answer 0.3 s late
// (/0), or only the frequency and nothing else (/1). Real time per start-up;
// the program bounds it at 2 s.
void BM_OpenSlowServer(benchmark::State& state) {
    testing_support::FakeRigctlServer server([&state](const std::string& line) -> std::string {
        if (state.range(0) == 1) return line == "f" ? "145500000\n" : "";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return testing_support::RigctldAnswer(line, 0, -40);
    });
    platform::RigOptions o;
    o.rigFile = server.Address();
    for (auto _ : state) {
        net::NetLink link(o, platform::WaitPump{});
        benchmark::DoNotOptimize(link.Open());
    }
}
BENCHMARK(BM_OpenSlowServer)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
