#pragma once
// Draws the plot scenes of display/ with QPainter: the frame and dotted grid, the curve in its
// three modes, the hatched peak regions, the exclusive-or marker and the readout strip. Also
// the printing form (a black-on-white substitute of the appearance) and the fonts of a plot.
#include <QFont>
#include <QImage>
#include <QPainter>

#include "display/plot_scene.h"
#include "display/plot_settings.h"
#include "display/spectrum_plot.h"

namespace zev {

// The plot's two fonts. The system's "Arial Cyr" is not found here; a metric-compatible sans
// with Cyrillic stands in. `scale` is the device's resolution relative to a 96 dpi screen.
struct PlotFonts {
    QFont window;  // the window's font: its metrics size the label column and the inputs
    QFont large;   // the linear count labels and the readout strip
    static PlotFonts make(double scale = 1.0);
    const QFont& of(PlotFont f) const { return f == PlotFont::Large ? large : window; }
    int charWidth() const;
    int charHeight() const;
    TextWidthFn widthFn() const;
};

QColor toQColor(uint32_t colourRef);
uint32_t fromQColor(const QColor& c);

// The appearance used when printing: white background, black frame, curve and hatching, white
// marker, thinnest lines.
Ofor printAppearance(const Ofor& shown);

// How many of a curve's points are drawn. Both give the same pixels while a channel is at
// least a pixel wide; with more channels than columns the envelope draws, per pixel column,
// only the extremes of the channels on it (and where the curve enters and leaves it). On a
// raster device the envelope also draws the hatching, the thin curve and the thin lines in the
// fastest way that keeps their pixels. The other two are Qt's plain drawing, the references:
// of every point, and of the envelope's points.
enum class CurveDetail { ColumnEnvelope, EveryPoint, EnvelopeByQt };

class PlotPainter {
  public:
    PlotPainter(QPainter& painter, const PlotFonts& fonts, const Ofor& appearance,
                CurveDetail detail = CurveDetail::ColumnEnvelope)
        : p_(painter), fonts_(fonts), look_(appearance), detail_(detail) {}

    void grid(const GridScene& scene);
    void curve(const CurveScene& scene);
    void marker(const MarkerScene& scene);

    // The plot paint: the incremental form while fastRedraw is set (marker removed, filled
    // curve over the old one, marker again; the grid stays), otherwise grid, curve and marker.
    static void paint(QPainter& painter, Ind_qel& plot, const PlotFonts& fonts,
                      CurveDetail detail = CurveDetail::ColumnEnvelope);

  private:
    // `period`: the length of the pen's dash pattern in pixels (1 for a solid pen).
    void gdiLine(int x1, int y1, int x2, int y2, int period = 1);
    void text(const SceneText& t);

    QPainter& p_;
    const PlotFonts& fonts_;
    const Ofor& look_;
    CurveDetail detail_;
};

// Renders a whole plot of `plot`'s spectrum into `painter` on a client rectangle of `size`,
// with the settings of `plot` (used for printing and BMP export; `plot` itself is unchanged).
void renderPlotCopy(QPainter& painter, const Ind_qel& plot, QSize size, const PlotFonts& fonts,
                    bool print);

}  // namespace zev
