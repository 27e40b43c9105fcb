// The journal of a running accumulation at the largest channel count: forming its bytes, and
// forming and writing them atomically (temporary file, fsync, rename), as every journal period
// does. "journals_per_cpu_s" is how many journals one core writes in a second: at the default
// period of 10 s the journal takes 10 / journals_per_cpu_s percent of a core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "acquisition/accumulation_journal.h"
#include "platform/atomic_file.h"
#include "spectrum/spectrum_record.h"
#include "support/poisson.h"

namespace {

constexpr int kChannels = 16383;

zev::Frame_qel growing() {
    zev::Frame_qel r(kChannels, zev::Repers{}, 0);
    zev::test::PoissonSource rng(7);
    for (int i = 0; i < kChannels; ++i)
        r.displayCounts[static_cast<std::size_t>(i)] = static_cast<int32_t>(rng.next(5000.0));
    r.liveTime = 1990;
    return r;
}

zev::AccumulationJournal header() {
    zev::AccumulationJournal j;
    j.preset = 36000;
    j.realTime = 2000;
    j.liveTime = 1990;
    j.channels = kChannels;
    j.device = "libzev_sim.so";
    return j;
}

void shareOfCore(benchmark::State& state) {
    state.counters["journals_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_JournalBytes16383(benchmark::State& state) {
    const zev::Frame_qel s = growing();
    const zev::AccumulationJournal j = header();
    for (auto _ : state)
        benchmark::DoNotOptimize(zev::journalBytes(j, s));
    shareOfCore(state);
}
BENCHMARK(BM_JournalBytes16383)->Unit(benchmark::kMillisecond);

void BM_JournalWrite16383(benchmark::State& state) {
    const zev::Frame_qel s = growing();
    const zev::AccumulationJournal j = header();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zev_bench_journal_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "NAKOP.JRN";
    for (auto _ : state)
        benchmark::DoNotOptimize(zev::writeFileAtomic(file, zev::journalBytes(j, s)));
    shareOfCore(state);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_JournalWrite16383)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
