// zev-cli analyze on 1,000 synthetic 1024-channel spectra: each file gets the whole sequence
// (Signal-background, peak search and identification, activity by peaks, the natural-radionuclide
// windows, the protocol entry). Run in process through the program's entry point, so the figure
// is the analysis and its output, not process start-up. The counter "items_per_second" is
// spectra per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli_app.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "support/sample_spectra.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSpectra = 1000;

// A workspace with a full calibration and a background, and the series of samples.
struct Series {
    fs::path dir;
    fs::path background;
    std::vector<std::string> files;

    Series() {
        dir = fs::temp_directory_path() / ("zev_bench_cli_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        std::string error;
        zev::prepareWorkspace(dir, fs::path(ZEV_SOURCE_RESOURCES) / "workspace", &error);
        zev::writeFileAtomic(dir / "AKPROB.REP", zev::test::calibrationFileText(1000, 1000, true));
        background = dir / "bg.QEL";
        zev::test::writeSpectrumFile(background, zev::test::roomBackground(3600, 1),
                                     zev::test::calibrationVectors(1000, 1000, true));
        for (int i = 0; i < kSpectra; ++i) {
            const fs::path f = dir / "series" / ("S" + std::to_string(i) + ".QEL");
            zev::test::writeSpectrumFile(
                f, zev::test::caesiumSample(600 + i % 7 * 100, 100 + i, 5.0 + i % 13),
                zev::test::calibrationVectors(500 + i % 11 * 100, 1000, true));
            files.push_back(f.string());
        }
    }
    ~Series() { fs::remove_all(dir); }
};

Series& series() {
    static Series s;
    return s;
}

class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void analyzeSeries(benchmark::State& state, const char* format) {
    Series& s = series();
    std::vector<std::string> args = {"analyze",
                                     "--home",
                                     s.dir.string(),
                                     "--background",
                                     s.background.string(),
                                     "--format",
                                     format,
                                     "--jobs",
                                     std::to_string(state.range(0))};
    args.insert(args.end(), s.files.begin(), s.files.end());
    NullBuffer sink;
    std::ostream out(&sink), err(&sink);
    for (auto _ : state) {
        const int status = zev::runCli(args, {out, err, false});
        if (status != 0) state.SkipWithError("the analysis failed");
    }
    state.SetItemsProcessed(state.iterations() * kSpectra);
}

void BM_AnalyzeText(benchmark::State& state) {
    analyzeSeries(state, "text");
}
void BM_AnalyzeJson(benchmark::State& state) {
    analyzeSeries(state, "json");
}

BENCHMARK(BM_AnalyzeText)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalyzeJson)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
