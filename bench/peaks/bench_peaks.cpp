// Smoothing, the full search with processing and one localization on a 1024-channel spectrum
// with fifteen peaks on a continuum.
#include <benchmark/benchmark.h>

#include <vector>

#include "peaks/peak_engine.h"
#include "peaks/smoothing.h"
#include "spectrum/spectrum_record.h"
#include "support/peak_spectra.h"

namespace {

using namespace zev;

// The seed is fixed, so each benchmark here works on the same counts in every run and timings can
// be compared between runs.
Frame_qel fifteenPeaks() {
    test::SynthSpectrum s;
    s.continuum = 3000;
    s.decay = 250;
    s.flat = 30;
    s.seed = 7;
    // The gaps grow by 5 channels from 35 to 95, and the last one is 80. The two localization
    // benchmarks aim at the peak at 540, so moving it means changing them too.
    for (double c : {45.0, 80.0, 120.0, 165.0, 215.0, 270.0, 330.0, 395.0, 465.0, 540.0, 620.0,
                     705.0, 795.0, 890.0, 970.0})
        s.peaks.push_back({c, 12000});
    return s.frame();
}

void BM_SmoothInPlace(benchmark::State& state) {
    const Frame_qel f = fifteenPeaks();
    const std::vector<float> source(f.displayCounts.begin(), f.displayCounts.end());
    SmoothingWeights weights;
    std::vector<float> y;
    for (auto _ : state) {
        // Smoothing overwrites its input, so every pass must start from the raw counts again, or
        // it would smooth an already smoothed curve. The copy is therefore part of the measured
        // time.
        y = source;
        smoothInPlace(y, kSmoothingHalfWidth, weights);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_SmoothInPlace);

void BM_SmoothingCommand(benchmark::State& state) {
    const Frame_qel f = fifteenPeaks();
    SmoothingWeights weights;
    std::vector<int32_t> counts;
    for (auto _ : state) {
        counts = f.displayCounts;
        smoothCounts(counts, weights);
        benchmark::DoNotOptimize(counts.data());
    }
}
BENCHMARK(BM_SmoothingCommand);

void BM_WeightTable(benchmark::State& state) {
    for (auto _ : state) {
        // Built inside the loop on purpose: the smoothing benchmarks above keep one object for all
        // passes, and this one times making it and fetching a row.
        SmoothingWeights weights;
        benchmark::DoNotOptimize(weights.row(500).data());
    }
}
BENCHMARK(BM_WeightTable);

void BM_Preparation(benchmark::State& state) {
    Frame_qel f = fifteenPeaks();
    PeakEnv env;
    TPicList list;
    for (auto _ : state) {
        Pic_qel e(f, list, env);
        benchmark::DoNotOptimize(e.slope().data());
    }
}
BENCHMARK(BM_Preparation);

void BM_FullSearch(benchmark::State& state) {
    Frame_qel f = fifteenPeaks();
    PeakEnv env;
    int found = 0;
    for (auto _ : state) {
        // A new list for each pass, so that no search starts with the peaks of the one before.
        TPicList list;
        Pic_qel e(f, list, env);
        found = e.search();
    }
    state.counters["peaks"] = found;
}
BENCHMARK(BM_FullSearch);

// The localization command: a fresh engine on the spectrum and one automatic localization that
// replaces the listed peak.
void BM_LocalizationCommand(benchmark::State& state) {
    Frame_qel f = fifteenPeaks();
    PeakEnv env;
    TPicList list;
    // This untimed search fills the list, so the localization at 540 meets a peak already listed.
    // The list is kept between passes, and its final size is reported as a counter.
    Pic_qel(f, list, env).search();
    int channel = 0;
    for (auto _ : state) {
        Pic_qel e(f, list, env);
        channel = e.localize(540, 0, 0);
    }
    state.counters["channel"] = channel;
    state.counters["peaks"] = list.count();
}
BENCHMARK(BM_LocalizationCommand);

// The localization alone, on an engine already prepared.
void BM_Localize(benchmark::State& state) {
    Frame_qel f = fifteenPeaks();
    PeakEnv env;
    TPicList list;
    Pic_qel(f, list, env).search();
    Pic_qel e(f, list, env);
    for (auto _ : state)
        benchmark::DoNotOptimize(e.localize(540, 0, 0));
}
BENCHMARK(BM_Localize);

}  // namespace
