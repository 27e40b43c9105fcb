// Painting of a spectrum plot into a window-sized canvas, as the spectrum view paints it: a full
// repaint (frame, grid and labels, curve, hatched peaks, marker) in each drawing mode on the
// linear and the logarithmic scale, and the incremental marker move (the old line removed by
// exclusive-or, the new one drawn with its readout), the first paint of a new canvas and the
// grid alone. The spectra are synthetic 1024- and
// 16383-channel spectra with the peaks the engine finds in them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "display/spectrum_plot.h"
#include "display/ui/plot_painter.h"
#include "peaks/peak_engine.h"
#include "support/sample_spectra.h"

namespace {

using namespace zev;

constexpr int kWidth = 1200;
constexpr int kHeight = 700;

struct Plot {
    Frame_qel spectrum;
    TPicList peaks;
    PlotFonts fonts = PlotFonts::make();
    QImage canvas{kWidth, kHeight, QImage::Format_RGB32};
    std::unique_ptr<Ind_qel> plot;

    explicit Plot(int channels) : spectrum(makeSample(channels)) {
        PeakEnv env;
        Pic_qel(spectrum, peaks, env).search();
        plot = std::make_unique<Ind_qel>(&spectrum, &peaks, PlotRect{0, 0, kWidth, kHeight},
                                         fonts.charWidth(), fonts.charHeight());
        plot->attributes().autoscale(
            *std::max_element(spectrum.displayCounts.begin(), spectrum.displayCounts.end()));
        plot->setMarkerChannel(channels / 3);
    }

    static Frame_qel makeSample(int channels) {
        test::SampleSpectrum s = test::caesiumSample(3600, 5, 40.0);
        s.channels = channels;
        return test::makeSpectrum(s);
    }

    void repaint() {
        canvas.fill(toQColor(plot->attributes().appearance.backgroundColour));
        QPainter p(&canvas);
        PlotPainter::paint(p, *plot, fonts);
    }
};

Plot& plotOf(int channels) {
    static Plot p1024(1024), p16383(16383);
    return channels == 1024 ? p1024 : p16383;
}

// Arguments: channels, drawing mode (0 line, 1 filled, 2 bars), logarithmic scale, peaks shown.
void BM_FullRepaint(benchmark::State& state) {
    Plot& p = plotOf(static_cast<int>(state.range(0)));
    Graf_Par& a = p.plot->attributes();
    a.drawMode = static_cast<int16_t>(state.range(1));
    a.logMode = static_cast<int16_t>(state.range(2));
    TPicList none;
    const TPicList kept = p.peaks;
    if (!state.range(3)) p.peaks = none;
    for (auto _ : state)
        p.repaint();
    p.peaks = kept;
    a.logMode = 0;
    a.drawMode = kDrawLine;
}

// The first paint of a view: a canvas of the window's size made, filled and painted whole.
void BM_FirstRender(benchmark::State& state) {
    Plot& p = plotOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
        canvas.fill(toQColor(p.plot->attributes().appearance.backgroundColour));
        QPainter painter(&canvas);
        PlotPainter::paint(painter, *p.plot, p.fonts);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

// The frame, the dotted grid and the labels alone.
void BM_Grid(benchmark::State& state) {
    Plot& p = plotOf(1024);
    p.plot->attributes().logMode = static_cast<int16_t>(state.range(0));
    const GridScene scene = p.plot->paintGrid();
    for (auto _ : state) {
        QPainter painter(&p.canvas);
        PlotPainter(painter, p.fonts, p.plot->attributes().appearance).grid(scene);
    }
    p.plot->attributes().logMode = 0;
}

void BM_MarkerMove(benchmark::State& state) {
    Plot& p = plotOf(static_cast<int>(state.range(0)));
    p.repaint();
    const int n = static_cast<int>(state.range(0));
    int channel = n / 3;
    for (auto _ : state) {
        QPainter painter(&p.canvas);
        PlotPainter pp(painter, p.fonts, p.plot->attributes().appearance);
        pp.marker(p.plot->paintMarker(false, p.fonts.widthFn()));
        channel = channel + 7 < n ? channel + 7 : n / 3;
        p.plot->setMarkerChannel(channel);
        pp.marker(p.plot->paintMarker(true, p.fonts.widthFn()));
    }
}

BENCHMARK(BM_FullRepaint)
    ->ArgNames({"channels", "mode", "log", "peaks"})
    ->ArgsProduct({{1024}, {0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgsProduct({{16383}, {0, 1}, {0, 1}, {1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstRender)->ArgName("channels")->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Grid)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkerMove)->ArgName("channels")->Arg(1024)->Arg(16383)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
