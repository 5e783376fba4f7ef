// Costs that should not grow with the memory file: one step of a file scan
// from the middle of the file, one Up over a run of marked memories, and one
// store, with the memory a store needs at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/MainLoop.h"
#include "display/Render.h"
#include "memories/MemoryFile.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Headless.h"
#include "scan/ScanEngine.h"
#include "state/Context.h"
#include "support_fixture/Fixture.h"

// ---------------------------------------------------------------- heap meter

// Bytes live on the heap, and the most there were since the last reset.
namespace {
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void Count(void* p) {
    if (!p) return;
    const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void Uncount(void* p) {
    if (p) liveBytes -= static_cast<long long>(malloc_usable_size(p));
}

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Uncount(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Uncount(p);
    std::free(p);
}

namespace {

namespace fs = std::filesystem;
using memories::MemoryRecord;

// Every file has its middle record here, so the steps compared tune, show
// and draw the same frequencies.
constexpr float kMiddle = 3500000;
constexpr float kSpacing = 50;

headless::Options Quiet() {
    headless::Options options;
    options.stations.clear();  // no busy channel stops the scan
    return options;
}

struct Bench {
    testing_support::TempDir dir;
    headless::Headless machine{Quiet()};
    // The pass draws as the program does.
    core::Context ctx{{}, machine.Io(), {}, display::Render};

    // `records` memories 5 kHz apart around 350.000.000 Hz; the name of each
    // one `marked` says gets the skip mark.
    template <typename Marked>
    Bench(int records, Marked marked) : count(records) {
        testing_support::TypicalState(ctx.st);
        ctx.st.lowLimit = 200000;
        ctx.st.highLimit = 9500000;
        ctx.st.pauseScan = 0;
        ctx.st.scanMode = core::ScanMode::File;
        {
            std::vector<MemoryRecord> list;
            list.reserve(static_cast<std::size_t>(records));
            for (int i = 0; i < records; ++i) {
                list.push_back({At(i), i % 7 == 0 ? "AIR" : "", "FM-N",
                                marked(i) ? "*21-12-1994 10:06:00" : " 21-12-1994 10:06:00"});
            }
            dir.Write("mok.mem", memories::FormatMemoryFile(list));
        }
        // An old file: its stamp is trusted by the cache.
        fs::last_write_time(dir.Path() / "mok.mem", fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    explicit Bench(int records) : Bench(records, [](int) { return false; }) {}

    int count;
    float At(int i) const { return kMiddle + kSpacing * static_cast<float>(i - count / 2); }
};

// One pass's scan step of a running file scan, from the middle of the file:
// the search for the next memory, the retune, the lookup and the display.
void BM_FileScanStep(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Bench b(records);
    auto& st = b.ctx.st;
    const float middle = b.At(records / 2);
    st.scanOn = -1;
    for (auto _ : state) {
        st.frequency = middle;
        scan::ScanStep(b.ctx);
    }
    if (st.frequency != b.At(records / 2 + 1)) state.SkipWithError("the step went elsewhere");
}

// One press of Up onto the first of `range` marked memories: the step is
// repeated over all of them to the unmarked memory behind the run.
void BM_UpOverMarkedMemories(benchmark::State& state) {
    const int marked = static_cast<int>(state.range(0));
    Bench b(marked + 2, [marked](int i) { return i >= 1 && i <= marked; });
    auto& st = b.ctx.st;
    st.skipOff = 0;
    for (auto _ : state) {
        st.frequency = b.At(0);
        b.machine.PushKey(keys::kUp);
        core::MainLoopPass(b.ctx);
    }
    if (st.frequency != b.At(marked + 1)) state.SkipWithError("Up stopped elsewhere");
}

// One store that replaces a record in the middle of the file, with the
// rewrite's fsyncs and the first read after it. Counters: the heap the
// parsed file takes at rest, and the most a store needs, in units of that.
void BM_StoreMemory(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    Bench b(records);
    auto& st = b.ctx.st;
    st.frequency = b.At(records / 2);
    // Whatever an earlier run left in the cache goes first.
    st.memoryFileName = "none.mem";
    for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(memories::ReadMemoryFile(b.ctx).size());
    st.memoryFileName = "mok.mem";
    const long long before = liveBytes;
    benchmark::DoNotOptimize(memories::ReadMemoryFile(b.ctx).size());
    const long long steady = liveBytes - before;
    long long peak = 0;
    long long after = 0;
    for (auto _ : state) {
        st.currentName = " STORED";
        peakBytes = liveBytes.load();
        memories::StoreMemory(b.ctx, core::StoreKind::Name);
        benchmark::DoNotOptimize(memories::ReadMemoryFile(b.ctx).size());
        peak = std::max(peak, peakBytes.load() - before);
        after = liveBytes - before;
    }
    state.counters["steady_MB"] = static_cast<double>(steady) / 1e6;
    state.counters["peak_x"] = static_cast<double>(peak) / static_cast<double>(steady);
    state.counters["after_x"] = static_cast<double>(after) / static_cast<double>(steady);
}

BENCHMARK(BM_FileScanStep)->Arg(1000)->Arg(100000);
BENCHMARK(BM_UpOverMarkedMemories)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMemory)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
