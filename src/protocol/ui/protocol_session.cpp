/*
 * Owns the working protocol for the run of the program: its file, its window, the recovery journal
 * and the printer. Nearly everything goes through open(), which starts the file once and makes the
 * window when there is none. File names are not stored but worked out from the signal buffer at
 * each call, so they follow a newly loaded spectrum. A timer and the window's modified flag both
 * drive the journal, and offerRecovery() reads back a journal found on disk.
 */
#include "protocol/ui/protocol_session.h"

#include "platform/clock.h"

#include <QDialog>
#include <QTextDocument>
#include <QTimer>
#include <ctime>

#include "display/ui/spectrum_view.h"
#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "protocol/ui/protocol_add_dialog.h"
#include "protocol/ui/protocol_printer.h"
#include "protocol/ui/protocol_window.h"
#include "spectrum/measurement_time.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"

namespace zev {

ProtocolSession::ProtocolSession(ProtocolSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
    runModal = [](QDialog& d) { return d.exec(); };
}

// The window's name callback, set in open(), captures this session. A window that stays alive must
// therefore get a callback holding its own copy of the names, or it would call into a destroyed
// object.
ProtocolSession::~ProtocolSession() {
    if (!view_) return;
    // Without a parent nothing else deletes the window, so the session does. A window placed in a
    // parent is left to that parent.
    if (!view_->parentWidget()) {
        delete view_.data();
        return;
    }
    // The window outlives the session: it keeps the names as they were last.
    const ProtocolNames last = names();
    view_->setNames([last] { return last; });
}

TFrameDocument* ProtocolSession::document(int standardIndex) const {
    return setup_.document ? setup_.document(standardIndex) : nullptr;
}

ProtocolNames ProtocolSession::names() const {
    const TFrameDocument* signal = document(kBufSignal);
    return protocolNames(archiveDirectory(*setup_.paths), signal ? signal->title() : std::string());
}

// An existing file is found whatever the case of its name, for example "PRN.OFO"; otherwise the
// lower-case path is returned as the place to create it.
std::filesystem::path ProtocolSession::printAppearanceFile() const {
    const std::filesystem::path found = findCaseInsensitive(setup_.paths->programDir, "prn.ofo");
    return found.empty() ? setup_.paths->programDir / "prn.ofo" : found;
}

ADProtViev* ProtocolSession::open() {
    // The flag is set only on success, so a failed start is tried again at the next call. It is
    // separate from the window, so making another window does not start the file again.
    if (!started_) {
        if (!startProtocolFile(names(), *setup_.ui)) return nullptr;
        started_ = true;
    }
    if (!view_) {
        auto* v = new ADProtViev(*setup_.ui, [this] { return names(); });
        if (setup_.chooseSavePath) v->chooseSavePath = setup_.chooseSavePath;
        v->reload();
        view_ = v;
        // The period is in seconds: 30 gives a timer of 30000 ms. With zero or less no keeper is
        // made and journalNow() does nothing. The timer belongs to the window and ends with it.
        if (setup_.journalPeriod > 0) {
            journal_ = std::make_unique<ProtocolJournalKeeper>(protocolJournalPath(*setup_.paths));
            auto* timer = new QTimer(v);
            timer->setObjectName(QStringLiteral("protocolJournalTimer"));
            connect(timer, &QTimer::timeout, this, &ProtocolSession::journalNow);
            timer->start(setup_.journalPeriod * 1000);
            // Saved or dropped: the journal goes at once, not at the next period.
            connect(v->document(), &QTextDocument::modificationChanged, this, [this](bool on) {
                if (!on) journalNow();
            });
        }
        if (setup_.placeView) setup_.placeView(*v);
    }
    return view_;
}

void ProtocolSession::journalNow() {
    if (!journal_ || !view_) return;
    journal_->update(view_->isModified(), view_->text(), setup_.clock->wallTime());
}

// True only when the text was put back into the window. An unreadable journal, or any answer but
// Yes, moves the text to the archive instead of dropping it, and the user is told where it went.
bool ProtocolSession::offerRecovery() {
    const std::filesystem::path file = protocolJournalPath(*setup_.paths);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    const std::filesystem::path archive = archiveDirectory(*setup_.paths);
    const auto bytes = readFileBytes(file);
    const std::optional<ProtocolJournal> j = bytes ? readProtocolJournal(*bytes) : std::nullopt;
    auto keepAside = [&](const std::string& saidFirst) {
        std::string why;
        const auto kept = keepProtocolJournalAside(file, archive, &why);
        setup_.ui->message(kept ? saidFirst + "\n" + kept->string()
                                : "Текст протокола не удалось сохранить в архиве:\n" + why +
                                      "\nОн оставлен в файле " + file.string(),
                           "Протокол", Buttons::Ok, kept ? Icon::Information : Icon::Exclamation);
    };
    if (!j) {
        keepAside("Журнал текста протокола не читается. Он сохранён в файле");
        return false;
    }
    Mtime when;
    when.setNow(j->savedAt);
    const Answer a =
        setup_.ui->message("Восстановить несохранённый текст протокола от " + when.textUtf8() + "?",
                           "Протокол", Buttons::YesNo, Icon::Question);
    if (a != Answer::Yes) {
        keepAside("Несохранённый текст протокола сохранён в файле");
        return false;
    }
    ADProtViev* v = open();
    if (!v) return false;
    // Replacing the text may clear the modified flag and so trigger a journal update; the
    // recovered text is already held in memory. Marking it modified and calling journalNow() then
    // journals it at once.
    v->setPlainText(QString::fromStdString(j->text));
    v->setModified(true);
    journalNow();
    if (setup_.showView) setup_.showView(*v);
    return true;
}

void ProtocolSession::showProtocol() {
    ADProtViev* v = open();
    if (v && setup_.showView) setup_.showView(*v);
}

// Opens a separate window that is not the working protocol: it gets no journal, and the caller
// takes ownership. On failure the unique_ptr deletes it.
ADProtViev* ProtocolSession::openFile(const std::filesystem::path& file) {
    auto view = std::make_unique<ADProtViev>(*setup_.ui, file);
    if (setup_.chooseSavePath) view->chooseSavePath = setup_.chooseSavePath;
    if (!view->reload()) {
        setup_.ui->message("Невозможно открыть файл " + file.string(), "QEL", Buttons::Ok,
                           Icon::Exclamation);
        return nullptr;
    }
    return view.release();
}

void ProtocolSession::addToProtocol(QWidget* spectrumView) {
    ADProtViev* v = open();
    if (!v) return;
    {
        ADProtPar dialog(*this, spectrumView, spectrumView ? spectrumView : v);
        runModal(dialog);
    }
    // The window is tested again because it may have been closed while the dialog ran. It is shown
    // after a cancelled dialog too.
    if (view_ && setup_.showView) setup_.showView(*view_);
}

ProtocolPrinter& ProtocolSession::printer() {
    if (!printer_) printer_ = std::make_unique<ProtocolPrinter>(*setup_.ui);
    return *printer_;
}

// A protocol window prints as text, any other window as a picture. With no active window the
// working protocol is printed if it is open; otherwise the result is false.
bool ProtocolSession::print(QWidget* active, QWidget* parent) {
    ProtocolPrinter& p = printer();
    const ProtocolNames n = names();
    p.pdfDirectory = n.archiveDir;
    p.imageDirectory = n.archiveDir;
    ADProtViev* text = qobject_cast<ADProtViev*>(active);
    if (!text && !active) text = view_;
    if (text) {
        std::string name =
            text->isWorkingProtocol() ? n.copyName : text->file().filename().string();
        // Drops the last extension only: "a.b.txt" becomes "a.b". A name without a dot stays
        // whole, since rfind then gives npos.
        name = name.substr(0, name.rfind('.'));
        return p.printText(text->plainText(), QString::fromStdString(name), parent ? parent : text);
    }
    if (!active) return false;
    std::string name = "ZEV";
    if (TFrame_view* v = frameViewOf(active))
        name = signalBaseName(v->document().title()).value_or(v->document().title());
    return p.printWindow(*active, QString::fromStdString(name), parent);
}

// The choices last for later prints, because the printer object is kept until the system's default
// printer changes.
bool ProtocolSession::printerSetup(QWidget* parent) {
    return printer().setup(parent);
}

}  // namespace zev
