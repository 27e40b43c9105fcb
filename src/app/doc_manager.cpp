/*
 * Keeps the table that ties each spectrum document to its MDI window and view, and carries out
 * opening, loading, copying, saving and closing on it. Files pass through readFile, which yields a
 * finished document or nothing, so a failed read changes no window. Each window owns its view, and
 * the view's destruction removes the entry and with it the document. Four standard documents are
 * made once at start and found by index; the rest carry kBufNone. Changes to the analysis buffers
 * go through putIntoBuffer, other documents are copied directly and then refreshed. Replacing the
 * accumulation spectrum first needs the user's consent to stop a running accumulation.
 */
#include "app/doc_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>
#include <algorithm>

#include "app/accumulation_link.h"
#include "app/app_context.h"
#include "app/buffer_drag.h"
#include "app/command_table.h"
#include "app/file_chooser.h"
#include "app/startup_prefetch.h"
#include "interchange/russian_text.h"
#include "interchange/spectrum_io.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/command_target.h"
#include "spectrum/qel_file.h"

namespace zev {

namespace {

// Shared by every DocumentWindow. While it is true, closeEvent skips both the persistent check and
// canClose.
bool gApplicationClosing = false;

// Draws a subwindow's title bar without its close button: the standard windows cannot be
// closed, so they should not offer to.
class NoCloseButtonStyle : public QProxyStyle {
  public:
    NoCloseButtonStyle() : QProxyStyle(nullptr) {}
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        if (cc == CC_TitleBar) {
            // The cast gives null for an option of another type; the title bar is then drawn
            // unchanged.
            if (const auto* tb = qstyleoption_cast<const QStyleOptionTitleBar*>(opt)) {
                // The caller's option is const, so the close button's bit is cleared in a copy.
                QStyleOptionTitleBar copy(*tb);
                copy.subControls &= ~SC_TitleBarCloseButton;
                QProxyStyle::drawComplexControl(cc, &copy, p, w);
                return;
            }
        }
        QProxyStyle::drawComplexControl(cc, opt, p, w);
    }
    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex* opt,
                                     const QPoint& pt, const QWidget* w) const override {
        const SubControl sc = QProxyStyle::hitTestComplexControl(cc, opt, pt, w);
        // Leaving the button undrawn does not remove its hit area. A press there is reported as
        // the title text, so it acts on the title bar and does not close the window.
        return sc == SC_TitleBarCloseButton ? SC_TitleBarLabel : sc;
    }
};

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::filesystem::path toPath(const QString& q) {
    return std::filesystem::path(q.toStdString());
}
QString fromPath(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

const char* kAccumulationCaption = "Идет процесс накопления данных";
const char* kSaveCaption = "Сохранить спектр";

}  // namespace

// ---- DocumentWindow ---------------------------------------------------------------------

DocumentWindow::DocumentWindow(QWidget* parent) : QMdiSubWindow(parent) {
    // Closing deletes the window and the view inside it; the view's destroyed signal then reaches
    // DocManager::removeEntry. Without this attribute a closed window would only be hidden and its
    // document would stay in the table.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(programIcon());
    setAcceptDrops(true);
}

// Works one way: false only clears the flag and does not bring back the style or the menu entries
// removed by an earlier true.
void DocumentWindow::setPersistent(bool on) {
    persistent_ = on;
    // The window refuses to close (closeEvent); its title bar and system menu offer no Close.
    if (!on) return;
    // One style serves all persistent windows and is kept for the whole run, because
    // QWidget::setStyle does not take ownership.
    static NoCloseButtonStyle* style = new NoCloseButtonStyle;
    setStyle(style);
    if (QMenu* menu = systemMenu()) {
        // actions() returns a list by value, so removing from the menu does not disturb the loop.
        for (QAction* a : menu->actions()) {
            // The ampersand marks the mnemonic: "&Close" becomes "Close" before the comparison.
            // The shortcut test also finds the entry when its text is different.
            const QString t = QString(a->text()).remove(QLatin1Char('&'));
            if (a->shortcut() == QKeySequence(QKeySequence::Close) ||
                t.compare(QLatin1String("Close"), Qt::CaseInsensitive) == 0)
                menu->removeAction(a);
        }
    }
}

void DocumentWindow::setApplicationClosing(bool on) {
    gApplicationClosing = on;
}
bool DocumentWindow::applicationClosing() {
    return gApplicationClosing;
}

// A persistent window refuses outright; any other asks canClose, if set. When the program is
// closing neither test runs, so questions about unsaved work have to be asked before the flag is
// raised.
void DocumentWindow::closeEvent(QCloseEvent* e) {
    if (persistent_ && !gApplicationClosing) {
        e->ignore();
        return;
    }
    if (!gApplicationClosing && canClose && !canClose()) {
        e->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(e);
}

void DocumentWindow::dragEnterEvent(QDragEnterEvent* e) {
    // Only windows that were given a bufferDropped handler take a buffer. addDocument sets one;
    // addOtherWindow does not, so there the drag goes to the base class.
    if (bufferFromMime(e->mimeData()) && bufferDropped)
        e->acceptProposedAction();
    else
        QMdiSubWindow::dragEnterEvent(e);
}

void DocumentWindow::dragMoveEvent(QDragMoveEvent* e) {
    // Must apply the same test as dragEnterEvent, or the offer accepted on entry would be judged
    // differently while moving.
    if (bufferFromMime(e->mimeData()) && bufferDropped)
        e->acceptProposedAction();
    else
        QMdiSubWindow::dragMoveEvent(e);
}

void DocumentWindow::dropEvent(QDropEvent* e) {
    if (auto src = bufferFromMime(e->mimeData()); src && bufferDropped) {
        e->acceptProposedAction();
        // The copy asks questions; let the drag finish before the first box opens.
        const int source = *src;
        // By the time the timer fires the window may be closed or its handler cleared, so both are
        // tested again inside the lambda.
        QPointer<DocumentWindow> self(this);
        QTimer::singleShot(0, this, [self, source] {
            if (self && self->bufferDropped) self->bufferDropped(source);
        });
        return;
    }
    QMdiSubWindow::dropEvent(e);
}

// ---- DocManager ---------------------------------------------------------------------------

std::optional<std::string> titleStem(const std::string& title) {
    // Cuts a title down to its file name. For "A.QEL - X" the dot is at 1 and the next blank at 5,
    // giving "A.QEL". Blanks before the dot are kept, and with no blank after it the whole title
    // is returned. A title without a dot, such as that of a new spectrum, names no file and gives
    // nullopt.
    const auto dot = title.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const auto blank = title.find(' ', dot);
    return title.substr(0, blank);
}

DocManager::DocManager(AppContext& ctx, QMdiArea& mdi, FileChooser& files, ViewFactory viewFactory,
                       QObject* parent)
    : QObject(parent), ctx_(ctx), mdi_(mdi), files_(files), viewFactory_(std::move(viewFactory)) {
    // The default chooser is a modal list and nullopt means cancelled. It is a replaceable member,
    // and readFile checks the returned index itself.
    pickMeasurement = [this](const QStringList& items, int current) -> std::optional<int> {
        bool ok = false;
        const QString item = QInputDialog::getItem(
            mdi_.window(), QStringLiteral("Выбор спектра"),
            QStringLiteral("Файл содержит несколько спектров:"), items, current, false, &ok);
        if (!ok) return std::nullopt;
        return static_cast<int>(items.indexOf(item));
    };
}

DocManager::~DocManager() {
    // Views hold references to their documents: take the windows down first, without letting
    // their destruction edit the table under the loop.
    auto entries = std::move(entries_);
    // A moved-from vector is only guaranteed to be valid, so it is emptied explicitly; lookups
    // made during the teardown then find nothing.
    entries_.clear();
    for (auto& e : entries) {
        if (e->listener) e->doc->removeListener(e->listener);
        e->listener = 0;
        if (e->window) {
            // Cuts the destroyed connection, so removeEntry does not run and documentClosing is
            // not emitted for these documents.
            if (e->view) disconnect(e->view, nullptr, this, nullptr);
            e->window->canClose = nullptr;
            // Deletes the view along with the window. The document is still held by the local
            // vector, so the view may use it to the last.
            delete e->window.data();
        }
    }
    // Windows the user has already closed are null here.
    for (auto& w : others_)
        if (w) delete w.data();
}

QString DocManager::spectrumFilter() {
    return QStringLiteral("Файлы сректра(*.QEL)|*.QEL|");
}

QString DocManager::openFilter() {
    // Puts the protocol entry second by cutting the spectrum entry off the front of readFilter.
    // This holds only as long as readFilter begins with exactly spectrumFilter().
    return QStringLiteral("Файлы сректра(*.QEL)|*.QEL|Файлы протокола (*.TXT)|*.TXT|") +
           readFilter().mid(spectrumFilter().size());
}

namespace {

const char* const kInterchangeFilters =
    "CSV (*.csv)|*.csv|IAEA SPE (*.spe)|*.spe|N42 (*.n42, *.xml)|*.n42;*.xml|CHN (*.chn)|*.chn|";

}  // namespace

QString DocManager::readFilter() {
    // Entries are caption and pattern pairs, each ended by a bar, with several patterns joined by
    // semicolons. A format added to the interchange list must also be added to the combined entry
    // below.
    return spectrumFilter() + QString::fromUtf8(kInterchangeFilters) +
           QStringLiteral("Все спектры|*.QEL;*.csv;*.spe;*.n42;*.xml;*.chn|Все файлы|*|");
}

QString DocManager::saveAsFilter() {
    return QStringLiteral("Файлы спектра (*.QEL) |*.QEL|") +
           QStringLiteral(
               "CSV (*.csv)|*.csv|IAEA SPE (*.spe)|*.spe|N42 (*.n42)|*.n42|CHN "
               "(*.chn)|*.chn|");
}

// Reads a file into a document that is not yet in the table. nullopt means that reading failed or
// the user picked no measurement, and callers then leave everything as it was. With bothMarked a
// file marked as foreground and background returns both without asking; otherwise the user chooses
// one measurement.
std::optional<DocManager::ReadFile> DocManager::readFile(const std::filesystem::path& p,
                                                         bool bothMarked) {
    ReadFile out;
    out.doc = std::make_unique<TFrameDocument>(ctx_.spectrumEnv);
    const auto bytes = readFileBytes(p, kMaxImportFileBytes);
    // When no bytes come back the format stays Unknown, which leads to the document's own reader
    // and its message.
    const SpectrumFormat format = bytes ? detectSpectrumFormat(*bytes, p) : SpectrumFormat::Unknown;
    if (format == SpectrumFormat::Qel || format == SpectrumFormat::Unknown) {
        // The program's own file, or one it cannot tell: its reader says what is wrong.
        if (!out.doc->open(p)) return std::nullopt;
        return out;
    }
    // A record of the program's environment to import into; it is not a new spectrum, so the
    // counter of new spectra stays where it was.
    const int counter = ctx_.spectrumEnv.newSpectrumCounter;
    out.doc->open();
    ctx_.spectrumEnv.newSpectrumCounter = counter;
    ImportResult read = importSpectra(*bytes, p, *out.doc->getRecord());
    if (!read) {
        ctx_.ui.message(
            cformat("Невозможно загрузить файл %s\nФормат %s: %s", p.string().c_str(),
                    spectrumFormatName(format), russianImportText(read.message()).c_str()),
            "QEL", Buttons::Ok, Icon::Exclamation);
        return std::nullopt;
    }
    SpectrumImport& imp = *read;
    // The preferred measurement. It is taken as it is from a file with a single spectrum and
    // otherwise serves as the preselected row of the list.
    std::size_t k = *chooseMeasurement(imp.spectra, "");
    if (imp.spectra.size() > 1) {
        const auto background = chooseMeasurement(imp.spectra, "Background");
        // A pair needs a background distinct from the chosen measurement, and that measurement
        // must itself be classed as foreground. If either fails, the user is asked.
        const bool pair = bothMarked && background && *background != k &&
                          imp.spectra[k].classCode == "Foreground";
        if (pair) {
            out.background = std::make_unique<TFrameDocument>(ctx_.spectrumEnv);
            out.background->open();
            ctx_.spectrumEnv.newSpectrumCounter = counter;
            *out.background->getRecord() = std::move(imp.spectra[*background].record);
            out.background->setTitle(p.filename().string());
            out.background->setDirty(false);
        } else {
            QStringList items;
            for (std::size_t i = 0; i < imp.spectra.size(); ++i)
                items << QString::fromStdString(
                    russianImportText(measurementLabel(imp.spectra, i)));
            // Having no chooser counts as a cancel, and an index outside the list is treated the
            // same way: the whole file is given up.
            const auto chosen =
                pickMeasurement ? pickMeasurement(items, static_cast<int>(k)) : std::nullopt;
            if (!chosen || *chosen < 0 || *chosen >= items.size()) return std::nullopt;
            k = static_cast<std::size_t>(*chosen);
        }
    }
    *out.doc->getRecord() = std::move(imp.spectra[k].record);
    out.doc->setTitle(p.filename().string());
    // The data match the file just read, so closing the window must not ask to save them.
    out.doc->setDirty(false);
    // Tells openFile to remember the source path in importedFrom, since the document's own path is
    // not set to the imported file here.
    out.imported = true;
    // Warnings do not stop the load. They are collected into a single message, the scale warning
    // last.
    std::vector<std::string> notes = read.notes().warnings;
    if (!read.notes().scaleWarning.empty()) notes.push_back(read.notes().scaleWarning);
    if (!notes.empty()) {
        std::string text = cformat("Файл %s, формат %s:", p.filename().string().c_str(),
                                   spectrumFormatName(format));
        for (const std::string& n : notes)
            text += "\n" + russianImportText(n);
        ctx_.ui.message(text, "Предупреждение", Buttons::Ok, Icon::Information);
    }
    return out;
}

QString DocManager::archDir() const {
    return fromPath(ctx_.settings.archDir);
}

// Compares addresses only. A null or unknown document gives null, which the lookups below turn
// into a null window or view, or kBufNone.
DocManager::Entry* DocManager::entryOf(const TFrameDocument* doc) const {
    for (const auto& e : entries_)
        if (e->doc.get() == doc) return e.get();
    return nullptr;
}

// Builds window, view and table entry around a document and takes ownership of it. The window is
// not shown, so callers can finish setting up the entry first.
DocManager::Entry& DocManager::addDocument(std::unique_ptr<TFrameDocument> doc, int standardIndex) {
    auto entry = std::make_unique<Entry>();
    entry->doc = std::move(doc);
    entry->standardIndex = standardIndex;
    TFrameDocument* d = entry->doc.get();

    auto* window = new DocumentWindow;
    QWidget* view = viewFactory_ ? viewFactory_(*d, standardIndex) : nullptr;
    // A plain widget stands in when the factory gives nothing, because removal of the entry
    // depends on a view being destroyed.
    if (!view) view = new QWidget;
    window->setWidget(view);
    window->setWindowTitle(q(d->title()));
    if (standardIndex != kBufNone) window->setPersistent(true);
    // Capturing the raw document pointer works because the entry lives until the window's view is
    // destroyed.
    window->canClose = [this, d] { return queryClose(*d); };
    // The drop carries only the number of a standard buffer. It is turned into a window here, and
    // the copy is requested through the notifier with both windows as widgets.
    window->bufferDropped = [this, window](int source) {
        if (DocumentWindow* from = standardWindow(source))
            emit ctx_.notifier.copySpectrum(from, window);
    };
    // The document goes when its view has gone: a window announces its destruction before its
    // children (the view, which still speaks to the document) are destroyed.
    connect(view, &QObject::destroyed, this, [this, d] { removeEntry(d); });
    // The returned id is kept so that the listener can be removed before the document goes.
    entry->listener = d->addListener([this, d](int what) {
        if (what == TFrameDocument::kNotifyTitle) updateTitle(*d);
    });
    entry->window = window;
    entry->view = view;
    mdi_.addSubWindow(window);
    // The reference stays valid after the move and when the vector grows, because the table stores
    // pointers and the Entry itself does not move.
    Entry& ref = *entry;
    entries_.push_back(std::move(entry));
    return ref;
}

void DocManager::removeEntry(TFrameDocument* doc) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [doc](const auto& e) { return e->doc.get() == doc; });
    if (it == entries_.end()) return;
    // Sent while the document still exists, so receivers can let go of it. They must not add or
    // remove documents in response: the iterator found above is used again below.
    emit ctx_.notifier.documentClosing(doc);
    if ((*it)->listener) (*it)->doc->removeListener((*it)->listener);
    // Destroys the document; no pointer to it may be used after this.
    entries_.erase(it);
}

void DocManager::createStandardDocuments() {
    // The loop index is both the row of the standard buffer table and the standardIndex under
    // which the document is later found.
    for (int i = 0; i < 4; ++i) {
        const StandardBuffer& b = standardBuffer(i);
        auto doc = std::make_unique<TFrameDocument>(ctx_.spectrumEnv);
        doc->open();
        // The table's bare file names are taken in the workspace, never the current folder.
        doc->setPath(ctx_.paths.workspace / std::string(b.fileName));
        doc->setTitle(std::string(b.title));
        doc->setDirty(false);
        Entry& e = addDocument(std::move(doc), i);
        e.window->show();
    }
    // The four open() calls above advanced the counter; resetting it makes the user's first new
    // spectrum start the numbering.
    ctx_.spectrumEnv.newSpectrumCounter = 0;
    if (DocumentWindow* w = standardWindow(kBufNakop)) w->showMaximized();
}

// Ordinary documents all carry kBufNone, so without the second test a search for kBufNone would
// return whichever of them comes first.
TFrameDocument* DocManager::standardDocument(int index) const {
    for (const auto& e : entries_)
        if (e->standardIndex == index && index != kBufNone) return e->doc.get();
    return nullptr;
}

DocumentWindow* DocManager::standardWindow(int index) const {
    for (const auto& e : entries_)
        if (e->standardIndex == index && index != kBufNone) return e->window;
    return nullptr;
}

// An unknown document gives the same answer as an ordinary one, so kBufNone does not prove that
// the document is in the table.
int DocManager::standardIndexOf(const TFrameDocument* doc) const {
    const Entry* e = entryOf(doc);
    return e ? e->standardIndex : kBufNone;
}

DocumentWindow* DocManager::windowOf(const TFrameDocument* doc) const {
    const Entry* e = entryOf(doc);
    return e ? e->window.data() : nullptr;
}

QWidget* DocManager::viewOf(const TFrameDocument* doc) const {
    const Entry* e = entryOf(doc);
    return e ? e->view.data() : nullptr;
}

TFrameDocument* DocManager::documentOf(const QWidget* w) const {
    // Climbs from the widget through its parents, so a control deep inside a view leads to its
    // document as well. Widgets outside the document windows give null.
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        for (const auto& e : entries_)
            if (e->window == p || e->view == p) return e->doc.get();
    }
    return nullptr;
}

QMdiSubWindow* DocManager::topWindow() const {
    return mdi_.currentSubWindow();
}

TFrameDocument* DocManager::topDocument() const {
    return documentOf(topWindow());
}

TFrameDocument* DocManager::activeDocument() const {
    // The window with the focus names the document; when the focus is outside every document
    // window (the accumulation panel, the tool box), the current MDI child does.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* p = focus; p; p = p->parentWidget()) {
        // The first subwindow above the focus decides. If it is a window without a spectrum, such
        // as a protocol, the result is null and the current MDI window is not tried.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return documentOf(sub);
    }
    return documentOf(topWindow());
}

std::vector<TFrameDocument*> DocManager::documents() const {
    std::vector<TFrameDocument*> out;
    for (const auto& e : entries_)
        out.push_back(e->doc.get());
    return out;
}

// For windows that show no spectrum. They are kept out of entries_, so documentOf gives null for
// them and queryCloseAll does not ask about them. The caller shows the window.
DocumentWindow* DocManager::addOtherWindow(QWidget* view, const QString& title, bool persistent) {
    auto* window = new DocumentWindow;
    window->setWidget(view);
    window->setWindowTitle(title);
    window->setPersistent(persistent);
    mdi_.addSubWindow(window);
    others_.emplace_back(window);
    return window;
}

void DocManager::updateTitle(TFrameDocument& doc) {
    if (DocumentWindow* w = windowOf(&doc)) w->setWindowTitle(q(doc.title()));
}

// True means that the caller may go on: either nothing was running or the user agreed and the
// accumulation has been stopped. On false the caller must leave the accumulation window untouched.
bool DocManager::askStopAccumulation(const char* question) {
    if (!accumulation_ || !accumulation_->isRunning()) return true;
    if (ctx_.ui.message(question, kAccumulationCaption, Buttons::YesNo, Icon::Question) !=
        Answer::Yes)
        return false;
    accumulation_->stop();
    return true;
}

// The directory and its text form are updated together. writeKey decides only whether the ini file
// is written too; a failed write is reported, but the new directory stays in use.
void DocManager::setArchiveDirectory(const std::filesystem::path& dir, bool writeKey) {
    ctx_.settings.archDir = dir;
    ctx_.settings.archDirText = dir.string();
    if (writeKey && !ctx_.settings.writeArchDir(ctx_.paths.iniPath))
        reportSettingsWriteFailure(ctx_.ui, ctx_.paths.iniPath);
}

TFrameDocument* DocManager::newSpectrum() {
    auto doc = std::make_unique<TFrameDocument>(ctx_.spectrumEnv);
    doc->open();
    // Read after open(), which advances it. With 3 the path ends in NEW03.QEL and the title is
    // "Новый спектр 3" padded with blanks.
    const int c = ctx_.spectrumEnv.newSpectrumCounter;
    doc->setPath(ctx_.settings.archDir / cformat("NEW%.2d.QEL", c));
    doc->setTitle(cformat("Новый спектр %-3d ", c));
    Entry& e = addDocument(std::move(doc), kBufNone);
    // Makes queryClose ask before the first save overwrites an existing file of that name.
    e.newPathUnchecked = true;
    e.window->show();
    return e.doc.get();
}

TFrameDocument* DocManager::openFile(const std::filesystem::path& p) {
    for (const auto& e : entries_) {
        // An imported document is recognised by its source file, the others by their own path.
        // Paths are compared as written, without resolving links or relative parts. Standard
        // windows are passed over, so a file loaded into one of them can still be opened in its
        // own window.
        const bool same = (e->doc->path() && *e->doc->path() == p) || e->importedFrom == p;
        if (e->standardIndex == kBufNone && same) {
            ctx_.ui.message(stringResource(32512), "ZEV", Buttons::Ok, Icon::Exclamation);
            mdi_.setActiveSubWindow(e->window);
            return e->doc.get();
        }
    }
    // A file that cannot be read has said so; an empty window named after it would only pose as
    // its contents.
    std::optional<ReadFile> read = readFile(p, ctx_.analysis != nullptr);
    if (!read) return nullptr;
    if (read->background) {
        // A foreground and its background in one file go where the analysis expects them.
        const std::string title = p.filename().string();
        // No new window is made for a pair: the two spectra go into the standard buffers, and the
        // signal's document is returned.
        putIntoBuffer(*ctx_.analysis, kBufFon, *read->background, title);
        putIntoBuffer(*ctx_.analysis, kBufSignal, *read->doc, title);
        if (DocumentWindow* w = standardWindow(kBufSignal)) mdi_.setActiveSubWindow(w);
        setArchiveDirectory(p.parent_path());
        if (fileUsed) fileUsed(p);
        return standardDocument(kBufSignal);
    }
    std::unique_ptr<TFrameDocument> doc = std::move(read->doc);
    if (doc->title().empty()) doc->setTitle(p.filename().string());
    // Giving the document a title must not leave it marked as changed.
    doc->setDirty(false);
    Entry& e = addDocument(std::move(doc), kBufNone);
    if (read->imported) e.importedFrom = p;
    e.window->show();
    if (fileUsed) fileUsed(p);
    return e.doc.get();
}

void DocManager::open() {
    const QStringList chosen = files_.openFiles(QStringLiteral("Открыть"), openFilter(), archDir());
    // Every file of one choice reads with the messages of its own.
    for (const QString& f : chosen) {
        // Called inside the loop, so each chosen file starts a command of its own.
        ctx_.ui.beginCommand();
        const std::filesystem::path p = toPath(f);
        if (QFileInfo(f).suffix().compare(QLatin1String("TXT"), Qt::CaseInsensitive) == 0) {
            if (openProtocol) openProtocol(p);
        } else {
            openFile(p);
        }
    }
}

void DocManager::openDropped(const std::vector<std::filesystem::path>& files) {
    for (const auto& p : files) {
        const QString name = fromPath(p.filename());
        if (name.endsWith(QLatin1String(".TXT"), Qt::CaseInsensitive)) {
            if (openProtocol) openProtocol(p);
        } else if (spectrumFormatOf(p) != SpectrumFormat::Unknown) {
            openFile(p);
        }
    }
}

void DocManager::loadIntoActive() {
    WaitCursor wait(ctx_.ui);
    const auto chosen = files_.openFile(QStringLiteral("Открыть"), readFilter(), archDir());
    if (!chosen) return;
    loadFile(toPath(*chosen));
}

// Replaces the contents of the current window. The file is read completely into a temporary
// document first, and the target is touched only after the checks have passed.
void DocManager::loadFile(const std::filesystem::path& file) {
    // A file that cannot be read has shown its message; the window keeps what it had.
    std::optional<ReadFile> read = readFile(file, false);
    if (!read) return;
    TFrameDocument& temp = *read->doc;
    if (temp.title().empty()) temp.setTitle(file.filename().string());
    if (fileUsed) fileUsed(file);

    // Happens before the target is known, so the folder is remembered even if the user then
    // declines to stop the accumulation.
    setArchiveDirectory(file.parent_path());

    TFrameDocument* d = topDocument();
    if (!d) return;  // the protocol window, or nothing open
    const int k = standardIndexOf(d);
    if (k == kBufNakop &&
        !askStopAccumulation(
            "Процесс накопления будет прерван!\nЗагрузить архивный файл в окно Накопление?"))
        return;

    // A file marked "bad" (the trace of a failed load in an earlier session) is taken as it is,
    // but it does not name the windows.
    const Frame_qel* loaded = temp.record();
    const bool marked = loaded && loaded->descriptionContains("bad");
    TFrameDocument* signalFon = standardDocument(kBufSignalFon);
    // Both titles are saved before the load, because loading into a buffer can rename the target
    // and the signal-minus-background window.
    const std::string keptTitle = d->title();
    const std::string keptSignalFonTitle = signalFon ? signalFon->title() : std::string();
    // Analysis buffers are filled through the analysis. The accumulation window and ordinary
    // documents are copied directly, then refreshed, and the accumulation gets its title here.
    if (ctx_.analysis && analysisBuffer(*ctx_.analysis, k)) {
        putIntoBuffer(*ctx_.analysis, k, temp, temp.title());
    } else {
        d->copyFrom(temp);
        refreshAfterChange(*d);
        if (k == kBufNakop)
            d->setTitle(temp.title() + " - " + std::string(standardBuffer(k).title));
    }
    if (marked) {
        d->setTitle(keptTitle);
        if (signalFon) signalFon->setTitle(keptSignalFonTitle);
        return;
    }
    // Reached only for files not marked "bad"; those return above with the old titles restored.
    emit ctx_.notifier.peakListChanged(viewOf(d), d);
}

void DocManager::refreshAfterChange(TFrameDocument& doc) {
    if (ctx_.analysis) refreshSignalFon(*ctx_.analysis, doc);
}

// Both arguments may be any widget inside a document window. Nothing happens when either shows no
// document or both lead to the same one.
void DocManager::copySpectrum(QWidget* source, QWidget* target) {
    TFrameDocument* s = documentOf(source);
    TFrameDocument* t = documentOf(target);
    if (!s || !t || s == t) return;
    WaitCursor wait(ctx_.ui);
    const int k = standardIndexOf(t);
    if (k == kBufNakop &&
        !askStopAccumulation(
            "Процесс накопления будет прерван!\n   Копировать спектр в окно Накопление?"))
        return;
    const std::string question = cformat(" %s в %s ", s->title().c_str(), t->title().c_str());
    if (ctx_.ui.message(question, "Копирование спектра:", Buttons::OkCancel) != Answer::Ok) return;
    // Only the file name is carried over: from "A.QEL - X" the target gets "A.QEL" and adds its
    // own suffix. A source without a file name gives nullopt, and the accumulation window then
    // shows its plain standard title.
    const std::optional<std::string> stem = titleStem(s->title());
    if (ctx_.analysis && analysisBuffer(*ctx_.analysis, k)) {
        putIntoBuffer(*ctx_.analysis, k, *s, stem);
    } else {
        t->copyFrom(*s);
        refreshAfterChange(*t);
        if (k == kBufNakop)
            t->setTitle(stem ? *stem + " - " + std::string(standardBuffer(k).title)
                             : std::string(standardBuffer(k).title));
    }
    // Done after the copy, so the accumulation link receives the record that now holds the copied
    // spectrum.
    if (k == kBufNakop && accumulation_)
        if (Frame_qel* r = t->getRecord()) accumulation_->takeOverRecord(*r);
}

void DocManager::saveAs(TFrameDocument& doc) {
    Frame_qel* record = doc.getRecord();
    if (!record) return;
    // The document is first kept in its own file, so it is no longer changed and closing does
    // not ask about it again.
    doc.commit(true);
    const QString caption =
        QString::fromStdString(cformat("Сохранить спектр [%s] в новом файле", doc.title().c_str()));
    const auto chosen =
        files_.saveFile(caption, saveAsFilter(), archDir(), QStringLiteral("*.QEL"));
    if (!chosen) return;
    const std::filesystem::path p = toPath(*chosen);
    const int k = standardIndexOf(&doc);
    // Asked after the file name is chosen, so cancelling the file dialog leaves a running
    // accumulation alone.
    if (k == kBufNakop &&
        !askStopAccumulation(
            "Процесс накопления будет прерван!\nСохранить архивный файл из окна Накопление?"))
        return;
    std::error_code ec;
    // The error_code form does not throw; a check that fails counts as "no such file" and the
    // write then reports any trouble.
    if (std::filesystem::exists(p, ec)) {
        if (ctx_.ui.message(cformat("Файл %s уже существует, переписать ?", p.string().c_str()),
                            kSaveCaption, Buttons::OkCancel, Icon::Question) != Answer::Ok)
            return;
    }
    const auto dir = p.parent_path();
    // Tested before writing, so a missing folder gets the message about creating the file and not
    // the one about writing it.
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        ctx_.ui.message(cformat("Ошибка создания файла %s ", p.string().c_str()), kSaveCaption,
                        Buttons::Ok, Icon::Exclamation);
        return;
    }
    // The format is the one of the name the dialog gave (its filter adds the extension).
    const SpectrumFormat format = spectrumFormatOf(p);
    const bool own = format == SpectrumFormat::Qel || format == SpectrumFormat::Unknown;
    // A name with an unrecognised extension is written in the program's own format; the other
    // formats are built in memory and written atomically. Both branches yield true on success.
    if (own ? !saveQelFile(*record, p)
            : !writeFileAtomic(p, spectrumFileBytes(*record, format), nullptr)) {
        ctx_.ui.message(cformat("Ошибка записи файла %s ", p.string().c_str()), "", Buttons::Ok,
                        Icon::Exclamation);
        return;
    }
    if (!own) {
        // The file is already written at this point. The message only lists what the chosen format
        // could not hold, and the rest of the method continues.
        const std::vector<std::string> losses = writeLosses(*record, format);
        if (!losses.empty()) {
            std::string text = cformat("Файл %s записан; формат %s:", p.filename().string().c_str(),
                                       spectrumFormatName(format));
            for (const std::string& l : losses)
                text += "\n" + russianImportText(l);
            ctx_.ui.message(text, "Предупреждение", Buttons::Ok, Icon::Information);
        }
    }
    if (fileUsed) fileUsed(p);
    doc.setTitle(p.filename().string() + " - " + std::string(standardBuffer(k).title));
    // The signal minus background is named after the signal it comes from, as after a load.
    if (k == kBufSignal)
        if (TFrameDocument* sf = standardDocument(kBufSignalFon))
            sf->setTitle(p.filename().string() + " - " +
                         std::string(standardBuffer(kBufSignalFon).title));
    setArchiveDirectory(dir);
}

// The file a save on closing goes to. An empty path means that the document has none and the user
// must be asked. The background buffer is redirected from its workspace file to defaultBackground;
// the test builds the path just as createStandardDocuments does, so the two compare equal.
std::filesystem::path DocManager::redirectedSavePath(const TFrameDocument& doc) const {
    const auto& p = doc.path();
    if (!p) return {};
    if (*p == ctx_.paths.workspace / std::string(standardBuffer(kBufFon).fileName))
        return ctx_.paths.defaultBackground;
    return *p;
}

// True lets the window close. The loop runs until the document is no longer dirty, so an abandoned
// file dialog leads back to the question, while Cancel, a declined overwrite or a failed write
// keeps the window open.
bool DocManager::queryClose(TFrameDocument& doc) {
    Entry* e = entryOf(&doc);
    while (doc.isDirty()) {
        const std::string caption =
            doc.title().empty() ? std::string(stringResource(32503)) : doc.title();
        // Closing the program asks about one document after another: each question names its
        // document and the file "Да" writes, so nothing is saved where the user did not look.
        const std::filesystem::path where = redirectedSavePath(doc);
        const std::string question =
            std::string(stringResource(32508)) + "\n\n" + caption + "\n" +
            (where.empty() ? std::string("Имя файла будет запрошено.") : "Файл: " + where.string());
        const Answer a = ctx_.ui.message(question, caption, Buttons::YesNoCancel, Icon::Question);
        if (a == Answer::Cancel) return false;
        if (a == Answer::No) {
            // The window goes away: the changes are dropped without reading the file again.
            doc.revert(true);
            // Clears the mark as well, so a second query about this document does not ask again.
            doc.setDirty(false);
            return true;
        }
        std::filesystem::path target = redirectedSavePath(doc);
        if (target.empty()) {
            const auto chosen = files_.saveFile(QStringLiteral("Сохранить"), spectrumFilter(),
                                                archDir(), QStringLiteral("QEL"));
            if (!chosen) continue;  // no answer: ask again
            target = toPath(*chosen);
        }
        std::error_code ec;
        // Only a new spectrum not yet saved under its generated name gets this check. For other
        // documents overwriting their own file is what was asked for.
        if (e && e->newPathUnchecked && std::filesystem::exists(target, ec)) {
            // The counter starts again every session: NEW01.QEL may be an earlier session's.
            if (ctx_.ui.message(
                    cformat("Файл %s уже существует, переписать ?", target.string().c_str()),
                    kSaveCaption, Buttons::OkCancel, Icon::Question) != Answer::Ok)
                return false;
        }
        Frame_qel* record = doc.getRecord();
        // A document without a record is reported in the same way as a failed write.
        if (!record || !saveQelFile(*record, target)) {
            ctx_.ui.message(cformat("Ошибка записи файла %s ", target.string().c_str()), "",
                            Buttons::Ok, Icon::Exclamation);
            return false;
        }
        // From now on the file is this document's own, so later saves need no overwrite question.
        // Clearing the dirty mark below ends the loop.
        if (e) e->newPathUnchecked = false;
        doc.setDirty(false);
    }
    return true;
}

// Stops at the first refusal. Answers already given stand: those documents have been saved or
// their changes dropped. Protocol windows are not in this table and have to be asked separately.
bool DocManager::queryCloseAll() {
    for (const auto& e : entries_)
        if (!queryClose(*e->doc)) return false;
    return true;
}

void DocManager::activateStandard(int index) {
    if (DocumentWindow* w = standardWindow(index)) {
        if (w->isMinimized()) w->showNormal();
        mdi_.setActiveSubWindow(w);
        // activeDocument goes by the keyboard focus, so the view is focused as well as its window
        // activated.
        if (w->widget()) w->widget()->setFocus();
    }
    // Called even when no window has this index.
    if (standardActivated) standardActivated();
}

}  // namespace zev
