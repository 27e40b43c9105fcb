#include "display/ui/plot_painter.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPolygon>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace zev {

namespace {

QFont plotFont(int pixelSize) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(std::max(1, pixelSize));
    f.setWeight(QFont::Normal);
    return f;
}

// A rectangle of the old device convention (right and bottom excluded) as Qt fills it.
QRect gdiRect(int l, int t, int r, int b) {
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QPen pen(uint32_t colour, int width, Qt::PenStyle style = Qt::SolidLine) {
    QPen p(toQColor(colour));
    p.setWidth(std::max(0, width));
    p.setStyle(style);
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

QPolygon polygonOf(const std::vector<PlotPoint>& pts) {
    QPolygon poly(static_cast<int>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i)
        poly.setPoint(static_cast<int>(i), pts[i].x, pts[i].y);
    return poly;
}

// With more channels than pixel columns most points fall on a column already drawn. A run of
// more than four points on one column keeps where it enters, its highest and lowest points and
// where it leaves: the pen still covers the run's whole height on that column, and the edges
// between columns, which alone give the filled area, are unchanged. Shorter runs (every run
// while a channel is at least a pixel wide) stay as they are, point for point.
QPolygon columnEnvelopeOf(const std::vector<PlotPoint>& pts) {
    QPolygon poly;
    poly.reserve(static_cast<qsizetype>(std::min<size_t>(pts.size(), 4096)));
    size_t i = 0;
    while (i < pts.size()) {
        size_t end = i + 1;
        int top = pts[i].y, bottom = pts[i].y;
        while (end < pts.size() && pts[end].x == pts[i].x) {
            top = std::min(top, pts[end].y);
            bottom = std::max(bottom, pts[end].y);
            ++end;
        }
        if (end - i > 4) {
            const int x = pts[i].x;
            poly << QPoint(x, pts[i].y) << QPoint(x, top) << QPoint(x, bottom)
                 << QPoint(x, pts[end - 1].y);
        } else {
            for (size_t k = i; k < end; ++k)
                poly << QPoint(pts[k].x, pts[k].y);
        }
        i = end;
    }
    return poly;
}

// Below this many pixels a line stays one fill of the raster engine's own thread.
constexpr int kThinPiece = 90;

bool rasterDevice(const QPainter& p) {
    const QPaintEngine* e = p.paintEngine();
    return e && e->type() == QPaintEngine::Raster && !p.transform().isScaling() && !p.hasClipping();
}

// The hatch of a peak region as an 8 x 8 tile in the device's colours, painted by Qt's own
// hatch pattern in opaque mode: a tiled opaque image fills a polygon much faster than a
// pattern brush and, with both aligned on the device origin, gives the same pixels.
QImage hatchTile(const QColor& hatch, const QColor& background, Qt::BrushStyle style) {
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(background);
    QPainter p(&tile);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(background);
    p.fillRect(tile.rect(), QBrush(hatch, style));
    return tile;
}

// The image a painter draws on, when its pixels can be written directly with the same result
// as the painter's opaque fills: a 32-bit image, no transform, clip or blending in effect.
QImage* directImage(const QPainter& p) {
    QPaintDevice* d = p.device();
    if (!d || d->devType() != QInternal::Image || !rasterDevice(p)) return nullptr;
    if (p.transform().type() != QTransform::TxNone || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    auto* image = static_cast<QImage*>(d);
    switch (image->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return image;
        default:
            return nullptr;
    }
}

// A thin outline made of horizontal and vertical steps, left to right, none below its first
// point's row (the base line): a curve of the plot or a peak region. Qt's thin pen covers a
// step from its lower to its higher coordinate, that one excluded, and the pixel of every
// point where two steps meet (a closed outline's every point); so per pixel column the pen's
// rows are contiguous, the base line of a closed outline aside. The fill covers the pixels
// whose centres lie inside: per column, from the row of the step over its centre down to the
// base line, that one excluded.
struct StepOutline {
    int left = 0;
    int base = 0;
    bool closed = false;      // the base line is part of the pen's pixels
    std::vector<int> lo, hi;  // pen rows per column; lo > hi: none
    std::vector<int> step;    // row of the step over the column's centre; base: none

    int right() const { return left + static_cast<int>(lo.size()) - 1; }

    // False when the points are not such an outline.
    bool build(const QPolygon& pts, bool closedPolygon) {
        if (pts.size() < 2) return false;
        closed = closedPolygon;
        left = pts.front().x();
        base = pts.front().y();
        const int last = pts.back().x();
        if (last < left || (closed && pts.back().y() != base)) return false;
        const auto n = static_cast<size_t>(last - left + 1);
        lo.assign(n, INT_MAX);
        hi.assign(n, INT_MIN);
        step.assign(n, base);
        auto cover = [this](int x, int y0, int y1) {
            const auto i = static_cast<size_t>(x - left);
            lo[i] = std::min(lo[i], y0);
            hi[i] = std::max(hi[i], y1);
        };
        for (qsizetype k = 0; k + 1 < pts.size(); ++k) {
            const QPoint a = pts[k], b = pts[k + 1];
            if (a.y() > base || b.y() > base || b.x() < a.x()) return false;
            if (a.y() == b.y()) {
                for (int x = a.x(); x < b.x(); ++x) {
                    cover(x, a.y(), a.y());
                    step[static_cast<size_t>(x - left)] = a.y();
                }
            } else if (a.x() == b.x()) {
                cover(a.x(), std::min(a.y(), b.y()), std::max(a.y(), b.y()) - 1);
            } else {
                return false;
            }
        }
        const qsizetype firstJoin = closed ? 0 : 1, lastJoin = pts.size() - (closed ? 1 : 2);
        for (qsizetype k = firstJoin; k <= lastJoin; ++k)
            cover(pts[k].x(), pts[k].y(), pts[k].y());
        return true;
    }
};

inline void putPixel(QImage& image, int x, int y, QRgb c) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    // Through the constant bits, as the painter itself writes: no detach under its feet.
    reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y)))[x] = c;
}

// The thin pen's pixels of an outline.
void drawOutline(QImage& image, const StepOutline& o, QRgb pen) {
    for (size_t i = 0; i < o.lo.size(); ++i) {
        const int x = o.left + static_cast<int>(i);
        for (int y = o.lo[i]; y <= o.hi[i]; ++y)
            putPixel(image, x, y, pen);
        if (o.closed) putPixel(image, x, o.base, pen);
    }
}

// The area under an outline down to (not including) the base line, row by row, in one colour
// or in the colours of an 8 x 8 tile aligned on the image's origin.
void fillUnder(QImage& image, const StepOutline& o, QRgb colour, const QImage* tile = nullptr) {
    if (o.step.empty()) return;
    const int top = std::max(0, *std::min_element(o.step.begin(), o.step.end()));
    const int bottom = std::min(o.base, image.height());
    const int x0 = std::max(o.left, 0), x1 = std::min(o.right(), image.width() - 1);
    const int* __restrict step = o.step.data() - o.left;
    QRgb pattern[8];
    for (int y = top; y < bottom; ++y) {
        QRgb* __restrict row = reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y)));
        if (!tile) {
            // A select rather than a branch, so the loop runs on whole vectors.
            for (int x = x0; x <= x1; ++x)
                row[x] = step[x] <= y ? colour : row[x];
            continue;
        }
        const auto* t = reinterpret_cast<const QRgb*>(tile->constScanLine(y & 7));
        for (int k = 0; k < 8; ++k)
            pattern[k] = t[k];
        for (int x = x0; x <= x1; ++x)
            row[x] = step[x] <= y ? pattern[x & 7] : row[x];
    }
}

QRgb opaque(const QColor& c) {
    return c.rgb() | 0xff000000u;
}

// A thin opaque pen of one-pixel dashes `period` pixels apart (period 1: a solid pen), drawn
// without antialiasing.
bool onePixelDashes(const QPainter& p, int period) {
    const QPen& pen = p.pen();
    if (pen.widthF() > 1.0 || pen.brush().style() != Qt::SolidPattern ||
        pen.color().alpha() != 255 || p.testRenderHint(QPainter::Antialiasing))
        return false;
    if (period == 1) return pen.style() == Qt::SolidLine;
    return pen.style() == Qt::CustomDashLine && pen.dashOffset() == 0.0 &&
           pen.dashPattern() == QList<qreal>{1.0, qreal(period - 1)};
}

// A thin horizontal or vertical line of a pen whose dashes are one pixel on and `period` - 1
// off (a solid pen: period 1), written as Qt's thin pen draws it: the pattern starts at the
// first point and the last one is not covered; a line drawn towards smaller coordinates
// starts one pixel short of its first point. False (nothing written) for a line that leaves
// the image, where the pattern would follow the clipped line.
bool thinLineInto(QImage& image, int x1, int y1, int x2, int y2, int period, QRgb colour) {
    if (x1 != x2 && y1 != y2) return false;
    if (std::min({x1, x2, y1, y2}) < 0 || std::max(x1, x2) >= image.width() ||
        std::max(y1, y2) >= image.height())
        return false;
    const int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0;
    const int dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    const int along = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    if (along == 0) return false;
    const int x = dx < 0 ? x1 - 1 : x1, y = dy < 0 ? y1 - 1 : y1;
    for (int k = 0; k < along; k += period)
        reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constScanLine(y + dy * k)))[x + dx * k] =
            colour;
    return true;
}

bool supportsRasterOps(const QPainter& p) {
    const QPaintEngine* e = p.paintEngine();
    return e && e->hasFeature(QPaintEngine::RasterOpModes);
}

}  // namespace

PlotFonts PlotFonts::make(double scale) {
    PlotFonts f;
    f.window = plotFont(static_cast<int>(14 * scale + 0.5));
    f.large = plotFont(static_cast<int>(13 * scale + 0.5));
    return f;
}

int PlotFonts::charWidth() const {
    return QFontMetrics(window).averageCharWidth();
}
int PlotFonts::charHeight() const {
    return QFontMetrics(window).height();
}

TextWidthFn PlotFonts::widthFn() const {
    return
        [w = QFontMetrics(window), l = QFontMetrics(large)](std::string_view text, PlotFont font) {
            const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            return (font == PlotFont::Large ? l : w).horizontalAdvance(s);
        };
}

QColor toQColor(uint32_t c) {
    return QColor(colourRed(c), colourGreen(c), colourBlue(c));
}

uint32_t fromQColor(const QColor& c) {
    return rgbColour(c.red(), c.green(), c.blue());
}

Ofor printAppearance(const Ofor& shown) {
    Ofor p = shown;
    p.backgroundColour = rgbColour(255, 255, 255);
    p.gridColour = p.curveColour = p.peakColour = rgbColour(0, 0, 0);
    p.markerColour = rgbColour(255, 255, 255);
    p.curveWidth = p.gridWidth = p.markerWidth = 0;
    return p;
}

void PlotPainter::gdiLine(int x1, int y1, int x2, int y2, int period) {
    // The end point is not part of the line.
    if (x1 == x2 && y1 == y2) return;
    if (y1 == y2) {
        x2 += x2 > x1 ? -1 : 1;
    } else if (x1 == x2) {
        y2 += y2 > y1 ? -1 : 1;
    }
    // The raster engine hands a fill of many spans to its worker threads and waits for them;
    // for a thin line that hand-over costs more than the pixels. Pieces short enough to stay on
    // this thread give the same pixels: a thin flat-capped line covers its start and not its
    // end, so pieces that share their ends cover what the whole line does, and each starts
    // where the whole line's dash pattern would be (a multiple of its period).
    const int along = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    const bool axisAligned = x1 == x2 || y1 == y2;
    if (detail_ == CurveDetail::ColumnEnvelope && axisAligned && onePixelDashes(p_, period)) {
        if (QImage* image = directImage(p_)) {
            if (thinLineInto(*image, x1, y1, x2, y2, period, opaque(p_.pen().color()))) return;
        }
    }
    if (detail_ != CurveDetail::ColumnEnvelope || !axisAligned || along < kThinPiece ||
        p_.pen().widthF() > 1.0 || !rasterDevice(p_)) {
        p_.drawLine(x1, y1, x2, y2);
        return;
    }
    const int piece = kThinPiece / period * period;
    const int dx = x2 > x1 ? 1 : x2 < x1 ? -1 : 0;
    const int dy = y2 > y1 ? 1 : y2 < y1 ? -1 : 0;
    for (int done = 0; done < along; done += piece) {
        const int end = std::min(done + piece, along);
        p_.drawLine(x1 + dx * done, y1 + dy * done, x1 + dx * end, y1 + dy * end);
    }
}

void PlotPainter::text(const SceneText& t) {
    const QFont& font = fonts_.of(t.font);
    p_.setFont(font);
    const QString s = QString::fromUtf8(t.text.data(), static_cast<qsizetype>(t.text.size()));
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(s) + 2, h = fm.height();
    switch (t.align) {
        case TextAlign::RightTop:
            p_.drawText(QRect(t.x - w, t.y, w, h), Qt::AlignRight | Qt::AlignTop, s);
            break;
        case TextAlign::RightBottom:
            p_.drawText(QRect(t.x - w, t.y - h, w, h), Qt::AlignRight | Qt::AlignBottom, s);
            break;
        case TextAlign::LeftTop:
            p_.drawText(QRect(t.x, t.y, w, h), Qt::AlignLeft | Qt::AlignTop, s);
            break;
    }
}

void PlotPainter::grid(const GridScene& scene) {
    if (scene.hidden) return;
    const PlotRect& r = scene.plot;
    p_.setBackground(toQColor(look_.backgroundColour));
    p_.setBackgroundMode(Qt::TransparentMode);
    p_.setPen(pen(look_.gridColour, look_.gridWidth));
    p_.setBrush(toQColor(look_.backgroundColour));
    p_.drawRect(gdiRect(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1));
    p_.setBrush(Qt::NoBrush);
    QPen dotted = pen(look_.gridColour, look_.gridWidth, Qt::CustomDashLine);
    dotted.setDashPattern({1.0, 2.0});
    p_.setPen(dotted);
    for (const SceneLine& l : scene.dottedLines)
        gdiLine(l.x1, l.y1, l.x2, l.y2, 3);
    p_.setPen(toQColor(look_.gridColour));
    for (const SceneText& t : scene.labels)
        text(t);
}

void PlotPainter::curve(const CurveScene& scene) {
    if (scene.hidden || scene.points.empty()) return;
    const QPen curvePen = pen(look_.curveColour, look_.curveWidth);
    p_.setPen(curvePen);
    p_.setBackground(toQColor(look_.backgroundColour));
    const auto& pts = scene.points;
    const auto outline = [this](const std::vector<PlotPoint>& points) {
        return detail_ == CurveDetail::EveryPoint ? polygonOf(points) : columnEnvelopeOf(points);
    };
    // A thin curve on an image is written pixel by pixel: Qt's general rasterizer and stroker
    // spend most of a repaint on the long vertical steps of a logarithmic curve.
    QImage* direct = detail_ == CurveDetail::ColumnEnvelope && curvePen.widthF() <= 1.0
                         ? directImage(p_)
                         : nullptr;
    const QRgb curveRgb = opaque(toQColor(look_.curveColour));
    StepOutline steps;
    switch (scene.mode) {
        case kDrawFilled: {
            const QPolygon poly = outline(pts);
            if (direct && steps.build(poly, true)) {
                fillUnder(*direct, steps, curveRgb);
                drawOutline(*direct, steps, curveRgb);
                break;
            }
            p_.setBrush(toQColor(look_.curveColour));
            p_.drawPolygon(poly);
            p_.setBrush(Qt::NoBrush);
            break;
        }
        case kDrawBars:
            // One flat segment per channel, one pixel beyond its second point.
            for (size_t i = 1; i + 1 < pts.size(); i += 2)
                p_.drawLine(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
            break;
        default: {
            const QPolygon poly = outline(pts);
            if (direct && steps.build(poly, false)) {
                drawOutline(*direct, steps, curveRgb);
                break;
            }
            p_.drawPolyline(poly);
            break;
        }
    }
    if (!scene.peaks.empty()) {
        // Hatch gaps show the background, as an opaque hatch brush does.
        p_.setBackgroundMode(Qt::OpaqueMode);
        const QColor hatch = toQColor(look_.peakColour);
        const bool tiled = detail_ == CurveDetail::ColumnEnvelope && rasterDevice(p_) &&
                           p_.brushOrigin() == QPoint(0, 0);
        QBrush forward(hatch, Qt::FDiagPattern), backward(hatch, Qt::BDiagPattern);
        QImage forwardTile, backwardTile;
        if (tiled) {
            const QColor background = toQColor(look_.backgroundColour);
            forwardTile = hatchTile(hatch, background, Qt::FDiagPattern);
            backwardTile = hatchTile(hatch, background, Qt::BDiagPattern);
            forward = QBrush(forwardTile);
            backward = QBrush(backwardTile);
        }
        for (const PeakRegion& region : scene.peaks) {
            const QPolygon poly = outline(region.polygon);
            if (direct && tiled && steps.build(poly, true)) {
                fillUnder(*direct, steps, curveRgb,
                          region.backwardHatch ? &backwardTile : &forwardTile);
                drawOutline(*direct, steps, curveRgb);
                continue;
            }
            p_.setBrush(region.backwardHatch ? backward : forward);
            p_.drawPolygon(poly);
        }
        p_.setBrush(Qt::NoBrush);
        p_.setBackgroundMode(Qt::TransparentMode);
    }
}

void PlotPainter::marker(const MarkerScene& scene) {
    if (scene.hidden) return;
    if (scene.readout) {
        const ReadoutScene& r = *scene.readout;
        const QColor bg = toQColor(look_.backgroundColour);
        p_.setPen(QPen(bg, 1));
        p_.setBrush(bg);
        p_.drawRect(
            gdiRect(r.strip.left - 1, r.strip.top - 1, r.strip.right + 1, r.strip.bottom + 1));
        p_.setFont(fonts_.large);
        const QFontMetrics fm(fonts_.large);
        p_.setBackgroundMode(Qt::OpaqueMode);
        p_.setBackground(Qt::white);
        p_.setPen(Qt::black);
        const QString sum = QString::fromUtf8(r.sumText.c_str());
        p_.drawText(QPoint(r.sumX, r.strip.top + fm.ascent()), sum);
        p_.setPen(QPen(bg, 1));
        p_.setBrush(Qt::white);
        p_.drawRect(gdiRect(r.channelBox.left - 1, r.channelBox.top - 1, r.channelBox.right + 1,
                            r.channelBox.bottom + 1));
        p_.setPen(Qt::black);
        p_.drawText(QPoint(r.channelBox.left, r.channelBox.top + fm.ascent()),
                    QString::fromUtf8(r.channelText.c_str()));
        p_.setBackgroundMode(Qt::TransparentMode);
        p_.setBrush(Qt::NoBrush);
    }
    if (!scene.drawLine) return;
    // Drawing the line twice removes it: the view erases the old marker that way. A device
    // without raster operations (a printer) gets the colour the exclusive-or would give on
    // the background.
    if (supportsRasterOps(p_)) {
        p_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p_.setPen(pen(look_.markerColour, look_.markerWidth));
        gdiLine(scene.x, scene.y1, scene.x, scene.y2);
        p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        const uint32_t xorColour = (look_.markerColour ^ look_.backgroundColour) & 0x00FFFFFFu;
        p_.setPen(pen(xorColour, look_.markerWidth));
        gdiLine(scene.x, scene.y1, scene.x, scene.y2);
    }
}

void PlotPainter::paint(QPainter& painter, Ind_qel& plot, const PlotFonts& fonts,
                        CurveDetail detail) {
    if (plot.hidden()) return;
    Graf_Par& a = plot.attributes();
    PlotPainter pp(painter, fonts, a.appearance, detail);
    const TextWidthFn width = fonts.widthFn();
    if (a.fastRedraw == 1) {
        a.drawMode = kDrawFilled;
        pp.marker(plot.paintMarker(false, width));
        pp.curve(plot.paintCurve());
        pp.marker(plot.paintMarker(true, width));
        a.fastRedraw = 0;
        return;
    }
    pp.grid(plot.paintGrid());
    pp.curve(plot.paintCurve());
    pp.marker(plot.paintMarker(true, width));
}

void renderPlotCopy(QPainter& painter, const Ind_qel& plot, QSize size, const PlotFonts& fonts,
                    bool print) {
    Graf_Par attrs = plot.attributes();
    attrs.fastRedraw = 0;
    if (print) attrs.appearance = printAppearance(attrs.appearance);
    // The copy paints the same window, scale and marker; its peak list is the real one (a stale
    // list is emptied as on screen).
    Ind_qel copy(plot.spectrum(), plot.peakList(), {0, 0, size.width(), size.height()},
                 fonts.charWidth(), fonts.charHeight(), &attrs);
    copy.setMarkerChannel(plot.markerChannel());
    painter.fillRect(QRect(QPoint(0, 0), size), toQColor(attrs.appearance.backgroundColour));
    PlotPainter::paint(painter, copy, fonts);
}

}  // namespace zev
