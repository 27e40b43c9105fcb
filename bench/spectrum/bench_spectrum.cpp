// Reading and writing a 1024-channel spectrum file, the signal-minus-background computation
// with both mapping methods, and a channel array copied onto the one allocated after it (the
// library's copy against the channel copy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "spectrum/channel_copy.h"
#include "spectrum/qel_file.h"
#include "spectrum/scale_transfer.h"
#include "support/poisson.h"

namespace {

zev::Frame_qel spectrum(uint32_t seed, uint32_t liveTime, float gain) {
    zev::Repers points;
    points.pointChannels = 1024;
    points.insert(0.0f, 0.0f);
    points.insert(1023.0f, 4.0f * gain);
    zev::Frame_qel r(1024, points, 0);
    zev::test::PoissonSource rng(seed);
    for (int i = 0; i < 1024; ++i)
        r.measuredCounts[static_cast<std::size_t>(i)] = static_cast<int32_t>(rng.next(400.0));
    r.displayCounts = r.measuredCounts;
    r.liveTime = liveTime;
    r.setCommentBytes("bench\r\nspectrum");
    r.paramVectors = {zev::ParamVector{3, {1, 1000, 3}}, zev::ParamVector{2, {0.662, -3.5}}};
    return r;
}

void BM_WriteQel1024(benchmark::State& state) {
    zev::Frame_qel r = spectrum(1, 600, 1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(zev::writeQel(r));
}
BENCHMARK(BM_WriteQel1024);

void BM_ReadQel1024(benchmark::State& state) {
    zev::Frame_qel r = spectrum(1, 600, 1.0f);
    const std::string bytes = zev::writeQel(r);
    zev::Frame_qel target(1024, zev::Repers{}, 0);
    for (auto _ : state) {
        target.status = 0;
        benchmark::DoNotOptimize(zev::readQel(target, bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadQel1024);

void BM_SignalMinusBackground(benchmark::State& state) {
    const zev::Frame_qel s = spectrum(2, 600, 1.0f);
    const zev::Frame_qel f = spectrum(3, 3600, 1.02f);  // slightly other gain
    zev::Frame_qel d = s;
    const zev::SigMinusFonOptions options{.advSubFonMode = static_cast<int>(state.range(0))};
    for (auto _ : state) {
        zev::sigMinusFon(d, s, f, options);
        benchmark::DoNotOptimize(d.displayCounts.data());
    }
}
BENCHMARK(BM_SignalMinusBackground)->Arg(0)->Arg(1);

void BM_AddOtherScale(benchmark::State& state) {
    zev::Frame_qel a = spectrum(4, 600, 1.0f);
    const zev::Frame_qel b = spectrum(5, 600, 1.05f);
    for (auto _ : state) {
        zev::addFrame(a, b);
        benchmark::DoNotOptimize(a.displayCounts.data());
    }
}
BENCHMARK(BM_AddOtherScale);

// 1024 counts onto the array 16 bytes past the next 4 KiB, as two arrays allocated one after
// the other lie: Arg 0 the C library's copy, 1 the channel copy.
void BM_CopyOntoNextArray(benchmark::State& state) {
    constexpr std::size_t kCount = 1024;
    auto pool = std::make_unique<int32_t[]>(3 * kCount);
    int32_t* const src = pool.get();
    int32_t* const dst = src + kCount + 4;
    for (std::size_t i = 0; i < kCount; ++i)
        src[i] = static_cast<int32_t>(i);
    // The count as the program has it, known only at run time.
    const auto count = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        if (state.range(0) == 0)
            std::memcpy(dst, src, count * sizeof(int32_t));
        else
            zev::copyChannels(dst, src, count);
        benchmark::DoNotOptimize(dst[kCount - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyOntoNextArray)->Args({0, 1024})->Args({1, 1024});

}  // namespace
