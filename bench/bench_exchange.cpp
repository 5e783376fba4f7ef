// Import of 100 000 CHIRP rows into a memory file of 100 000 records (each
// row a new frequency between two records), and its parts: reading the CSV
// and the one-pass merge. Peak resident memory of the process is reported.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "exchange/Chirp.h"
#include "exchange/Commands.h"
#include "exchange/Merge.h"
#include "memories/MemoryFile.h"
#include "support_fixture/Fixture.h"

namespace {

constexpr int kCount = 100000;

std::string MemoryFileText() {
    std::vector<memories::MemoryRecord> list;
    list.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        list.push_back({200000.0f + 50.0f * static_cast<float>(i), i % 7 == 0 ? "AIR" : "", "FM-N",
                        " 21-12-1994 10:06:00"});
    return memories::FormatMemoryFile(list);
}

// Rows halfway between the records, in descending order so that no row
// lands where the one before it did.
std::string ChirpText() {
    std::string csv =
        "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
        "CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";
    for (int i = kCount - 1; i >= 0; --i) {
        const long long hz = 20000000LL + 5000LL * i + 2500LL;
        char mhz[32];
        std::snprintf(mhz, sizeof mhz, "%lld.%06lld", hz / 1000000, hz % 1000000);
        csv += std::to_string(kCount - 1 - i) + ",Channel " + std::to_string(i) + "," + mhz +
               ",,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,NFM,12.50,,50W,IMPORTED,,,,\r\n";
    }
    return csv;
}

void ReportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ImportChirp100kInto100k(benchmark::State& state) {
    testing_support::TempDir dir;
    const std::string memories = MemoryFileText();
    dir.Write("list.csv", ChirpText());
    exchange::ImportRequest request;
    request.file = "list.csv";
    request.memoryFile = "mok.mem";
    for (auto _ : state) {
        state.PauseTiming();
        dir.Write("mok.mem", memories);
        state.ResumeTiming();
        auto outcome = exchange::Import(request);
        if (outcome.summary != "imported 100000, already there 0, refused 0")
            state.SkipWithError("wrong summary");
    }
    ReportPeak(state);
}
BENCHMARK(BM_ImportChirp100kInto100k)->Unit(benchmark::kMillisecond);

void BM_ReadChirp100k(benchmark::State& state) {
    const std::string csv = ChirpText();
    for (auto _ : state) benchmark::DoNotOptimize(exchange::ReadChirp(csv, {}).records.size());
}
BENCHMARK(BM_ReadChirp100k)->Unit(benchmark::kMillisecond);

void BM_Merge100kInto100k(benchmark::State& state) {
    const auto existing = memories::ParseMemoryFile(MemoryFileText());
    const auto incoming = exchange::ReadChirp(ChirpText(), {}).records;
    for (auto _ : state) benchmark::DoNotOptimize(exchange::Merge(existing, incoming, false).records.size());
}
BENCHMARK(BM_Merge100kInto100k)->Unit(benchmark::kMillisecond);

}  // namespace
