// The analysis engine of one 1024-channel spectrum, as the workstation runs it once a spectrum
// is in the Signal window: the Signal-background computation, the peak search with its
// processing and identification, and activity by peaks. The spectra are the files of
// bench/series (or of ZEV_BENCH_SERIES=DIR, as bench/run-process-bench makes them), read once
// before the timing, so the figure is the engine alone; "items_per_second" is spectra per
// second. The workspace's settings, library and calibration are read once, as at start-up.
// Beside it, the session a file of a batch starts with, new or started again.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "spectrum/standard_buffers.h"
#include "support/sample_spectra.h"
#include "workflow/workstation.h"

namespace {

namespace fs = std::filesystem;
using namespace zev;

// Answers every question with its default and keeps nothing.
class QuietInteraction : public Interaction {
  public:
    Answer message(std::string_view, std::string_view, Buttons, Icon) override {
        return Answer::Yes;
    }
    std::optional<std::string> inputBox(std::string_view, std::string_view,
                                        std::string_view initial, int) override {
        return std::string(initial);
    }
    void beep() override {}
    void setWaitCursor(bool) override {}
};

class FixedClock : public Clock {
  public:
    int64_t monotonicMs() const override { return 0; }
    std::time_t wallTime() const override { return 1700000000; }
};

struct Fixture {
    fs::path dir;
    bool own = false;
    QuietInteraction ui;
    FixedClock clock;
    std::unique_ptr<WorkstationSetup> setup;
    std::unique_ptr<Workstation> ws;
    std::vector<std::unique_ptr<TFrameDocument>> spectra;

    Fixture() {
        fs::path series;
        if (const char* d = std::getenv("ZEV_BENCH_SERIES"); d && *d) {
            dir = d;
        } else {
            own = true;
            dir = fs::temp_directory_path() / ("zev_bench_engine_" + std::to_string(::getpid()));
            std::string error;
            prepareWorkspace(dir / "home", fs::path(ZEV_SOURCE_RESOURCES) / "workspace", &error);
            writeFileAtomic(dir / "home" / "AKPROB.REP",
                            test::calibrationFileText(1000, 1000, true));
            test::writeSpectrumFile(dir / "bg.QEL", test::roomBackground(3600, 1),
                                    test::calibrationVectors(1000, 1000, true));
            for (int i = 0; i < 100; ++i)
                test::writeSpectrumFile(
                    dir / "series" / ("S" + std::to_string(i)).append(".QEL"),
                    test::caesiumSample(600 + i % 7 * 100, 100 + i, 5.0 + i % 13),
                    test::calibrationVectors(500 + i % 11 * 100, 1000, true));
        }
        setup = std::make_unique<WorkstationSetup>(
            WorkstationSetup::start(Paths::fromWorkspace(dir / "home"), ui));
        ws = std::make_unique<Workstation>(*setup, ui, clock);
        loadIntoBuffer(ws->context(), kBufFon, dir / "bg.QEL");
        for (const auto& e : fs::directory_iterator(dir / "series")) {
            auto doc = std::make_unique<TFrameDocument>(ws->spectrumEnv());
            if (doc->open(e.path())) spectra.push_back(std::move(doc));
        }
    }
    ~Fixture() {
        if (own) fs::remove_all(dir);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Engine(benchmark::State& state) {
    Fixture& f = fixture();
    AnalysisContext& c = f.ws->context();
    std::size_t i = 0;
    int peaks = 0;
    for (auto _ : state) {
        TFrameDocument& doc = *f.spectra[i++ % f.spectra.size()];
        putIntoBuffer(c, kBufSignal, doc, doc.title());
        peaks += peakSearchCommand(c, c.buffers.signalFon).peaks;
        peakActivityDialogOpened(c);
        const SampleFields fields = peakActivityFields(c);
        benchmark::DoNotOptimize(activityByPeaks(c, fields.massKg, fields.volume));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peaks_per_spectrum"] =
        benchmark::Counter(static_cast<double>(peaks) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_Engine)->Unit(benchmark::kMicrosecond);

// What a file of a batch costs before its spectrum is read: a new session, or one kept by the
// thread and started afresh (both with the standard documents and the default background).
void BM_NewSession(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Workstation ws(*f.setup, f.ui, f.clock);
        benchmark::DoNotOptimize(ws.signal().record());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewSession);

void BM_RestartedSession(benchmark::State& state) {
    Fixture& f = fixture();
    Workstation ws(*f.setup, f.ui, f.clock);
    for (auto _ : state) {
        ws.restart(f.ui, f.clock);
        benchmark::DoNotOptimize(ws.signal().record());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RestartedSession);

}  // namespace
