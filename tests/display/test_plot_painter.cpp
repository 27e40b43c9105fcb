// The plot painter against a render of every point of the curve: the pixels of a plot whose
// channels are at least a pixel wide are the same in every drawing mode, and with more channels
// than pixel columns each column of the curve spans exactly the lowest and highest channel on it
// (and the step from its neighbours).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <memory>

#include "display/spectrum_plot.h"
#include "display/ui/plot_painter.h"
#include "peaks/peak_engine.h"
#include "support/sample_spectra.h"

using namespace zev;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 600;

struct PlotCase {
    Frame_qel spectrum;
    TPicList peaks;
    PlotFonts fonts = PlotFonts::make();
    std::unique_ptr<Ind_qel> plot;

    PlotCase(int channels, bool withPeaks) : spectrum(sample(channels)) {
        if (withPeaks) {
            PeakEnv env;
            Pic_qel(spectrum, peaks, env).search();
        }
        plot = std::make_unique<Ind_qel>(&spectrum, &peaks, PlotRect{0, 0, kWidth, kHeight},
                                         fonts.charWidth(), fonts.charHeight());
        plot->attributes().autoscale(
            *std::max_element(spectrum.displayCounts.begin(), spectrum.displayCounts.end()));
        plot->setMarkerChannel(channels / 3);
    }

    static Frame_qel sample(int channels) {
        test::SampleSpectrum s = test::caesiumSample(3600, 11, 40.0);
        s.channels = channels;
        return test::makeSpectrum(s);
    }

    QImage render(CurveDetail detail) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(toQColor(plot->attributes().appearance.backgroundColour));
        QPainter p(&image);
        PlotPainter::paint(p, *plot, fonts, detail);
        return image;
    }
};

// The first differing pixel, for a readable failure.
QString firstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

}  // namespace

class TestPlotPainter : public QObject {
    Q_OBJECT
  private slots:
    void envelopeKeepsThePixels_data();
    void envelopeKeepsThePixels();
    void envelopeSpansEachColumnsChannels_data();
    void envelopeSpansEachColumnsChannels();
    void directDrawingKeepsQtsPixels_data();
    void directDrawingKeepsQtsPixels();
    void dottedLinesKeepQtsPixels_data();
    void dottedLinesKeepQtsPixels();
};

void TestPlotPainter::envelopeKeepsThePixels_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("peaks");
    QTest::addColumn<int>("width");
    // Channels at least a pixel wide: the whole 1024-channel spectrum and a narrow window of it.
    for (int mode : {int{kDrawLine}, int{kDrawFilled}, int{kDrawBars}})
        for (bool log : {false, true})
            for (bool peaks : {false, true}) {
                const QByteArray tag = QByteArray("1024 mode ") + QByteArray::number(mode) +
                                       (log ? " log" : " linear") + (peaks ? " peaks" : "");
                QTest::newRow(tag.constData()) << 1024 << 0 << 1023 << mode << log << peaks << 0;
                QTest::newRow((tag + " window").constData())
                    << 1024 << 600 << 760 << mode << log << peaks << 0;
            }
    // Wider pens and the incremental paint of an accumulation.
    QTest::newRow("1024 line pen 3") << 1024 << 0 << 1023 << int{kDrawLine} << false << true << 3;
    QTest::newRow("1024 filled pen 2 log")
        << 1024 << 0 << 1023 << int{kDrawFilled} << true << false << 2;
}

void TestPlotPainter::envelopeKeepsThePixels() {
    QFETCH(int, channels);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, mode);
    QFETCH(bool, log);
    QFETCH(bool, peaks);
    QFETCH(int, width);
    PlotCase c(channels, peaks);
    if (peaks) QVERIFY(!c.peaks.empty());
    Ind_qel& plot = *c.plot;
    plot.setLowerByChannel(first);
    plot.setUpperByChannel(last);
    plot.setMarkerChannel((first + last) / 2);
    Graf_Par& a = plot.attributes();
    a.drawMode = static_cast<int16_t>(mode);
    a.logMode = log ? 1 : 0;
    a.appearance.curveWidth = static_cast<int16_t>(width);
    const QImage every = c.render(CurveDetail::EveryPoint);
    const QImage envelope = c.render(CurveDetail::ColumnEnvelope);
    QVERIFY2(every == envelope, qPrintable(firstDifference(every, envelope)));

    // The accumulation's incremental paint over the full picture.
    QImage everyAgain = every, envelopeAgain = envelope;
    for (auto [image, detail] : {std::pair{&everyAgain, CurveDetail::EveryPoint},
                                 std::pair{&envelopeAgain, CurveDetail::ColumnEnvelope}}) {
        a.fastRedraw = 1;
        QPainter p(image);
        PlotPainter::paint(p, plot, c.fonts, detail);
    }
    QVERIFY2(everyAgain == envelopeAgain, qPrintable(firstDifference(everyAgain, envelopeAgain)));
}

void TestPlotPainter::envelopeSpansEachColumnsChannels_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("log");
    QTest::newRow("16383 linear") << 16383 << false;
    QTest::newRow("16383 log") << 16383 << true;
    QTest::newRow("4096 linear") << 4096 << false;
    QTest::newRow("2000 log") << 2000 << true;
}

void TestPlotPainter::envelopeSpansEachColumnsChannels() {
    QFETCH(int, channels);
    QFETCH(bool, log);
    PlotCase c(channels, false);
    Graf_Par& a = c.plot->attributes();
    a.logMode = log ? 1 : 0;
    a.gridOn = 0;
    a.appearance.backgroundColour = rgbColour(0, 0, 0);
    a.appearance.curveColour = rgbColour(255, 255, 255);
    a.appearance.gridColour = rgbColour(0, 0, 255);
    a.appearance.markerColour = rgbColour(0, 0, 0);  // the exclusive-or line changes nothing
    const QImage image = c.render(CurveDetail::ColumnEnvelope);

    // The channels' heights per pixel column, from the curve the plot computes.
    const CurveScene scene = c.plot->paintCurve();
    const PlotRect r = c.plot->plotRect();
    QVERIFY(!scene.hidden);
    QVERIFY(static_cast<int>(scene.points.size()) > 2 * r.width());
    // The last channel ends on the plot's right edge, one past its last column.
    std::vector<int> top(kWidth + 1, kHeight), bottom(kWidth + 1, -1);
    for (size_t i = 1; i + 1 < scene.points.size(); ++i) {
        const PlotPoint& p = scene.points[i];
        top[p.x] = std::min(top[p.x], p.y);
        bottom[p.x] = std::max(bottom[p.x], p.y);
    }
    const QRgb curve = qRgb(255, 255, 255);
    int columns = 0;
    for (int x = r.left; x < r.right - 1; ++x) {
        if (bottom[x] < 0) continue;
        ++columns;
        for (int y = top[x]; y <= bottom[x]; ++y)
            QVERIFY2(image.pixel(x, y) == curve, qPrintable(QStringLiteral("column %1, row %2, "
                                                                           "channels %3..%4")
                                                                .arg(x)
                                                                .arg(y)
                                                                .arg(top[x])
                                                                .arg(bottom[x])));
        // Nothing above the column's highest channel but what the step from a neighbour draws.
        const int reach = std::min({top[x], x > r.left ? top[x - 1] : top[x], top[x + 1]});
        for (int y = r.top; y < reach; ++y)
            QVERIFY2(
                image.pixel(x, y) != curve,
                qPrintable(QStringLiteral("column %1, row %2 above %3").arg(x).arg(y).arg(reach)));
    }
    QCOMPARE(columns, r.width() - 1);
}

// The pixels the painter writes itself against Qt's drawing of the same points: more channels
// than columns, a window, other colours (the hatch in its own colour, a black curve), and the
// marker moved over the picture.
void TestPlotPainter::directDrawingKeepsQtsPixels_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("colours");
    for (int channels : {1024, 16383})
        for (int mode : {int{kDrawLine}, int{kDrawFilled}})
            for (bool log : {false, true}) {
                const QByteArray tag = QByteArray::number(channels) + " mode " +
                                       QByteArray::number(mode) + (log ? " log" : " linear");
                QTest::newRow(tag.constData()) << channels << 0 << mode << log << false;
                QTest::newRow((tag + " window colours").constData())
                    << channels << channels / 2 << mode << log << true;
            }
}

void TestPlotPainter::directDrawingKeepsQtsPixels() {
    QFETCH(int, channels);
    QFETCH(int, first);
    QFETCH(int, mode);
    QFETCH(bool, log);
    QFETCH(bool, colours);
    PlotCase c(channels, true);
    QVERIFY(!c.peaks.empty());
    Ind_qel& plot = *c.plot;
    plot.setLowerByChannel(first);
    Graf_Par& a = plot.attributes();
    a.drawMode = static_cast<int16_t>(mode);
    a.logMode = log ? 1 : 0;
    if (colours) {
        a.appearance.backgroundColour = rgbColour(255, 255, 224);
        a.appearance.curveColour = rgbColour(0, 0, 0);
        a.appearance.peakColour = rgbColour(200, 0, 40);
        a.appearance.markerColour = rgbColour(0, 90, 255);
    }
    const TPicList peaks = c.peaks;
    for (bool hatched : {true, false}) {
        c.peaks = hatched ? peaks : TPicList{};
        const QImage byQt = c.render(CurveDetail::EnvelopeByQt);
        QImage direct = c.render(CurveDetail::ColumnEnvelope);
        QVERIFY2(byQt == direct, qPrintable(firstDifference(byQt, direct)));
        // The marker moved as the view moves it: the old line removed, the new one drawn.
        QImage byQtMoved = byQt;
        for (auto [image, detail] : {std::pair{&byQtMoved, CurveDetail::EnvelopeByQt},
                                     std::pair{&direct, CurveDetail::ColumnEnvelope}}) {
            QPainter p(image);
            PlotPainter pp(p, c.fonts, a.appearance, detail);
            plot.setMarkerChannel(first + (channels - first) / 2);
            pp.marker(plot.paintMarker(false, c.fonts.widthFn()));
            plot.setMarkerChannel(first + (channels - first) / 5);
            pp.marker(plot.paintMarker(true, c.fonts.widthFn()));
        }
        QVERIFY2(byQtMoved == direct, qPrintable(firstDifference(byQtMoved, direct)));
    }
}

// The grid's lines written into the image against Qt's dashed pen drawing the same: both
// directions of both axes, lengths on every phase of the pattern and past the piece length of
// a long line, lines at and beyond the image's edges, and the pen widths the appearance allows.
void TestPlotPainter::dottedLinesKeepQtsPixels_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    struct Start {
        const char* name;
        int x, y;
    };
    for (int width : {0, 1, 2})
        for (Start s :
             {Start{"inside", 150, 150}, Start{"edge", 0, 299}, Start{"outside", -7, 310}})
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                for (int length : {1, 2, 3, 4, 5, 89, 90, 91, 92, 181, 280}) {
                    const QByteArray tag = "width " + QByteArray::number(width) + " " + s.name +
                                           " " + QByteArray::number(dx) + "," +
                                           QByteArray::number(dy) + " length " +
                                           QByteArray::number(length);
                    QTest::newRow(tag.constData())
                        << width << s.x << s.y << dx * length << dy * length;
                }
}

void TestPlotPainter::dottedLinesKeepQtsPixels() {
    QFETCH(int, width);
    QFETCH(int, x1);
    QFETCH(int, y1);
    QFETCH(int, dx);
    QFETCH(int, dy);
    Ofor look;
    look.backgroundColour = rgbColour(255, 255, 224);
    look.gridColour = rgbColour(0, 90, 255);
    look.gridWidth = static_cast<int16_t>(width);
    GridScene scene;
    scene.hidden = false;
    scene.plot = {20, 20, 280, 280};
    // A second line from the first one's end, as the axes meet the grid.
    scene.dottedLines = {{x1, y1, x1 + dx, y1 + dy},
                         {x1 + dx, y1 + dy, x1 + dx + dy, y1 + dy + dx}};
    const PlotFonts fonts = PlotFonts::make();
    auto render = [&](CurveDetail detail) {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        PlotPainter(p, fonts, look, detail).grid(scene);
        return image;
    };
    const QImage byQt = render(CurveDetail::EnvelopeByQt);
    const QImage direct = render(CurveDetail::ColumnEnvelope);
    QVERIFY2(byQt == direct, qPrintable(firstDifference(byQt, direct)));
}

QTEST_MAIN(TestPlotPainter)
#include "test_plot_painter.moc"
