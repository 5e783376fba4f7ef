// The memory file's cost per main-loop pass (the cached read, and the lookup
// of the current frequency read from the top or through the list's index), a
// full parse, and one store, on files of 100, 10 000 and 100 000 records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "memories/MemoryFile.h"
#include "platform/headless/Headless.h"
#include "state/Context.h"
#include "support_fixture/Fixture.h"

namespace {

namespace fs = std::filesystem;
using memories::MemoryRecord;

struct Bench {
    testing_support::TempDir dir;
    headless::Headless machine;
    core::Context ctx{{}, machine.Io()};
    std::string data;

    explicit Bench(int records) {
        testing_support::TypicalState(ctx.st);
        std::vector<MemoryRecord> list;
        list.reserve(static_cast<std::size_t>(records));
        for (int i = 0; i < records; ++i) {
            list.push_back({200000.0f + 125.0f * static_cast<float>(i), i % 7 == 0 ? "AIR" : "", "FM-N",
                            " 21-12-1994 10:06:00"});
        }
        data = memories::FormatMemoryFile(list);
        dir.Write("mok.mem", data);
        // An old file: its stamp is trusted by the cache.
        fs::last_write_time(dir.Path() / "mok.mem", fs::file_time_type::clock::now() - std::chrono::hours(1));
        ctx.st.frequency = list[list.size() / 2].frequency;
    }
};

void BM_ReadMemoryFileCached(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    memories::ReadMemoryFile(b.ctx);
    for (auto _ : state) benchmark::DoNotOptimize(memories::ReadMemoryFile(b.ctx).size());
}

// The lookup of one pass: read, then the records up to the first one above
// the current frequency.
void BM_LookupCurrentFrequency(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    memories::ReadMemoryFile(b.ctx);
    for (auto _ : state) {
        const MemoryRecord* found = nullptr;
        for (const auto& r : memories::ReadMemoryFile(b.ctx)) {
            if (r.frequency > b.ctx.st.frequency) break;
            if (r.frequency == b.ctx.st.frequency) found = &r;
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_LookupMemory(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    memories::ReadMemoryFile(b.ctx).Lookup(b.ctx.st.frequency);
    for (auto _ : state) benchmark::DoNotOptimize(memories::ReadMemoryFile(b.ctx).Lookup(b.ctx.st.frequency));
}

void BM_ParseMemoryFile(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(memories::ParseMemoryFile(b.data).size());
}

// A store that replaces a record in place (the file keeps its size): the
// rewrite, its fsyncs, and the fresh read that a just-written file needs.
void BM_StoreMemory(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.ctx.st.currentName = " STORED";
        memories::StoreMemory(b.ctx, core::StoreKind::Name);
    }
}

BENCHMARK(BM_ReadMemoryFileCached)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LookupCurrentFrequency)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LookupMemory)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ParseMemoryFile)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreMemory)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
