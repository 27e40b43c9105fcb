// The plot of a spectrum window as PNG, SVG and PDF files at the chosen size and colours.
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/plot_export.h"
#include "display/view_fixture.h"

using namespace zev;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The share of pixels that are not the background colour of the corner.
double inkShare(const QImage& image) {
    const QRgb bg = image.pixel(0, 0);
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != bg;
    return double(ink) / (double(image.width()) * image.height());
}

}  // namespace

class TestPlotExport : public QObject {
    Q_OBJECT
  private slots:
    void filesOfEachFormatAtTheChosenSize() {
        test::ViewFixture f;
        QTemporaryDir dir;
        const struct {
            const char* name;
            const char* magic;
        } cases[] = {{"plot.png", "\x89PNG"}, {"plot.svg", "<?xml"}, {"plot.pdf", "%PDF"}};
        for (const auto& k : cases) {
            PlotExportOptions o;
            o.path = dir.filePath(QString::fromLatin1(k.name));
            o.size = QSize(640, 360);
            QString why;
            QVERIFY2(exportPlot(*f.view, o, &why), qPrintable(why));
            QVERIFY2(fileBytes(o.path).startsWith(k.magic), k.name);
        }
        const QImage png(dir.filePath(QStringLiteral("plot.png")));
        QCOMPARE(png.size(), QSize(640, 360));
        QVERIFY(inkShare(png) > 0.01);  // the curve and the frame are there
        const QByteArray svg = fileBytes(dir.filePath(QStringLiteral("plot.svg")));
        QVERIFY(svg.contains("width=\"640\"") || svg.contains("viewBox=\"0 0 640 360\""));
        QVERIFY(svg.contains("<path") || svg.contains("<polyline"));

        // An unknown extension is refused with its reason and writes nothing.
        PlotExportOptions bad;
        bad.path = dir.filePath(QStringLiteral("plot.bmpx"));
        QString why;
        QVERIFY(!exportPlot(*f.view, bad, &why));
        QVERIFY(why.contains(QStringLiteral(".png")));
        QVERIFY(!QFile::exists(bad.path));
    }

    void printColoursAreBlackOnWhite() {
        test::ViewFixture f;
        const QImage screen = plotImage(*f.view, QSize(500, 300), false);
        const QImage print = plotImage(*f.view, QSize(500, 300), true);
        QCOMPARE(print.pixel(2, 2), qRgb(255, 255, 255));
        QVERIFY(screen.pixel(2, 2) != print.pixel(2, 2));
        // Printing colours use nothing but shades of grey.
        for (int y = 0; y < print.height(); y += 7)
            for (int x = 0; x < print.width(); x += 7) {
                const QRgb p = print.pixel(x, y);
                QVERIFY2(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
    }

    // The dialog opens wide enough to show the whole file name it proposes: the user sees where
    // the picture goes without scrolling through the field.
    void theProposedFileNameIsShownWhole() {
        const QString path = QStringLiteral("/home/operator/ZEV/ARCH/Накопление.png");
        PlotExportDialog dialog(PlotExportOptions{path, QSize(800, 600), false});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("path"));
        QVERIFY(edit);
        QCOMPARE(edit->text(), path);
        QVERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(path) + 8,
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(edit->width())
                                .arg(edit->fontMetrics().horizontalAdvance(path))));
    }
};

QTEST_MAIN(TestPlotExport)
#include "test_plot_export.moc"
