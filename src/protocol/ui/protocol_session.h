#pragma once
// The protocol of a session: the working file started at the first opening, the one protocol
// window, the options of "Добавить в протокол" (kept until the program ends), printing.
//   10030 show the protocol      10031 add to the protocol (from a spectrum view)
//   24337 print                  24338 printer setup
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "display/plot_settings.h"
#include "protocol/protocol_entry.h"
#include "protocol/protocol_file.h"
#include "protocol/protocol_journal.h"

class QDialog;
class QWidget;

namespace zev {

class ADProtViev;
class Interaction;
class ProtocolPrinter;
class TFrameDocument;
struct Paths;
class Clock;

// The options of the dialog; on the first use the three parts are on, "Подробно" off.
struct ProtocolOptions {
    bool peaks = true;      // "Параметры пиков"
    bool detailed = false;  // "Подробно": the detailed peak table
    bool comments = true;   // "Комментарии"
    bool graph = true;      // "График спектра"
};

struct ProtocolSetup {
    const Paths* paths = nullptr;  // required
    Interaction* ui = nullptr;     // required
    const Clock* clock = nullptr;  // required: the time of the journal of unsaved text
    // Required: the entry of "Добавить" ("Подробно" on or off) for the standard documents and
    // the activity results; the host makes it the way the headless analysis makes it.
    std::function<ProtocolEntry(bool detailed)> entry;
    // The standard documents by index (kBufFon, kBufSignal, kBufSignalFon); null when absent.
    std::function<TFrameDocument*(int standardIndex)> document;
    // The protocol window was made (the first time, or again after it was lost): the host puts
    // the view into a window of its own that refuses to close, and tiles the windows.
    std::function<void(ADProtViev&)> placeView;
    // Shows the protocol window maximized and active.
    std::function<void(ADProtViev&)> showView;
    // "Сохранить спектр...": 24334 for the spectrum window of this document.
    std::function<void(TFrameDocument&)> saveSpectrumAs;
    // "Цвета графика": the appearance dialog on `start`; the record on OK, else std::nullopt.
    // Left empty, the display's appearance dialog is used.
    std::function<std::optional<Ofor>(const Ofor& start, QWidget* parent)> editAppearance;
    // "Справка" of the dialog: context 97 of the dialog help.
    std::function<void(int context)> dialogHelp;
    // The protocol's "Сохранить Как..." file chooser; left empty, the platform's save dialog.
    std::function<std::optional<std::filesystem::path>(QWidget* parent,
                                                       const std::filesystem::path& dir)>
        chooseSavePath;
    // Seconds between the journal writes of the window's unsaved text; 0 writes none.
    int journalPeriod = 10;
};

class ProtocolSession : public QObject {
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 97;

    explicit ProtocolSession(ProtocolSetup setup, QObject* parent = nullptr);
    ~ProtocolSession() override;

    const ProtocolSetup& setup() const { return setup_; }
    // The names now: the archive directory read afresh, the copy name from the Signal title.
    ProtocolNames names() const;
    // The print appearance file, programDir/prn.ofo.
    std::filesystem::path printAppearanceFile() const;
    ProtocolOptions& options() { return options_; }
    TFrameDocument* document(int standardIndex) const;

    // The protocol window's view; null before the first opening.
    ADProtViev* view() const { return view_; }
    bool started() const { return started_; }

    // Opens the protocol: the first time in the session the working file is started empty and
    // the window is made; later the same view is returned (made again only if it was lost).
    // Null when the working file could not be started (the message was shown).
    ADProtViev* open();
    // 10030.
    void showProtocol();
    // A protocol file chosen in "Открыть..." or dropped: a new view of it, for the host to put
    // into a window of its own (one that may close). Null, with the message, when the file
    // cannot be read.
    ADProtViev* openFile(const std::filesystem::path& file);
    // 10031 from a spectrum view (may be null): the dialog, then the protocol window.
    void addToProtocol(QWidget* spectrumView);

    // 24337 for the active window: a protocol view (the session's or one of another file)
    // prints its text, a spectrum view its plot; null prints the session's protocol.
    bool print(QWidget* active, QWidget* parent = nullptr);
    // 24338.
    bool printerSetup(QWidget* parent = nullptr);
    ProtocolPrinter& printer();

    // At start: unsaved protocol text a crash left in the journal is offered back with
    // "Восстановить несохранённый текст протокола от <stamp>?". Yes opens the protocol window
    // with that text, unsaved; No keeps it as a file of the archive. Whether it was taken back.
    bool offerRecovery();
    // Writes the journal now when the window's text has unsaved changes (the period's timer
    // does the same).
    void journalNow();

    // How the dialog is run; QDialog::exec unless replaced (tests script it).
    std::function<int(QDialog&)> runModal;

  private:
    ProtocolSetup setup_;
    ProtocolOptions options_;
    QPointer<ADProtViev> view_;
    bool started_ = false;
    std::unique_ptr<ProtocolPrinter> printer_;
    std::unique_ptr<ProtocolJournalKeeper> journal_;
};

}  // namespace zev
