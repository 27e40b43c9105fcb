/*
 * Draws the view's plot afresh into an off-screen image with the given look and saves it as a BMP;
 * the plot on screen is not altered. A missing or hidden plot or an empty size gives a null image,
 * which the export reports as false.
 */
#include "protocol/ui/plot_export.h"

#include <QBuffer>
#include <QPainter>

#include "display/spectrum_plot.h"
#include "display/ui/plot_painter.h"
#include "display/ui/spectrum_view.h"
#include "platform/atomic_file.h"

namespace zev {

QImage renderPlotImage(const TFrame_view& view, const Ofor& look, QSize size) {
    const Ind_qel* plot = view.plot();
    if (!plot || plot->hidden() || size.isEmpty()) return {};
    Graf_Par attrs = plot->attributes();
    attrs.fastRedraw = 0;
    attrs.appearance = look;
    const PlotFonts& fonts = view.fonts();
    Ind_qel copy(plot->spectrum(), plot->peakList(), {0, 0, size.width(), size.height()},
                 fonts.charWidth(), fonts.charHeight(), &attrs);
    copy.setMarkerChannel(plot->markerChannel());
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    // A new QImage holds undefined pixels, so the background is filled first.
    p.fillRect(QRect(QPoint(0, 0), size), toQColor(look.backgroundColour));
    PlotPainter::paint(p, copy, fonts);
    return image;
}

bool exportPlotImage(const TFrame_view& view, const Ofor& look, const std::filesystem::path& file) {
    const QImage image = renderPlotImage(view, look, view.size());
    if (image.isNull()) return false;
    // Encoding goes to memory first, so a failed encoding leaves an existing file untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return false;
    return writeFileAtomic(file, std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace zev
