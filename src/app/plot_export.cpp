/*
 * Draws a spectrum view's plot into a PNG, SVG or PDF file, chosen by the extension of the path.
 * Each format is produced in a memory buffer through the view's own renderPlot(), and the finished
 * bytes are then written in one go, so a failure while drawing leaves the target file alone. The
 * dialog collects path, size and colours and returns them as the same options structure that
 * exportPlot() takes; it writes nothing itself.
 */
#include "app/plot_export.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgGenerator>
#include <algorithm>

#include "display/ui/spectrum_view.h"
#include "platform/atomic_file.h"

namespace zev {

namespace {

// Dots per inch for SVG and PDF, which ties their physical size to the pixel size the user enters.
constexpr int kResolution = 96;

// The error text is optional: a null pointer drops the reason, and the result still tells of the
// failure.
bool writeBytes(const QString& path, const QByteArray& bytes, QString* error) {
    std::string why;
    if (writeFileAtomic(path.toStdString(),
                        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                        &why))
        return true;
    if (error) *error = QString::fromStdString(why);
    return false;
}

}  // namespace

QImage plotImage(const TFrame_view& view, QSize size, bool printColours) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    view.renderPlot(p, size, printColours);
    return image;
}

bool exportPlot(const TFrame_view& view, const PlotExportOptions& o, QString* error) {
    // The text after the last dot, in lower case: "a.b.PNG" gives "png". A path without an
    // extension ends in the error branch.
    const QString suffix = QFileInfo(o.path).suffix().toLower();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (suffix == QLatin1String("png")) {
        if (!plotImage(view, o.size, o.printColours).save(&buffer, "PNG")) {
            if (error) *error = QStringLiteral("PNG не записан");
            return false;
        }
    } else if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(o.size);
        svg.setViewBox(QRect(QPoint(0, 0), o.size));
        svg.setResolution(kResolution);
        svg.setTitle(QStringLiteral("ZEV"));
        // The painter is declared after its device, so it is destroyed first and finishes the
        // drawing while generator and buffer still exist. The PDF branch relies on the same order.
        QPainter p(&svg);
        view.renderPlot(p, o.size, o.printColours);
    } else if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(kResolution);
        // Pixels become points of 1/72 inch: 960 by 480 pixels give 720 by 360 points, which at 96
        // dots per inch is 960 by 480 units again.
        pdf.setPageSize(QPageSize(QSizeF(o.size) * 72.0 / kResolution, QPageSize::Point));
        // Without margins the plot starts at the corner of the page and fills it.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("ZEV"));
        pdf.setCreator(QStringLiteral("ZEV"));
        QPainter p(&pdf);
        view.renderPlot(p, o.size, o.printColours);
    } else {
        if (error) *error = QStringLiteral("формат файла задается расширением .png, .svg или .pdf");
        return false;
    }
    buffer.close();
    return writeBytes(o.path, bytes, error);
}

PlotExportDialog::PlotExportDialog(const PlotExportOptions& initial, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Экспорт графика"));
    path_ = new QLineEdit(initial.path);
    path_->setObjectName(QStringLiteral("path"));
    // Wide enough for the proposed name, so the user sees where the picture goes; a very long
    // path still scrolls inside a field of at most 80 characters.
    {
        const QFontMetrics fm = path_->fontMetrics();
        // Two more characters leave room around the text. With an average width of 7 pixels, a 300
        // pixel path asks for 314, within the limits of 280 and 560; a 900 pixel one gets 560.
        const int text = fm.horizontalAdvance(initial.path) + 2 * fm.averageCharWidth();
        path_->setMinimumWidth(
            std::clamp(text, 40 * fm.averageCharWidth(), 80 * fm.averageCharWidth()));
    }
    auto* browseButton = new QPushButton(QStringLiteral("&Обзор..."));
    connect(browseButton, &QPushButton::clicked, this, &PlotExportDialog::browse);
    auto* file = new QHBoxLayout;
    file->addWidget(path_);
    file->addWidget(browseButton);
    colours_ = new QComboBox;
    colours_->setObjectName(QStringLiteral("colours"));
    colours_->addItems({QStringLiteral("как на экране"), QStringLiteral("как при печати")});
    // The order of the items matters: options() reads index 1 as print colours.
    colours_->setCurrentIndex(initial.printColours ? 1 : 0);
    width_ = new QSpinBox;
    width_->setObjectName(QStringLiteral("width"));
    height_ = new QSpinBox;
    height_->setObjectName(QStringLiteral("height"));
    for (QSpinBox* s : {width_, height_}) {
        // Set before the values, because a spin box cuts a value to its range, and the default
        // maximum of 99 would spoil a width of 800.
        s->setRange(100, 10000);
        s->setSuffix(QStringLiteral(" пикс."));
    }
    width_->setValue(initial.size.width());
    height_->setValue(initial.size.height());
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Файл (.png, .svg, .pdf):"), file);
    form->addRow(QStringLiteral("&Цвета:"), colours_);
    form->addRow(QStringLiteral("&Ширина:"), width_);
    form->addRow(QStringLiteral("&Высота:"), height_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Reads the fields as they stand, without the blanks around the path. The extension is checked
// later, by exportPlot().
PlotExportOptions PlotExportDialog::options() const {
    PlotExportOptions o;
    o.path = path_->text().trimmed();
    o.size = QSize(width_->value(), height_->value());
    o.printColours = colours_->currentIndex() == 1;
    return o;
}

// Opens in the folder of the path typed so far; cancelling leaves the field as it was.
void PlotExportDialog::browse() {
    QFileDialog dlg(this, windowTitle(), QFileInfo(path_->text()).path());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"),
                        QStringLiteral("PDF (*.pdf)")});
    dlg.setDefaultSuffix(QStringLiteral("png"));
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
        // Takes the extension from the chosen filter: "SVG (*.svg)" is cut after "*." to "svg)"
        // and loses the bracket. A name typed without an extension then gets the one that
        // exportPlot() needs.
        dlg.setDefaultSuffix(f.section(QStringLiteral("*."), 1).remove(QLatin1Char(')')));
    });
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        path_->setText(dlg.selectedFiles().front());
}

}  // namespace zev
