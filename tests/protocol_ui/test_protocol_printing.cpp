/*
 * Drives protocol and spectrum printing through to real PDF files, then reads those files back and
 * takes page counts, header text and embedded images as the evidence. A fixture supplies the setup
 * and the archive directory, a session built on it prints, and the session's confirm callback
 * stands in for the print dialog, so it has to be set before print is called. Expected page counts
 * come from the live printer's height and font metrics, not from fixed numbers. The tests that
 * write a PDF skip themselves when a default printer is installed.
 */
#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "protocol/ui/protocol_printer.h"
#include "protocol_ui_fixture.h"
#include "support/qt_test_support.h"

using namespace zev;
using zev::test::ProtocolUiFixture;
using zev::test::readBytes;

namespace {

// Pages of a PDF as its page objects count them.
int pdfPages(const std::filesystem::path& p) {
    // Latin-1 maps each byte to one character, so the binary streams inside the PDF cannot upset
    // the text search.
    const QByteArray bytes = QByteArray::fromStdString(readBytes(p));
    // The [^s] keeps out the page tree node, whose type is /Pages; without it the count would be
    // too high.
    return int(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

}  // namespace

class TestProtocolPrinting : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs init before and cleanup after each test slot, so a test that changes the count
    // of unscripted boxes fails by itself and does not affect the next one.
    void init() { unscripted_ = test::unscriptedBoxes(); }
    void cleanup() { QCOMPARE(test::unscriptedBoxes(), unscripted_); }
    void pagesAndLinesPerPage();
    void theTextFontIsAFixedPitchFontWithCyrillic();
    void theProtocolPrintsToAPdfWithoutAPrinter();
    void everyPageHasTheHeaderWithItsNumber();
    void theEntryPrintsWithThePlotItsImageHolds();
    void aSpectrumWindowPrintsOnOnePage();
    void thePrinterSetupOffersTheChoiceOfPrinter();

  private:
    int unscripted_ = 0;
};

void TestProtocolPrinting::pagesAndLinesPerPage() {
    struct Case {
        int lines, perPage, pages;
    };
    // Pages round up: 130 lines at 60 a page fill two pages and leave 10 for a third. Empty text
    // still takes one page.
    for (const Case& c : {Case{130, 60, 3}, Case{0, 60, 1}, Case{59, 60, 1}, Case{61, 60, 2}})
        QCOMPARE(ProtocolPrinter::pageCount(c.lines, c.perPage), c.pages);
    QCOMPARE(ProtocolPrinter::linesPerPage(1200, 20), 60);
    // A line spacing of 0 must give the fallback of 10 lines, not a division by zero.
    QCOMPARE(ProtocolPrinter::linesPerPage(1200, 0), 10);  // no metrics
}

void TestProtocolPrinting::theTextFontIsAFixedPitchFontWithCyrillic() {
    const QFont f = ProtocolPrinter::textFont();
    // QFontInfo describes the font the system really matched, while QFont holds only the request;
    // a missing font shows up here as another family.
    const QFontInfo info(f);
    QVERIFY2(info.family() == "DejaVu Sans Mono" || info.family() == "Liberation Mono",
             qPrintable(info.family()));
    QVERIFY(info.fixedPitch());
    QCOMPARE(f.pointSize(), 10);
    QCOMPARE(f.weight(), QFont::Normal);
}

void TestProtocolPrinting::theProtocolPrintsToAPdfWithoutAPrinter() {
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("a system printer is installed");
    ProtocolUiFixture f;
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    QString text;
    for (int i = 1; i <= 150; ++i)
        text += QString::fromUtf8("Строка %1 протокола\n").arg(i);
    view->setPlainText(text);  // 151 lines with the empty one after the last break
    int confirmed = 0;
    // The answer is yes only for PDF output, so a successful print also proves that the printer
    // fell back to PDF. The counter shows that the question was asked once.
    session.printer().confirm = [&](QPrinter& p, QWidget*) {
        ++confirmed;
        return p.outputFormat() == QPrinter::PdfFormat;
    };
    // The menus' question leaves the print system alone until something prints.
    QVERIFY(session.printer().hasDevice());
    // The order matters: hasSystemPrinter is what creates the printer, so asking it any earlier
    // would make this check fail.
    QVERIFY(!session.printer().printerMade());
    QVERIFY(!session.printer().hasSystemPrinter());
    QVERIFY(session.printer().printerMade());
    QVERIFY(session.printer().hasDevice());
    QVERIFY(session.print(nullptr));
    QCOMPARE(confirmed, 1);

    const std::filesystem::path pdf = f.archive() / "OBR12.pdf";
    QVERIFY(std::filesystem::exists(pdf));
    // The .part file must be gone once print has returned, leaving only the finished PDF.
    QVERIFY(!std::filesystem::exists(f.archive() / "OBR12.pdf.part"));
    ProtocolUiFixture::keep(pdf, "protocol.pdf");
    QPrinter& printer = session.printer().printer();
    // The metrics are taken for the printer, not the screen, so that line spacing and
    // printer.height() are in the same units.
    const QFontMetrics fm(ProtocolPrinter::textFont(), &printer);
    const int perPage = ProtocolPrinter::linesPerPage(printer.height(), fm.lineSpacing());
    // The bounds guarantee several pages. As 151 is prime, no perPage in this range divides it, so
    // the two page formulas below agree: with 60 lines a page, 151 / 60 + 1 and 210 / 60 both give
    // 3.
    QVERIFY(perPage > 20 && perPage < 151);
    QCOMPARE(session.printer().lastPageCount(), 151 / perPage + 1);
    QCOMPARE(pdfPages(pdf), (151 + perPage - 1) / perPage);
    QVERIFY(!session.printer().printing());

    // The protocol window as the active window prints the same way.
    std::filesystem::remove(pdf);
    // The earlier PDF was removed first, so the pages counted next can only come from this print.
    QVERIFY(session.print(view));
    QCOMPARE(pdfPages(pdf), (151 + perPage - 1) / perPage);

    // Cancelled in the print dialog: nothing is printed.
    std::filesystem::remove(pdf);
    session.printer().confirm = [](QPrinter&, QWidget*) { return false; };
    QVERIFY(!session.print(nullptr));
    QVERIFY(!std::filesystem::exists(pdf));
    delete view;
}

void TestProtocolPrinting::everyPageHasTheHeaderWithItsNumber() {
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("a system printer is installed");
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext is not installed");
    ProtocolUiFixture f;
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    QString text;
    for (int i = 1; i <= 150; ++i)
        text += QString::fromUtf8("Строка %1 протокола\n").arg(i);
    view->setPlainText(text);
    session.printer().confirm = [](QPrinter&, QWidget*) { return true; };
    QVERIFY(session.print(nullptr));
    const std::filesystem::path pdf = f.archive() / "OBR12.pdf";
    const int sheets = pdfPages(pdf);
    // With a single sheet the loop could not show that the page number changes.
    QVERIFY(sheets >= 2);
    for (int page = 1; page <= sheets; ++page) {
        QProcess p;
        // Equal -f and -l values extract one page alone, and the final "-" sends the text to
        // standard output, so a header found here belongs to this very page.
        p.start(pdftotext,
                {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                 QString::number(page), QString::fromStdString(pdf.string()), QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString pageText = QString::fromUtf8(p.readAllStandardOutput());
        // The first arg fills %1 and the second %2, so the second page of three must read "стр. 2
        // из 3".
        QVERIFY2(pageText.contains(QStringLiteral("стр. %1 из %2").arg(page).arg(sheets)),
                 qPrintable(pageText.left(200)));
        QVERIFY(pageText.contains(QStringLiteral("ZEV")));
        QVERIFY(pageText.contains(QStringLiteral("OBR12")));
    }
    // The body keeps its lines per page: the header sits in the margin.
    QPrinter& printer = session.printer().printer();
    const QFontMetrics fm(ProtocolPrinter::textFont(), &printer);
    const int perPage = ProtocolPrinter::linesPerPage(printer.height(), fm.lineSpacing());
    // perPage comes from the full printer height; a header that took lines from the body could
    // push the text onto more sheets than this.
    QCOMPARE(sheets, (151 + perPage - 1) / perPage);
    delete view;
}

void TestProtocolPrinting::theEntryPrintsWithThePlotItsImageHolds() {
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("a system printer is installed");
    ProtocolUiFixture f;
    ProtocolSession session(f.setup);
    ADProtViev* view = session.open();
    // Builds one protocol entry whose spectrum file line names the given file. That name ties the
    // entry to its image: OBR13.QEL goes with OBR13.DIB in the archive.
    const auto entry = [](const char* file) {
        return QString::fromUtf8(
                   "Протокол обработки спектра гамма-излучения пробы:\n\n\n"
                   "Файл спектра:       %1\nИтог\n\n")
            .arg(QString::fromUtf8(file));
    };
    // The second entry has no image in either print, so the later count of exactly one also shows
    // that the plot is not repeated for it.
    view->setPlainText(entry("OBR13.QEL") + entry("NOIMG.QEL"));
    session.printer().confirm = [](QPrinter&, QWidget*) { return true; };
    const std::filesystem::path pdf = f.archive() / "OBR12.pdf";

    // Without the image file the entry prints as text alone.
    QVERIFY(session.print(nullptr));
    const QRegularExpression image(QStringLiteral("/Subtype\\s*/Image"));
    QVERIFY(!QString::fromLatin1(QByteArray::fromStdString(readBytes(pdf))).contains(image));

    // The image "Занести в протокол" saved for OBR13 goes with its entry.
    QImage plot(600, 300, QImage::Format_RGB32);
    plot.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the image is
    // saved.
    QPainter(&plot).fillRect(20, 20, 560, 260, Qt::black);
    // The format is named outright so that the .DIB extension does not decide it.
    QVERIFY(plot.save(QString::fromStdString((f.archive() / "OBR13.DIB").string()), "BMP"));
    QVERIFY(session.print(nullptr));
    const QByteArray bytes = QByteArray::fromStdString(readBytes(pdf));
    QCOMPARE(int(QString::fromLatin1(bytes).count(image)), 1);
    QCOMPARE(pdfPages(pdf), 1);
    ProtocolUiFixture::keep(pdf, "protocol-with-plot.pdf");
    delete view;
}

void TestProtocolPrinting::aSpectrumWindowPrintsOnOnePage() {
    if (!QPrinterInfo::defaultPrinter().isNull()) QSKIP("a system printer is installed");
    ProtocolUiFixture f;
    ProtocolSession session(f.setup);
    session.printer().confirm = [](QPrinter&, QWidget*) { return true; };
    // A copy taken before printing, to show afterwards that printing left the window's appearance
    // on screen as it was.
    const Ofor look = f.view->plot()->attributes().appearance;
    QVERIFY(session.print(f.view.get()));
    const std::filesystem::path pdf = f.archive() / "OBR12.pdf";
    QCOMPARE(pdfPages(pdf), 1);
    ProtocolUiFixture::keep(pdf, "spectrum.pdf");
    QVERIFY(f.view->plot()->attributes().appearance == look);

    // A PDF that cannot be written is reported, not taken for printed.
    session.printer().pdfDirectory = "/nonexistent-dir/for/sure";
    session.printer().confirm = [](QPrinter& p, QWidget*) {
        // The name is set inside confirm, and the expected message quotes it, so the output path
        // in force after the dialog is the one that counts, not pdfDirectory.
        p.setOutputFileName("/proc/zev-cannot-write/x.pdf");
        return true;
    };
    // Has to come before print, because the message appears while print is still running.
    f.ui.expectMessage();
    QVERIFY(!session.print(f.view.get()));
    QCOMPARE(f.ui.messages().at(0).text,
             std::string("Невозможно записать файл /proc/zev-cannot-write/x.pdf"));
}

// "Настройки принтера..." is where the printer is chosen, not only its page.
void TestProtocolPrinting::thePrinterSetupOffersTheChoiceOfPrinter() {
    test::ScriptedInteraction ui;
    ProtocolPrinter printer(ui);
    QString title;
    // Starts as true so that the final check passes only if the dialog was really shown and its
    // option read.
    bool pageRange = true;
    // Registered before setup, which blocks while its dialog is open; the callback reads the
    // dialog and rejects it, and that makes setup return false.
    test::whenShown<QPrintDialog>([&](QPrintDialog* d) {
        title = d->windowTitle();
        pageRange = d->testOption(QAbstractPrintDialog::PrintPageRange);
        d->reject();
    });
    QVERIFY(!printer.setup(nullptr));
    QCOMPARE(title, QString::fromUtf8("Настройки принтера"));
    QVERIFY(!pageRange);
}

// The class is declared in a .cpp file, so the moc output has to be included below; Qt Test finds
// the private slots through it.
QTEST_MAIN(TestProtocolPrinting)
#include "test_protocol_printing.moc"
