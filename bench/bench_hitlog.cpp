// What the hit log costs a scan, and `mok activity` on a log of a million rows.
//   BM_ScanPass/0 and /1: one scan pass over a band where every fourth
//   channel is busy and the scan moves straight on (PAUSE BUSY -1), so every
//   fourth pass ends a hit and writes a row: the log's worst case. Passes
//   run on the virtual clock, so the figure is the program's own work per
//   pass (items_per_second); scan_rate adds the waits the virtual clock
//   stood in for (the receiver's quarter second per tuning, the pacing), so
//   it is the rate the program scans at on this machine.
//   BM_Activity: the whole command, from reading the file to the PNG.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/Activity.h"
#include "display/FrontPanel.h"
#include "display/Render.h"
#include "log/HitLog.h"
#include "log/HitRecorder.h"
#include "platform/headless/Headless.h"
#include "scan/ScanEngine.h"
#include "state/Context.h"
#include "support_fixture/Fixture.h"

namespace {

std::filesystem::path BenchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("mok-bench-hitlog-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void BM_ScanPass(benchmark::State& state) {
    const bool logOn = state.range(0) == 1;
    headless::Options options;
    options.keepRecords = false;
    options.stations.clear();
    for (int k = 0; k < 40; ++k)
        options.stations.push_back({1440000.0f + 500.0f * static_cast<float>(k), 40, 0, 0});
    headless::Headless machine(std::move(options));
    core::Context ctx{{}, machine.Io()};
    ctx.render = display::Render;  // the pass draws as the program does
    testing_support::TypicalState(ctx.st);
    ctx.st.soundSwitch = "soundoff";
    ctx.st.pauseBusy = -1;
    ctx.st.signalInput = "joy";
    ctx.st.scanOn = -1;
    const auto path = BenchDir() / "scan.csv";
    std::filesystem::remove(path);
    std::optional<hitlog::Recorder> recorder;
    if (logOn) {
        recorder.emplace(path.string(), "sim");
        ctx.hitLog = &*recorder;
    }
    display::DrawPanel(ctx);
    ctx.io.serial.Open(true);
    const double virtualStart = machine.Now();
    const auto realStart = std::chrono::steady_clock::now();
    for (auto _ : state) scan::ScanStep(ctx);
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    const double waited = machine.Now() - virtualStart;
    state.SetItemsProcessed(state.iterations());
    // Passes a second as the program scans: its own work plus the waits the
    // virtual clock stood in for (receiver commands, pacing).
    state.counters["scan_rate"] = static_cast<double>(state.iterations()) / (real + waited);
    if (logOn) {
        std::ifstream in(path);
        long rows = 0;
        for (std::string line; std::getline(in, line);) ++rows;
        state.counters["rows"] = static_cast<double>(rows - 1);
        if (!recorder->LastError().empty()) state.SkipWithError(recorder->LastError().c_str());
    }
}
BENCHMARK(BM_ScanPass)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->MinTime(1.0);

// A year of a busy band: 1 000 000 rows over 400 channels, written once.
std::string MillionRowLog() {
    const auto path = BenchDir() / "million.csv";
    if (std::filesystem::exists(path)) return path.string();
    std::string text(hitlog::kHeader);
    text.reserve(130'000'000);
    hitlog::Hit hit;
    hit.tuning.mode = "FM-N";
    hit.group = "2M";
    hit.kind = hitlog::Kind::Scan;
    std::uint64_t seed = 12345;
    for (int i = 0; i < 1'000'000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const int channel = static_cast<int>((seed >> 33) % 400);
        const int second = static_cast<int>((seed >> 13) % 86400);
        hit.tuning.frequency = 1440000.0f + 125.0f * static_cast<float>(channel);
        hit.name = "Channel " + std::to_string(channel);
        hit.start.local = {2026,          1 + i / 84000,    1 + (i / 3000) % 28,
                           second / 3600, second / 60 % 60, second % 60};
        hit.end.local = hit.start.local;
        hit.start.monotonic = 0;
        hit.end.monotonic = 0.5 + static_cast<double>((seed >> 40) % 300) / 10.0;
        hit.peakLevel = static_cast<int>((seed >> 20) % 64);
        text += hitlog::FormatRow(hit, "sim");
    }
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

void BM_Activity(benchmark::State& state) {
    std::string log = MillionRowLog();
    std::string png = (BenchDir() / "million.png").string();
    std::string dir = BenchDir().string();
    std::vector<std::string> args = {"activity", "--dir", dir, "--hit-log", log, "--png", png};
    for (auto _ : state) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        std::ostringstream out, err;
        const int status = app::RunActivity(static_cast<int>(argv.size()), argv.data(), out, err);
        if (status != 0) state.SkipWithError(err.str().c_str());
    }
}
BENCHMARK(BM_Activity)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
