#include "protocol/ui/protocol_printer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <system_error>

#include "display/ui/spectrum_view.h"
#include "platform/interaction.h"
#include "protocol/protocol_file.h"

namespace zev {

namespace {

bool platformPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromUtf8("Печать"));
    return dialog.exec() == QDialog::Accepted;
}

// The printer setup chooses the printer as well as its paper; it prints nothing, so the choices
// that belong to one printing (pages, copies of a selection) are left out.
bool platformPrinterSetup(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QString::fromUtf8("Настройки принтера"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    return dialog.exec() == QDialog::Accepted;
}

// A print job name as a file name: folders and characters a file name cannot hold dropped.
std::string pdfFileName(const QString& documentName) {
    QString name = documentName.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("ZEV_PROT");
    return name.toStdString() + ".pdf";
}

std::filesystem::path partPath(const std::filesystem::path& p) {
    std::filesystem::path part = p;
    part += ".part";
    return part;
}

}  // namespace

ProtocolPrinter::ProtocolPrinter(Interaction& ui)
    : confirm(&platformPrintDialog), pageSetup(&platformPrinterSetup), ui_(ui) {}

ProtocolPrinter::~ProtocolPrinter() = default;

QFont ProtocolPrinter::textFont() {
    static const bool mapped = [] {
        QFont::insertSubstitutions(QStringLiteral("Fixedsys"), {QStringLiteral("DejaVu Sans Mono"),
                                                                QStringLiteral("Liberation Mono")});
        return true;
    }();
    (void)mapped;
    QFont f(QStringLiteral("Fixedsys"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(10);
    f.setWeight(QFont::Normal);
    return f;
}

int ProtocolPrinter::linesPerPage(int printableHeight, int lineSpacing) {
    if (lineSpacing <= 0) return 10;
    return std::max(1, printableHeight / lineSpacing);
}

int ProtocolPrinter::pageCount(int lineCount, int linesPerPage) {
    return std::max(lineCount, 0) / std::max(linesPerPage, 1) + 1;
}

QPrinter& ProtocolPrinter::printer() {
    if (!printer_) {
        const QPrinterInfo system = QPrinterInfo::defaultPrinter();
        if (system.isNull()) {
            printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer_->setOutputFormat(QPrinter::PdfFormat);
            printer_->setPageSize(QPageSize(QPageSize::A4));
            // A printer brings its own unprintable border; the file gets one like it.
            printer_->setPageMargins(QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter);
        } else {
            printer_ = std::make_unique<QPrinter>(system, QPrinter::HighResolution);
        }
        printerName_ = system.printerName();
    }
    return *printer_;
}

bool ProtocolPrinter::hasSystemPrinter() {
    return printer().outputFormat() == QPrinter::NativeFormat;
}

bool ProtocolPrinter::hasDevice() {
    // Before anything has printed there is always a device, a PDF file standing in for a missing
    // printer; making the object only to say so would load the print system at start-up, where
    // the menus ask.
    return !printer_ || printer_->isValid();
}

void ProtocolPrinter::followDefaultPrinter() {
    if (printer_ && QPrinterInfo::defaultPrinter().printerName() != printerName_) printer_.reset();
}

bool ProtocolPrinter::begin(const QString& documentName, QWidget* parent,
                            std::filesystem::path* pdf) {
    followDefaultPrinter();
    QPrinter& p = printer();
    p.setDocName(documentName);
    if (p.outputFormat() == QPrinter::PdfFormat)
        p.setOutputFileName(
            QString::fromStdString((pdfDirectory / pdfFileName(documentName)).string()));
    if (confirm && !confirm(p, parent)) return false;
    pdf->clear();
    if (p.outputFormat() == QPrinter::PdfFormat && !p.outputFileName().isEmpty()) {
        // The PDF is written beside its place and renamed into it when complete, so a failed
        // print never leaves half a file under the name.
        *pdf = p.outputFileName().toStdString();
        std::error_code ec;
        std::filesystem::create_directories(pdf->parent_path(), ec);
        p.setOutputFileName(QString::fromStdString(partPath(*pdf).string()));
    }
    return true;
}

bool ProtocolPrinter::finish(const std::filesystem::path& pdf) {
    if (pdf.empty()) return true;
    std::error_code ec;
    std::filesystem::rename(partPath(pdf), pdf, ec);
    if (ec) return failed(pdf);
    printer().setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
}

bool ProtocolPrinter::failed(const std::filesystem::path& pdf) {
    printing_ = false;
    const std::string target = pdf.empty() ? printer().printerName().toStdString() : pdf.string();
    if (!pdf.empty()) {
        std::error_code ec;
        std::filesystem::remove(partPath(pdf), ec);
        printer().setOutputFileName(QString::fromStdString(pdf.string()));
    }
    ui_.message("Невозможно записать файл " + target, "ZEV", Buttons::Ok, Icon::Exclamation);
    return false;
}

void ProtocolPrinter::drawPageHeader(QPainter& painter, QPrinter& p, const QString& documentName,
                                     int page, int pages) {
    // In the top margin, so the page keeps the lines the printable height gives it.
    const QMarginsF m = p.pageLayout().margins(QPageLayout::Point);
    const double margin = m.top() * p.resolution() / 72.0;
    QFont small = textFont();
    small.setPointSizeF(std::max(5.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    const double height = painter.fontMetrics().height();
    if (margin < height * 1.2) return;  // no room above the text: the page stays as it was
    const QRectF band(0, -margin + (margin - height) / 2, p.width(), height);
    const QString program = QStringLiteral("ZEV   %1").arg(documentName);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, program);
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("стр. %1 из %2").arg(page).arg(pages));
}

std::vector<std::pair<int, QImage>> ProtocolPrinter::entryImages(const QStringList& lines) const {
    std::vector<std::pair<int, QImage>> out;
    if (imageDirectory.empty()) return out;
    const QString start = QStringLiteral("Протокол обработки спектра гамма-излучения пробы:");
    const QString file = QStringLiteral("Файл спектра:");
    std::optional<std::filesystem::path> image;
    const auto close = [&](int lastLine) {
        if (!image) return;
        // The image is a BMP under the name ".DIB", which Qt does not know by the extension.
        QImage img;
        if (!img.load(QString::fromStdString(image->string()), "BMP"))
            img.load(QString::fromStdString(image->string()));
        if (!img.isNull()) out.push_back({lastLine, img});
        image.reset();
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(start)) {
            // The entry before ends with the last line that is not empty.
            int last = i - 1;
            while (last > 0 && lines[last].trimmed().isEmpty())
                --last;
            close(last);
        } else if (t.startsWith(file)) {
            const std::string name = t.mid(file.size()).trimmed().toStdString();
            const std::filesystem::path p = protocolNames(imageDirectory, name).imagePath;
            std::error_code ec;
            if (signalBaseName(name) && std::filesystem::is_regular_file(p, ec)) image = p;
        }
    }
    int last = static_cast<int>(lines.size()) - 1;
    while (last > 0 && lines[last].trimmed().isEmpty())
        --last;
    close(last);
    return out;
}

bool ProtocolPrinter::printText(const QString& text, const QString& documentName, QWidget* parent) {
    std::filesystem::path pdf;
    if (!begin(documentName, parent, &pdf)) return false;
    QPrinter& p = printer();
    QPainter painter;
    if (!painter.begin(&p)) return failed(pdf);
    printing_ = true;
    // Painting draws a tab as nothing; the protocol's tables use them (every 8 columns).
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QString expanded;
        for (QChar c : line) {
            if (c == QLatin1Char('\t'))
                expanded += QString(8 - expanded.size() % 8, QLatin1Char(' '));
            else
                expanded += c;
        }
        line = expanded;
    }
    QFont font = textFont();
    painter.setFont(font);
    // The report tables are wider than a portrait page at the nominal size: shrink the font
    // until the widest line fits, rather than cutting the last columns off.
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, painter.fontMetrics().horizontalAdvance(line));
    if (widest > p.width() && p.width() > 0) {
        const double size = std::max(5.0, font.pointSizeF() * p.width() / widest * 0.98);
        font.setPointSizeF(size);
        painter.setFont(font);
    }
    const QFontMetrics fm = painter.fontMetrics();
    const int spacing = fm.lineSpacing();
    const int perPage = linesPerPage(p.height(), spacing);
    lastPageCount_ = pageCount(static_cast<int>(lines.size()), perPage);

    // The rows of the printout: the text lines, and after the last line of an entry the plot
    // image "Занести в протокол" saved for it. Pages hold perPage lines of text; an image takes
    // the room of its height and goes to the next page when the rest of this one is too small.
    struct Row {
        int line = -1;  // or an image
        QImage image;
        int height = 0;
    };
    std::vector<Row> rows;
    const std::vector<std::pair<int, QImage>> images = entryImages(lines);
    std::size_t nextImage = 0;
    const int pageHeight = perPage * spacing;
    for (int i = 0; i < lines.size(); ++i) {
        rows.push_back({i, {}, spacing});
        for (; nextImage < images.size() && images[nextImage].first == i; ++nextImage) {
            const QImage& img = images[nextImage].second;
            const double scale = std::min({double(p.logicalDpiX()) / 96.0,
                                           double(p.width()) / std::max(1, img.width()),
                                           double(pageHeight) / 2 / std::max(1, img.height())});
            const QSize size(int(img.width() * scale), int(img.height() * scale));
            if (size.isEmpty()) continue;
            rows.push_back({-1, img.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                            size.height() + spacing});
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pages;  // [first, end) of rows
    for (std::size_t r = 0, used = 0; r < rows.size(); ++r) {
        if (pages.empty() || used + rows[r].height > static_cast<std::size_t>(pageHeight)) {
            pages.push_back({r, r});
            used = 0;
        }
        pages.back().second = r + 1;
        used += static_cast<std::size_t>(rows[r].height);
    }
    // An exact multiple of the page leaves the last counted page empty: no blank sheet.
    const int sheets = std::max(1, static_cast<int>(pages.size()));
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0) p.newPage();
        drawPageHeader(painter, p, documentName, static_cast<int>(page) + 1, sheets);
        painter.setFont(font);
        int y = 0;
        for (std::size_t r = pages[page].first; r < pages[page].second; ++r) {
            if (rows[r].line >= 0)
                painter.drawText(0, y + fm.ascent(), lines[rows[r].line]);
            else
                painter.drawImage(QPoint(0, y + spacing / 2), rows[r].image);
            y += rows[r].height;
        }
    }
    painter.end();
    printing_ = false;
    return finish(pdf);
}

bool ProtocolPrinter::printWindow(QWidget& window, const QString& documentName, QWidget* parent) {
    std::filesystem::path pdf;
    if (!begin(documentName, parent, &pdf)) return false;
    QPrinter& p = printer();
    QPainter painter;
    if (!painter.begin(&p)) return failed(pdf);
    printing_ = true;
    // The window at its size on paper: enlarged by the ratio of the printer's resolution to the
    // screen's, and made smaller when that does not fit the page.
    const double sx = double(p.logicalDpiX()) / std::max(1, window.logicalDpiX());
    const double sy = double(p.logicalDpiY()) / std::max(1, window.logicalDpiY());
    QSizeF target(window.width() * sx, window.height() * sy);
    if (target.isEmpty()) target = QSizeF(p.width(), p.height());
    const double fit = std::min({1.0, p.width() / target.width(), p.height() / target.height()});
    const QSize size = (target * fit).toSize();
    TFrame_view* view = frameViewOf(&window);
    if (view) {
        view->renderPlot(painter, size, true);
    } else if (window.width() > 0 && window.height() > 0) {
        painter.scale(size.width() / double(window.width()),
                      size.height() / double(window.height()));
        window.render(&painter);
    }
    painter.end();
    printing_ = false;
    if (view)
        view->invalidatePlot();
    else
        window.update();
    return finish(pdf);
}

bool ProtocolPrinter::setup(QWidget* parent) {
    return pageSetup ? pageSetup(printer(), parent) : false;
}

}  // namespace zev
