#pragma once
// The document manager: the four standard buffers and every other spectrum window, the file
// commands (new, open, load into a window, save in a new file), copying a spectrum from one
// window into another, the signal-minus-background refresh, and the question on close.
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"

class QMdiArea;

namespace zev {

struct AppContext;
class AccumulationLink;
class FileChooser;

// The MDI child of a spectrum (or protocol) window: refuses to close while it is persistent,
// asks its document on close, and takes tool box drops.
class DocumentWindow : public QMdiSubWindow {
    Q_OBJECT
  public:
    explicit DocumentWindow(QWidget* parent = nullptr);
    // Standard windows and the protocol window live until the program ends.
    void setPersistent(bool on);
    bool isPersistent() const { return persistent_; }
    // Set while the application closes: persistent windows then close too.
    static void setApplicationClosing(bool on);
    static bool applicationClosing();

    std::function<bool()> canClose;                       // the save-on-close question
    std::function<void(int sourceBuffer)> bufferDropped;  // a tool box button dropped here

  protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    bool persistent_ = false;
};

class DocManager : public QObject {
    Q_OBJECT
  public:
    // Builds the view of a document (the spectrum view). standardIndex is 0..3 or kBufNone.
    using ViewFactory = std::function<QWidget*(TFrameDocument& document, int standardIndex)>;

    DocManager(AppContext& ctx, QMdiArea& mdi, FileChooser& files, ViewFactory viewFactory,
               QObject* parent = nullptr);
    ~DocManager() override;

    void setAccumulation(AccumulationLink* link) { accumulation_ = link; }

    // Start-up: the four standard documents, named and titled, each with its window and
    // appearance; the accumulation window maximized. The new-spectrum counter is reset.
    void createStandardDocuments();

    // Standard table lookups. Index kBufNone (4) is "none of them".
    TFrameDocument* standardDocument(int index) const;
    DocumentWindow* standardWindow(int index) const;
    int standardIndexOf(const TFrameDocument* doc) const;
    DocumentWindow* windowOf(const TFrameDocument* doc) const;
    QWidget* viewOf(const TFrameDocument* doc) const;
    // The spectrum document shown in `w` (a window, a view, or anything inside one).
    TFrameDocument* documentOf(const QWidget* w) const;
    // The document of the window that has the focus, else of the current MDI child; null when
    // that is not a spectrum window (the protocol).
    TFrameDocument* activeDocument() const;
    // The topmost (current) MDI child and its spectrum document, if it is one.
    QMdiSubWindow* topWindow() const;
    TFrameDocument* topDocument() const;
    std::vector<TFrameDocument*> documents() const;

    // A window that shows no spectrum (the protocol view). Persistent ones refuse to close.
    DocumentWindow* addOtherWindow(QWidget* view, const QString& title, bool persistent);

    // Commands.
    TFrameDocument* newSpectrum();                             // 24331
    void open();                                               // 24332
    TFrameDocument* openFile(const std::filesystem::path& p);  // one file of Open or a drop
    void openDropped(const std::vector<std::filesystem::path>& files);
    void loadIntoActive();  // 24336
    // The rest of 24336 for a file already chosen (a file dropped on a tool box button).
    void loadFile(const std::filesystem::path& file);
    void saveAs(TFrameDocument& doc);                     // 24334
    void copySpectrum(QWidget* source, QWidget* target);  // 445
    void activateStandard(int index);                     // 10022...10025
    void setArchiveDirectory(const std::filesystem::path& dir, bool writeKey = true);

    // Signal-minus-background after a change of `doc` (the signal or background first makes
    // the signal-minus-background buffer a copy of the signal).
    void refreshAfterChange(TFrameDocument& doc);

    // The save-on-close question for one document; false refuses closing.
    bool queryClose(TFrameDocument& doc);
    // Every document in turn; false as soon as one refuses.
    bool queryCloseAll();
    // Syncs the window caption with the document's title.
    void updateTitle(TFrameDocument& doc);

    // Where a protocol file (*.TXT) is opened; empty until the protocol view exists.
    std::function<void(const std::filesystem::path&)> openProtocol;
    // Told of every spectrum file opened, loaded or saved in a new file (the recent files).
    std::function<void(const std::filesystem::path&)> fileUsed;
    // Told after the active standard window changed (the stabilization check mark follows).
    std::function<void()> standardActivated;

    // Which spectrum of a file holding several to take: the index into `items`, or nothing
    // (cancelled). Default: a list dialog; tests answer it themselves.
    std::function<std::optional<int>(const QStringList& items, int current)> pickMeasurement;

    static QString spectrumFilter();  // the spectrum template's filter
    static QString openFilter();      // both templates
    // Every spectrum format the program reads, one filter each, then "Все спектры" and "Все
    // файлы"; the spectrum template's filter comes first.
    static QString readFilter();
    // The formats "Сохранить как..." writes, by the chosen filter.
    static QString saveAsFilter();

  private:
    struct Entry {
        std::unique_ptr<TFrameDocument> doc;
        QPointer<DocumentWindow> window;
        QPointer<QWidget> view;
        int standardIndex = kBufNone;
        int listener = 0;
        // A NEW%.2d path whose file has not been checked for an earlier session's file.
        bool newPathUnchecked = false;
        // The interchange file an imported document came from (it has no path of its own, so
        // that saving never writes a .QEL image over it).
        std::optional<std::filesystem::path> importedFrom;
    };

    // A file read for a window: the spectrum, and the background of a file that marks both.
    struct ReadFile {
        std::unique_ptr<TFrameDocument> doc;
        std::unique_ptr<TFrameDocument> background;
        bool imported = false;
    };
    // Any supported file: a .QEL through the document with its own messages, other formats
    // imported (a failure names the format and the reason); nothing when it cannot be read or
    // the choice among several spectra is cancelled. `bothMarked` takes a foreground and a
    // background marked so in one file as the pair.
    std::optional<ReadFile> readFile(const std::filesystem::path& p, bool bothMarked);

    Entry* entryOf(const TFrameDocument* doc) const;
    Entry& addDocument(std::unique_ptr<TFrameDocument> doc, int standardIndex);
    void removeEntry(TFrameDocument* doc);
    bool askStopAccumulation(const char* question);
    std::filesystem::path redirectedSavePath(const TFrameDocument& doc) const;
    QString archDir() const;

    AppContext& ctx_;
    QMdiArea& mdi_;
    FileChooser& files_;
    ViewFactory viewFactory_;
    AccumulationLink* accumulation_ = nullptr;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<QPointer<DocumentWindow>> others_;
};

// The part of a title up to the first blank after its first ".", or std::nullopt when the
// title holds no "." (a copy then takes the buffer's own title).
std::optional<std::string> titleStem(const std::string& title);

}  // namespace zev
