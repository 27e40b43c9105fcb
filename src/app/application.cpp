/*
 * Builds the running program out of its parts and routes commands between them. start() makes the
 * frame, the document manager, the standard spectra, the accumulation panel and the dialogs in an
 * order where later steps use what earlier ones made; shutdown() and the destructor take them down
 * again. Commands arrive in handleCommand and frameCommand, which act here, call the document
 * manager or pass the rest to the dialogs, and two state methods answer for their ids. Views reach
 * back through ShellViewHost. The parts share one AppContext, and several pointers stay null until
 * start() fills them.
 */
#include "app/application.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "acquisition/ui/accumulation_panel.h"
#include "app/about_dialog.h"
#include "app/accumulation_link.h"
#include "app/app_context.h"
#include "app/archive_dir_dialog.h"
#include "app/command_table.h"
#include "app/dialog_commands.h"
#include "app/file_chooser.h"
#include "app/main_frame.h"
#include "app/startup_prefetch.h"
#include "app/tool_box.h"
#include "display/ui/spectrum_view.h"
#include "dose/ui/deferred_sound.h"
#include "peaks/ui/peak_table.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/help_window.h"
#include "platform/ui/qt_interaction.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "workflow/startup.h"
#include "workflow/workstation.h"

namespace zev {

namespace {

// toStdString gives UTF-8, which a POSIX path takes byte for byte, so Cyrillic file names survive
// whatever the locale.
std::filesystem::path toPath(const QString& q) {
    return std::filesystem::path(q.toStdString());
}

// Lets the document manager stop and refresh the panel without knowing its class. It keeps a plain
// reference, so it must be dropped before the panel is deleted.
class PanelLink : public AccumulationLink {
  public:
    explicit PanelLink(TDNakop& panel) : panel_(panel) {}
    bool isRunning() const override { return panel_.isRunning(); }
    void stop() override {
        panel_.controller().stop();
        panel_.refresh();
    }
    // The controller always works on the accumulation document's current record.
    void takeOverRecord(Frame_qel&) override { panel_.refresh(); }

  private:
    TDNakop& panel_;
};

}  // namespace

// Answers the requests of the spectrum views. It is made before the context and the dialogs, so it
// stores only the application and looks the members up at each call; a request that comes before
// its target exists does nothing.
class QelApp::ShellViewHost : public ViewHost {
  public:
    explicit ShellViewHost(QelApp& app) : app_(app) {}
    void peakSearch(TFrameDocument& doc) override {
        if (!app_.ctx_->analysis) return;
        peakSearchCommand(*app_.ctx_->analysis, doc, [this] { openLibraries(); });
    }
    bool identify(TFrameDocument& doc) override {
        AppContext& c = *app_.ctx_;
        if (!c.libraries) return false;
        // The zev:: is needed: inside this class the plain name finds the member function, which
        // hides the free one.
        zev::identify(doc.peaks, c.libraries->library(), c.ident, c.paramVectors, c.ui,
                      [this] { openLibraries(); });
        // True says that the identification ran, not that it found a nuclide; false is kept for
        // the case without libraries.
        return true;
    }
    void showPeakList(QWidget* view, TFrameDocument&) override {
        if (app_.dialogs_) app_.dialogs_->showPeakList(view);
    }
    void openDialog(QWidget* view, TFrameDocument& doc, int command) override {
        if (app_.dialogs_) app_.dialogs_->openFromView(view, doc, command);
    }
    void save(TFrameDocument& doc) override { doc.commit(); }
    void dialogHelp(int context) override {
        app_.frame_->help().showTopic(HelpWindow::Book::Qel, context);
    }

  private:
    void openLibraries() {
        if (app_.dialogs_) app_.dialogs_->openLibraries();
    }
    QelApp& app_;
};

// Makes only what needs no window; the rest waits for start(). viewContext_ is built from
// *viewHost_, so viewHost_ has to be declared before it. An interaction given in the options is
// used as it is and stays the caller's; otherwise a Qt one is made and owned here.
QelApp::QelApp(Paths paths, QelAppOptions options)
    : options_(std::move(options)),
      viewHost_(std::make_unique<ShellViewHost>(*this)),
      viewContext_(*viewHost_) {
    Interaction* ui = options_.ui;
    if (!ui) {
        ownUi_ = std::make_unique<QtInteraction>();
        ui = ownUi_.get();
    }
    ctx_ = std::make_unique<AppContext>(std::move(paths), *ui);
}

// The order matters: whatever points to documents goes before docs_, and docs_ before the frame
// whose MDI area it was given. shutdown() comes first because it still needs the views and the
// settings.
QelApp::~QelApp() {
    shutdown();
    // The dialogs hold documents, the calibration and the notifier.
    dialogs_.reset();
    // The peak table follows the windows, which are about to go.
    QObject::disconnect(peakTableFollows_);
    // The table is still alive at this point, so it is told to let go of its document before docs_
    // destroys it.
    if (peakTable_) peakTable_->setDocument(nullptr);
    // The panel works on the accumulation document: it goes first.
    if (docs_) docs_->setAccumulation(nullptr);
    panelLink_.reset();
    // The panel sits in the frame, but it is deleted by hand here because the frame goes only
    // after the documents the panel works on.
    delete panel_;
    panel_ = nullptr;
    docs_.reset();
    frame_.reset();
}

Interaction& QelApp::ui() {
    return ctx_->ui;
}

// May be called before start(): the link is then only remembered, and start() hands it to the
// document manager once that exists.
void QelApp::setAccumulationLink(AccumulationLink* link) {
    accumulation_ = link;
    if (docs_) docs_->setAccumulation(link);
}

// Runs once, after the constructor. The main chain is: frame, document manager, callbacks,
// settings and calibration, standard documents, panel, libraries, analysis context, dialogs and
// peak table. Moving a step up usually means dereferencing something that is not there yet.
void QelApp::start() {
    AppContext& c = *ctx_;
    // A. The main window.
    frame_ = std::make_unique<MainFrame>(c.ui);
    frame_->setApplicationTarget(this);
    // The interaction was made before any window existed, so it gets its parent only now.
    if (ownUi_) ownUi_->setParent(frame_.get());
    FileChooser* files = options_.files;
    if (!files) {
        ownFiles_ = std::make_unique<QtFileChooser>(frame_.get());
        files = ownFiles_.get();
    }
    // Has to come before the first view, since the default factory below passes viewContext_ to
    // each view it makes.
    fillViewContext();
    DocManager::ViewFactory factory = options_.viewFactory;
    if (!factory)
        factory = [this](TFrameDocument& doc, int standardIndex) -> QWidget* {
            return new TFrame_view(doc, standardIndex, viewContext_);
        };
    docs_ = std::make_unique<DocManager>(c, *frame_->mdiArea(), *files, factory);
    docs_->setAccumulation(accumulation_);
    frame_->frameCommand = [this](int id) { return frameCommand(id); };
    frame_->frameCommandState = [this](int id) { return frameCommandState(id); };
    // Documents are asked first, then protocols, and one refusal keeps the program open. The
    // closing flag is set only after both have agreed; set earlier, it would stay on in a program
    // that goes on running.
    frame_->canClose = [this] {
        if (!docs_->queryCloseAll()) return false;
        if (dialogs_ && !dialogs_->queryCloseProtocols()) return false;
        DocumentWindow::setApplicationClosing(true);
        return true;
    };
    // Files dropped on the frame or on a tool-box button.
    frame_->filesDropped = [this](const QStringList& list) {
        std::vector<std::filesystem::path> paths;
        for (const QString& f : list)
            paths.push_back(toPath(f));
        ctx_->ui.beginCommand();
        docs_->openDropped(paths);
    };
    frame_->toolBox()->fileDropped = [this](int target, const QString& file) {
        ctx_->ui.beginCommand();
        docs_->activateStandard(target);
        docs_->loadFile(toPath(file));
    };
    // The drop is sent out as the notifier's signal rather than copied here. The connection below
    // does the copying, so a drop and any other sender of copySpectrum take the same path.
    frame_->toolBox()->bufferDropped = [this](int source, int target) {
        emit ctx_->notifier.copySpectrum(docs_->standardWindow(source),
                                         docs_->standardWindow(target));
    };
    connect(&c.notifier, &Notifier::copySpectrum, this,
            [this](QWidget* s, QWidget* t) { docs_->copySpectrum(s, t); });
    docs_->standardActivated = [this] { refreshStabilizationMark(); };
    recent_ = std::make_unique<RecentFiles>(c.paths.iniPath);
    // Rebuilds the whole menu list from recent_. It is called after each change, so the menu and
    // the stored list cannot drift apart.
    const auto showRecent = [this] {
        QStringList list;
        for (const auto& f : recent_->files())
            list << QString::fromStdString(f.string());
        frame_->setRecentFiles(list);
    };
    showRecent();
    docs_->fileUsed = [this, showRecent](const std::filesystem::path& p) {
        recent_->add(p);
        showRecent();
    };
    frame_->recentChosen = [this, showRecent](const QString& f) {
        ctx_->ui.beginCommand();
        const std::filesystem::path p = toPath(f);
        std::error_code ec;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // gone and leaves the list too.
        if (!std::filesystem::exists(p, ec)) {
            // A file gone since: its message, and it leaves the list.
            ctx_->ui.message(cformat("Невозможно открыть файл %s", p.string().c_str()), "QEL",
                             Buttons::Ok, Icon::Exclamation);
            recent_->remove(p);
            showRecent();
            return;
        }
        docs_->openDropped({p});
    };

    c.ui.beginCommand();
    WorkstationSetup& setup = c.setup;
    // The program-wide parameter vectors.
    setup.readCalibrationVectors(c.ui);
    // The main settings with the driver entry: the default channel count and the sound mark.
    setup.readSettings();
    setup.configure(c.peakEnv);
    // Writes that a crash or kill -9 interrupted left their temporaries beside the files; the
    // files themselves are whole, so only the temporaries of dead processes go.
    for (const std::filesystem::path& dir :
         {c.paths.workspace, c.paths.qelIniPath.parent_path(),
          c.paths.defaultBackground.parent_path(), c.settings.archDir})
        removeStaleTempFiles(dir);
    // Must be set before the standard documents are created, because records take their channel
    // count from spectrumEnv.
    c.spectrumEnv.defaultChannelCount = setup.defaultChannelCount;
    setup.writeChannelSelection(c.ui);
    // The file dialogs start in the archive directory the settings hold.
    // Calibration, dose meter settings, stabilization.
    setup.loadEnergyCalibration(c.ui);
    setup.loadInstrumentSettings(c.ui);
    // kal is dereferenced here and in the steps below, so the calibration has to be loaded by now.
    c.spectrumEnv.defaultPoints = c.kal->calibrationPoints;
    // The standard documents and windows.
    docs_->createStandardDocuments();
    // The default background.
    if (TFrameDocument* fon = docs_->standardDocument(kBufFon))
        loadDefaultBackground(*fon, c.paths, c.ui);
    // The accumulation record goes to the stabilization; the panel comes with it.
    if (TFrameDocument* nakop = docs_->standardDocument(kBufNakop))
        c.kal->spectrum = nakop->getRecord();
    c.stabilization.zone = c.ident.zone;
    c.stabilization.stabIni = c.paths.stabIniPath;
    // Needs the accumulation document and kal, both ready only now. Without the option panel_
    // stays null, which is why its users test it.
    if (options_.accumulationPanel) createAccumulationPanel();
    if (options_.prefetch)
        frame_->adoptIconPictures(options_.prefetch->icons(), options_.prefetch->iconSize());
    // Without a window manager "maximized" means nothing: fill the screen ourselves.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    // The library and identification objects, the smoothing settings.
    setup.loadLibraries(c.ui);
    setup.readFilterSettings();
    // The libraries and three standard documents are dereferenced here, so this must follow both
    // loadLibraries and createStandardDocuments. Until it is set, a peak search asked for by a
    // view does nothing.
    c.analysis.reset(new AnalysisContext{
        c.paths, c.ui, *c.clock, c.spectrumEnv, c.paramVectors, c.peakEnv, c.ident,
        c.libraries->library(), c.nukList, setup.subtraction(),
        AnalysisBuffers{*docs_->standardDocument(kBufFon), *docs_->standardDocument(kBufSignal),
                        *docs_->standardDocument(kBufSignalFon)},
        c.signalFonFlag});
    installSignalFonHook(c.peakEnv, *c.analysis);
    createDialogCommands();
    createPeakTable();
    // The start-up sound.
    if (options_.sound) {
        // The playback works on the device by reference, so the device is made first and, in
        // shutdown(), released last.
        waveDevice_ = std::make_unique<DeferredWaveDevice>();
        wave_ = std::make_unique<WavePlayback>(
            *waveDevice_, c.ui, wavePlaybackEnabled(c.settings.currentDriverEntry()));
        wave_->play(c.paths.resourcesDir / "sounds" / "bright.wav");
    }
    // The menu and tool states for what is now loaded.
    refreshStabilizationMark();
    // Asks for the states again because most of what they depend on, such as the panel and the
    // dialogs, appeared after the frame was built.
    frame_->updateCommandStates();
    // What a crash interrupted is offered back once the window is there to show it.
    if (panel_) panel_->offerRecovery(c.settings.archDir);
    if (dialogs_) dialogs_->protocol().offerRecovery();
}

// Stores mostly pointers to members of the context and of this object, so the views see later
// changes. Both must outlive the views, which the destructor's order ensures.
void QelApp::fillViewContext() {
    AppContext& c = *ctx_;
    viewContext_.ui = &c.ui;
    viewContext_.notifier = &c.notifier;
    viewSettings_.reset(new ViewSettings{c.settings.allSpChNumber, c.ident.zone});
    viewContext_.settings = viewSettings_.get();
    viewContext_.peakEnv = &c.peakEnv;
    viewContext_.programDir = c.paths.programDir;
    viewContext_.appearanceForNewWindows = &appearanceForNewWindows_;
}

// Needs the frame, the documents and a file chooser. If the options gave no chooser, start() has
// already made ownFiles_. Help requests go through viewHost_, so dialogs and views open the same
// book.
void QelApp::createDialogCommands() {
    FileChooser* files = options_.files ? options_.files : ownFiles_.get();
    dialogs_ = std::make_unique<DialogCommands>(
        *ctx_, *docs_, *frame_, *files, [this](int context) { viewHost_->dialogHelp(context); });
    docs_->openProtocol = [this](const std::filesystem::path& p) { dialogs_->openProtocolFile(p); };
}

// Must follow the creation of the standard documents: the last line shows the active one at once,
// as the connection reports only later activations. The dock starts hidden, and its own toggle
// action goes into the window menu, so the check mark follows the dock even when the user closes
// it by its title bar.
void QelApp::createPeakTable() {
    peakTable_ = new PeakTable(ctx_->notifier);
    auto* dock = new QDockWidget(QStringLiteral("Таблица пиков"), frame_.get());
    dock->setObjectName(QStringLiteral("peakTableDock"));
    dock->setWidget(peakTable_);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    frame_->addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    QAction* toggle = dock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("showPeakTable"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    if (QMenu* window = frame_->topMenu(QStringLiteral("Окно"))) {
        window->addSeparator();
        window->addAction(toggle);
    }
    // It follows the active spectrum window; with the focus in the table itself the window
    // stays the one it shows.
    peakTableFollows_ = connect(frame_->mdiArea(), &QMdiArea::subWindowActivated, peakTable_,
                                [this](QMdiSubWindow* sub) {
                                    // Qt also sends a null window, for instance when none is
                                    // active; the table then keeps the document it has.
                                    if (sub) peakTable_->setDocument(docs_->documentOf(sub));
                                });
    peakTable_->setDocument(docs_->activeDocument());
}

// Collects the panel's surroundings in one structure. Most entries are pointers into the context
// or to members here, so these must live as long as the panel does.
void QelApp::createAccumulationPanel() {
    AppContext& c = *ctx_;
    speaker_ = std::make_unique<DeferredSpeaker>();
    AccumulationPanelSetup setup;
    setup.document = docs_->standardDocument(kBufNakop);
    setup.kal = c.kal.get();
    setup.stabilization = &c.stabilization;
    setup.filter = &c.filter;
    setup.dose = &c.dose;
    setup.speaker = speaker_.get();
    setup.ui = &c.ui;
    setup.clock = c.clock;
    setup.paths = &c.paths;
    setup.driverDirs = programDriverDirs();
    setup.settings.indicationPeriod = c.settings.indicationPeriod();
    setup.settings.irqWorkTime = c.settings.irqWorkTime;
    setup.settings.chanelConvertTime = c.settings.chanelConvertTime;
    setup.settings.disableAdvHard = c.settings.disableAdvHardFlag != 0;
    setup.settings.journalPeriod = c.settings.jrnPeriod;
    setup.driver = c.driver;
    // Looked up at each call, so the panel need not hold a view pointer that could go stale.
    setup.view = [this] { return docs_->viewOf(docs_->standardDocument(kBufNakop)); };
    setup.exitProgram = [this] { frame_->close(); };
    // A function and not a value: the archive directory can be changed from the menu while the
    // panel exists.
    setup.reportDirectory = [this] { return ctx_->settings.archDir; };
    panel_ = new TDNakop(std::move(setup));
    frame_->setBottomPanel(panel_, QStringLiteral("Накопление"));
    connect(&c.notifier, &Notifier::pollBattery, panel_, [this](int p) { panel_->poll(p); });
    panelLink_ = std::make_unique<PanelLink>(*panel_);
    // A link set by the caller beforehand wins; the panel's own is used only when there is none.
    if (!accumulation_) setAccumulationLink(panelLink_.get());
}

// Saves the settings and silences the sound. It may be called by hand and again by the destructor:
// the flag makes the second call return at once, and without a frame there was no start and
// nothing to save.
void QelApp::shutdown() {
    if (shutDown_ || !frame_) return;
    shutDown_ = true;
    bool written = ctx_->settings.writeAtExit(ctx_->paths.iniPath);
    if (ctx_->libraries) {
        // Loaded only after writeAtExit, so the tolerance is added to the file just written. A
        // profile read earlier would put the old settings back when saved.
        Profile ini = Profile::load(ctx_->paths.iniPath);
        writeTolerance(ini, ctx_->ident.tolerance);
        // Collects both results for a single message: if the first write failed and this one
        // succeeds, written stays false and the failure is still reported.
        written &= ini.save(ctx_->paths.iniPath);
    }
    if (!written) reportSettingsWriteFailure(ctx_->ui, ctx_->paths.iniPath);
    // The standard views write their appearance files again when they go, too late to say so.
    for (int i = kBufFon; i <= kBufNakop; ++i) {
        // The cast gives null for a view of another class, which a factory from the options may
        // supply; such a view is skipped.
        const auto* view =
            qobject_cast<const TFrame_view*>(docs_->viewOf(docs_->standardDocument(i)));
        if (view && !view->appearance().file().empty() && !view->appearance().save())
            reportSettingsWriteFailure(ctx_->ui, view->appearance().file());
    }
    if (wave_) wave_->stop();
    if (speaker_) {
        speaker_->off();
        speaker_->close();
    }
    // The playback goes before the device it plays on.
    wave_.reset();
    waveDevice_.reset();
}

// All three must hold: a calibration object, its switch on, and the stabilization file read at
// start-up. The menu mark and the toggle both go by this answer.
bool QelApp::stabilizationOn() const {
    return ctx_->kal && ctx_->kal->enabled && ctx_->stabilizationFileLoaded;
}

void QelApp::refreshStabilizationMark() {
    if (!frame_) return;
    if (QAction* a = frame_->action(cmd::Stabilization)) {
        a->setCheckable(true);
        a->setChecked(stabilizationOn());
    }
}

// Branches on the effective state, not on the switch alone. With the switch on but the file not
// loaded, stabilizationOn() is false, so the user gets the message and the setting stays as it
// was. In the other cases the object, the setting in memory and the ini file change together; if
// the ini cannot be written, the new state still holds for this run.
void QelApp::toggleStabilization() {
    AppContext& c = *ctx_;
    if (!c.kal) return;
    if (stabilizationOn()) {
        setStabilizationEnabled(*c.kal, false);
        c.settings.stabWorkEnable = 0;
        if (!c.settings.writeStabWorkEnable(c.paths.iniPath))
            reportSettingsWriteFailure(c.ui, c.paths.iniPath);
    } else if (!c.stabilizationFileLoaded) {
        c.ui.message(
            "Не загружен файл ZEV.POL. \nРабота без стабилизации cпектрометрического "
            "тракта. ",
            "Стабилизация", Buttons::Ok, Icon::Exclamation);
    } else {
        setStabilizationEnabled(*c.kal, true);
        c.settings.stabWorkEnable = 1;
        if (!c.settings.writeStabWorkEnable(c.paths.iniPath))
            reportSettingsWriteFailure(c.ui, c.paths.iniPath);
    }
    // Switching rebuilt the accumulation spectrum's scale.
    if (TFrameDocument* nakop = docs_->standardDocument(kBufNakop)) nakop->scaleChanged();
    // Done on every path, the message one included: the click may have flipped the checkable
    // action by itself, and this puts its mark back to the real state.
    refreshStabilizationMark();
}

void QelApp::chooseArchiveDirectory() {
    FileChooser* files = options_.files ? options_.files : ownFiles_.get();
    ArchiveDirDialog dlg(QString::fromStdString(ctx_->settings.archDirText), *files, frame_.get());
    if (dlg.exec() != QDialog::Accepted) return;
    // The key keeps the text as typed; the program uses it mapped into the workspace.
    const std::string text = dlg.directory().toStdString();
    // Takes effect before the key is written, so a failed write costs only the memory of the
    // choice, not its use in this run.
    docs_->setArchiveDirectory(ctx_->paths.mapStoredPath(text), false);
    ctx_->settings.archDirText = text;
    if (!ctx_->settings.writeArchDir(ctx_->paths.iniPath))
        reportSettingsWriteFailure(ctx_->ui, ctx_->paths.iniPath);
}

// Multiplication changes the active spectrum; adding and subtracting change the signal buffer,
// with the active spectrum as the operand. Both documents must exist for any of the three.
void QelApp::signalArithmetic(int command) {
    TFrameDocument* active = docs_->topDocument();
    TFrameDocument* signal = docs_->standardDocument(kBufSignal);
    if (!active || !signal) return;
    if (command == cmd::MultiplyByConstant) {
        auto text = ctx_->ui.inputBox("Введите значение множителя",
                                      "Умножить спектр на коэффициент", "0", 20);
        // A cancelled input box gives no text, and the spectrum stays untouched.
        if (!text) return;
        active->multiply(static_cast<float>(textToNumber(*text)));
        if (active == signal || active == docs_->standardDocument(kBufFon))
            docs_->refreshAfterChange(*active);
    } else {
        if (command == cmd::SignalAdd)
            signal->add(*active);
        else
            signal->subtract(*active);
        docs_->refreshAfterChange(*signal);
    }
}

// Without a panel the path stays empty, and the box then says that no module is loaded.
void QelApp::showAbout() {
    const QString module =
        panel_ ? QString::fromStdString(panel_->controller().modulePath().string()) : QString();
    AboutDialog dlg(frame_.get(), module);
    dlg.exec();
}

// Tries the commands handled here, then the tool-box buffers, then the dialogs. True means the
// command was taken, even if there was nothing to do, as with the dose commands when there is no
// panel. An id added here also needs its state in commandState.
bool QelApp::handleCommand(int id) {
    using namespace cmd;
    switch (id) {
        case FileNew:
            docs_->newSpectrum();
            return true;
        case FileOpen:
            docs_->open();
            return true;
        case FileLoad:
            docs_->loadIntoActive();
            return true;
        case Exit:
            frame_->close();
            return true;
        case Stabilization:
            toggleStabilization();
            return true;
        case ArchiveDirectory:
            chooseArchiveDirectory();
            return true;
        case SignalAdd:
        case SignalSubtract:
        case MultiplyByConstant:
            signalArithmetic(id);
            return true;
        case HelpContents:
            frame_->help().showContents();
            return true;
        case HelpUsing:
            frame_->help().showUsage();
            return true;
        case HelpAbout:
            showAbout();
            return true;
        case DoseRate:
            if (panel_) panel_->showDoseWindow();
            return true;
        case DoseSettings:
            if (panel_) panel_->showDoseSettings();
            return true;
        default:
            break;
    }
    // Buffer numbers count from 0, so a negative value is what marks an id that is no tool-box
    // command.
    if (const int buffer = bufferOfToolBoxCommand(id); buffer >= 0) {
        docs_->activateStandard(buffer);
        return true;
    }
    return dialogs_ && dialogs_->handleCommand(id);
}

// Gives the enabled state and, for the stabilization, the check mark; the others leave the mark
// empty. No value at all means that nobody here knows the id. It tests docs_, panel_ and dialogs_
// because it can be asked before start() has made them.
std::optional<CommandState> QelApp::commandState(int id) const {
    using namespace cmd;
    switch (id) {
        case FileNew:
        case FileOpen:
        case Exit:
        case ArchiveDirectory:
        case SignalAdd:
        case SignalSubtract:
        case MultiplyByConstant:
        case HelpContents:
        case HelpUsing:
        case HelpAbout:
            return CommandState{true, {}};
        case FileLoad:
            return CommandState{docs_ && docs_->activeDocument() != nullptr, {}};
        case Stabilization:
            return CommandState{true, stabilizationOn()};
        // Delegated to the accumulation panel, which owns the dose-rate window.
        case DoseRate:
            return CommandState{panel_ && panel_->doseWindowCommandEnabled(), {}};
        case DoseSettings:
            return CommandState{panel_ && panel_->doseSettingsCommandEnabled(), {}};
        default:
            break;
    }
    if (bufferOfToolBoxCommand(id) >= 0) return CommandState{true, {}};
    if (dialogs_) return dialogs_->commandState(id);
    return std::nullopt;
}

// Null when there is no active document or its view is not a spectrum plot, so callers have to
// test the result.
TFrame_view* QelApp::activePlotView() const {
    TFrameDocument* d = docs_ ? docs_->activeDocument() : nullptr;
    return d ? qobject_cast<TFrame_view*>(docs_->viewOf(d)) : nullptr;
}

// Works on a copy of the last options and stores it back only after a successful write. A
// cancelled dialog or a failed export therefore leaves the remembered choice alone.
void QelApp::exportPlot() {
    TFrame_view* view = activePlotView();
    if (!view) return;
    PlotExportOptions o = plotExport_;
    if (o.path.isEmpty()) {
        // The title without folder and extension names the picture: "soil.spe" gives soil.png in
        // the archive directory, and an empty title gives plot.png.
        const std::string stem = std::filesystem::path(view->document().title()).stem().string();
        o.path = QString::fromStdString(
            (ctx_->settings.archDir / ((stem.empty() ? std::string("plot") : stem) + ".png"))
                .string());
    }
    // An empty size, or exactly 1200 by 800, gives way to the view's own, raised to at least 400
    // by 300. A view of 350 by 600 is offered as 400 by 600.
    if (o.size.isEmpty() || o.size == QSize(1200, 800))
        o.size = view->size().expandedTo({400, 300});
    PlotExportDialog dialog(o, frame_.get());
    if (dialog.exec() != QDialog::Accepted) return;
    o = dialog.options();
    QString why;
    if (!zev::exportPlot(*view, o, &why)) {
        ctx_->ui.message(cformat("Ошибка записи файла %s \n%s", o.path.toStdString().c_str(),
                                 why.toStdString().c_str()),
                         "", Buttons::Ok, Icon::Exclamation);
        return;
    }
    plotExport_ = o;
}

// Returns whether the command was taken. Saving and plot export count as taken even with nothing
// to act on, while copying without a plot view returns false.
bool QelApp::frameCommand(int id) {
    if (id == cmd::FileSaveAs) {
        if (TFrameDocument* d = docs_->activeDocument()) docs_->saveAs(*d);
        return true;
    }
    if (id == cmd::PlotExport) {
        exportPlot();
        return true;
    }
    if (id == cmd::EditCopy) {
        // The protocol window copies its text itself; a spectrum window gives its plot.
        TFrame_view* view = activePlotView();
        if (!view) return false;
        QApplication::clipboard()->setImage(
            plotImage(*view, view->size().expandedTo({400, 300}), false));
        return true;
    }
    return dialogs_ && dialogs_->frameCommand(id);
}

// Without a plot view, export and copy are not simply disabled: they fall through, and the dialogs
// may still give a state for them.
std::optional<CommandState> QelApp::frameCommandState(int id) const {
    if (id == cmd::FileSaveAs) return CommandState{docs_ && docs_->activeDocument() != nullptr, {}};
    if (id == cmd::PlotExport || id == cmd::EditCopy)
        if (activePlotView()) return CommandState{true, {}};
    if (dialogs_) return dialogs_->frameCommandState(id);
    return std::nullopt;
}

}  // namespace zev
