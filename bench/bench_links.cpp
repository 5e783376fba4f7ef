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
//   BM_InstantSideBySide: the two in turns, 20 tunings each an iteration
//     (a shared machine's load then falls on both alike); ratio = bare/mok.
//   BM_PassWithoutReceiver: the pass's own work (drawing the status, the
//     meter and the scope), the floor under every link.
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

// A second one, for a loop beside the program's (one client a server).
testing_support::FakeRigctlServer& InstantBeside() {
    static testing_support::FakeRigctlServer server(
        [](const std::string& line) { return testing_support::RigctldAnswer(line, 0, -40); });
    return server;
}

// The commands of one tuning on a plain socket, each answer read to its end.
class BareClient {
public:
    explicit BareClient(const std::string& address) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~BareClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    void Tune() {
        hz_ = hz_ >= 146000000 ? 144000000 : hz_ + 12500;
        Ask("+F " + std::to_string(hz_) + "\n");
        benchmark::DoNotOptimize(Ask("+l STRENGTH\n"));
    }

private:
    std::string Ask(const std::string& command) {
        send(fd_, command.data(), command.size(), 0);
        std::string answer;
        char chunk[512];
        while (answer.find("RPRT") == std::string::npos || answer.back() != '\n') {
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
        return answer;
    }
    int fd_ = -1;
    long long hz_ = 144000000;
};

// The program's frequency scan over a link: one scan pass a Pass().
class Scanner {
public:
    explicit Scanner(platform::ReceiverLink& link) : machine_(Quiet()), ctx_{{}, machine_.Io()} {
        ctx_.render = display::Render;  // the pass draws as the program does
        testing_support::TypicalState(ctx_.st);
        ctx_.st.soundSwitch = "soundoff";
        ctx_.st.pauseScan = 0;
        ctx_.st.signalInput = "none";
        ctx_.st.memoryFileName = "bench-links-none.mem";
        ctx_.st.scanOn = -1;
        ctx_.link = &link;
        display::DrawPanel(ctx_);
    }
    void Pass() { scan::ScanStep(ctx_); }

private:
    static headless::Options Quiet() {
        headless::Options options;
        options.keepRecords = false;
        return options;
    }
    headless::Headless machine_;
    core::Context ctx_;
};

platform::RigOptions ScanOptions(const std::string& address) {
    platform::RigOptions o;
    o.rigFile = address;
    o.busy = platform::BusySource::Level;
    o.squelch = 0;  // above the -12 dB of the dummy and the -40 dB of the others: no stops
    return o;
}

void BM_BareInstantLoop(benchmark::State& state) {
    BareClient bare(Instant().Address());
    if (!bare.Ok()) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) bare.Tune();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareInstantLoop)->MinTime(2.0)->UseRealTime();

void BM_MokScan(benchmark::State& state) {
    platform::RigOptions o = ScanOptions(state.range(0) == 2 ? Instant().Address() : Daemon().Address());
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
    Scanner scanner(*link);
    for (auto _ : state) scanner.Pass();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MokScan)->Arg(0)->Arg(1)->Arg(2)->MinTime(2.0)->UseRealTime();

// The bare loop and the program's pass taken in turns (20 tunings each),
// each against its own instant server, so both see the same load on a
// shared machine: bare_us and mok_us are the mean real time of one tuning,
// ratio is bare / mok.
void BM_InstantSideBySide(benchmark::State& state) {
    BareClient bare(InstantBeside().Address());
    net::NetLink link(ScanOptions(Instant().Address()), platform::WaitPump{});
    if (!bare.Ok() || link.Open()) {
        state.SkipWithError("no server");
        return;
    }
    Scanner scanner(link);
    using Clock = std::chrono::steady_clock;
    Clock::duration bareTime{}, mokTime{};
    // In runs of a few: a scan's passes follow each other, and so do its
    // jobs on the worker.
    constexpr int kRun = 20;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kRun; ++i) bare.Tune();
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kRun; ++i) scanner.Pass();
        mokTime += Clock::now() - t1;
        bareTime += t1 - t0;
    }
    const double n = static_cast<double>(state.iterations()) * kRun;
    const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    const double mokUs = std::chrono::duration<double, std::micro>(mokTime).count() / n;
    state.counters["bare_us"] = bareUs;
    state.counters["mok_us"] = mokUs;
    state.counters["ratio"] = bareUs / mokUs;
}
BENCHMARK(BM_InstantSideBySide)->MinTime(2.0)->UseRealTime();

// The pass's own work, over a link that answers at once without a worker
// or a socket: what any tuning costs beside the receiver.
class NoReceiver : public platform::ReceiverLink {
public:
    std::optional<std::string> Open() override { return std::nullopt; }
    bool Tune(const platform::TuneRequest&) override { return true; }
    bool ReadBusy() override { return false; }
    bool HasLevelSource() const override { return true; }
    std::optional<float> ReadLevel() override { return 10.0f; }
    std::string Describe() const override { return "none"; }
    bool Connected() const override { return true; }
};

void BM_PassWithoutReceiver(benchmark::State& state) {
    NoReceiver link;
    Scanner scanner(link);
    for (auto _ : state) scanner.Pass();
}
BENCHMARK(BM_PassWithoutReceiver);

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
