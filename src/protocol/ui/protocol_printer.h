#pragma once
// The program's printer: made on first use from the system's default printer, or a PDF file
// when no printer is installed. Prints the protocol text page by page in a fixed-pitch font,
// and a spectrum window scaled to the page.
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace zev {

class Interaction;

class ProtocolPrinter {
  public:
    explicit ProtocolPrinter(Interaction& ui);
    ~ProtocolPrinter();

    // The printer object, made on first use.
    QPrinter& printer();
    // A system printer stands behind the object (otherwise the output is a PDF file).
    bool hasSystemPrinter();
    // The enabler of printing and printer setup: the object has a device (a PDF file always
    // stands in for a missing printer). It makes no printer object.
    bool hasDevice();
    // Whether the printer object has been made (printing, printer setup, or a question that
    // needs the printer itself).
    bool printerMade() const { return printer_ != nullptr; }
    // Makes the object anew when the system's default printer is no longer the one it was made
    // from (the system setting changed while the program runs).
    void followDefaultPrinter();

    // The protocol: `documentName` names the print job and, without a printer, the PDF file in
    // `pdfDirectory`. False when cancelled or when the output could not be made.
    bool printText(const QString& text, const QString& documentName, QWidget* parent);
    // A window (a spectrum view prints its plot black on white), scaled to the page, one page.
    bool printWindow(QWidget& window, const QString& documentName, QWidget* parent);
    // 24338: the printer setup (the printer, its paper and orientation).
    bool setup(QWidget* parent);

    // Set while a page is being printed.
    bool printing() const { return printing_; }
    // Pages of the last protocol printed.
    int lastPageCount() const { return lastPageCount_; }

    // The print dialog; by default the platform's. False cancels the printing.
    std::function<bool(QPrinter&, QWidget* parent)> confirm;
    // The printer setup dialog; by default the platform's print dialog in its setup form.
    std::function<bool(QPrinter&, QWidget* parent)> pageSetup;
    // Where a PDF goes without a printer.
    std::filesystem::path pdfDirectory;
    // Where the plot images of the entries are ("Занести в протокол" saves them in the archive
    // directory, named after the spectrum); empty: no images are printed.
    std::filesystem::path imageDirectory;

    // "Fixedsys" at height 10, weight 400: the name is unknown here and maps to an installed
    // fixed-pitch font with Cyrillic.
    static QFont textFont();
    // Printable height over the line spacing (character height plus external leading); 10 when
    // the font metrics cannot be read.
    static int linesPerPage(int printableHeight, int lineSpacing);
    // The editor's line count over the lines per page, plus one.
    static int pageCount(int lineCount, int linesPerPage);

  private:
    // The header of a printed protocol page, in its top margin: the program and the protocol's
    // name on the left, "стр. N из M" on the right (M: the sheets printed).
    // For each entry of the text that names a spectrum file whose plot image exists: the
    // entry's last line and the image.
    std::vector<std::pair<int, QImage>> entryImages(const QStringList& lines) const;
    static void drawPageHeader(QPainter& painter, QPrinter& p, const QString& documentName,
                               int page, int pages);
    bool begin(const QString& documentName, QWidget* parent, std::filesystem::path* pdf);
    bool finish(const std::filesystem::path& pdf);
    bool failed(const std::filesystem::path& pdf);

    Interaction& ui_;
    std::unique_ptr<QPrinter> printer_;
    QString printerName_;
    bool printing_ = false;
    int lastPageCount_ = 0;
};

}  // namespace zev
