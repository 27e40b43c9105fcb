/*
 * Opens the dialogs behind the application's menu commands and the spectrum views' requests, and
 * wires the long-lived ones to the document manager, the frame and the shared context. The
 * constructor hands each subsystem callbacks into this object, so activity, peak list and protocol
 * code reach documents and windows only through them. Menu ids arrive in handleCommand or
 * frameCommand, views call openFromView, and both end in the same private methods. Short dialogs
 * live on the stack and run through runModal; the calibration dialog is made on first use and
 * kept. The context, documents and frame are held by reference and must outlive this object.
 */
#include "app/dialog_commands.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "activity/ui/activity_commands.h"
#include "activity/ui/peak_activity_dialog.h"
#include "activity/ui/peak_efficiency_dialog.h"
#include "app/app_context.h"
#include "app/doc_manager.h"
#include "app/file_chooser.h"
#include "app/main_frame.h"
#include "calibration/ui/calibration_dialog.h"
#include "display/ui/spectrum_view.h"
#include "nuclides/identification.h"
#include "nuclides/ui/library_list_dialog.h"
#include "peaks/ui/peak_list_dialog.h"
#include "peaks/ui/search_parameters_dialog.h"
#include "peaks/ui/smoothing_dialog.h"
#include "platform/interaction.h"
#include "platform/ui/command_ids.h"
#include "protocol/ui/protocol_printer.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "radiometry/mater_dat.h"
#include "radiometry/ui/radiometry_mode_dialog.h"
#include "radiometry/ui/radiometry_window.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"
#include "workflow/analysis_commands.h"

namespace zev {

namespace {

// A command to a spectrum view as its own menu would send it (Ctrl not held).
void sendToView(QWidget* view, int command) {
    // A spectrum view gets the two-argument call, false being the Ctrl state. Any other view is
    // tried as a CommandTarget, and one that is neither is left alone.
    if (TFrame_view* v = frameViewOf(view))
        v->handleCommand(command, false);
    else if (auto* t = dynamic_cast<CommandTarget*>(view))
        t->handleCommand(command);
}

// The protocol view's window takes the view's title, now and whenever it changes.
void followTitle(ADProtViev& view, QMdiSubWindow& window) {
    // The connection covers only later changes, so the current title is copied first. Qt drops the
    // connection when either the view or the window is destroyed.
    window.setWindowTitle(view.windowTitle());
    QObject::connect(&view, &QWidget::windowTitleChanged, &window, &QWidget::setWindowTitle);
}

}  // namespace

// Adapts the shell to what the activity dialogs ask of their host. Being nested, it can use the
// private members of DialogCommands. It holds a plain reference to the shell and builds its
// services from ctx_.analysis, which therefore must be set before the shell is constructed.
class DialogCommands::ShellActivityHost : public ActivityHost {
  public:
    explicit ShellActivityHost(DialogCommands& shell)
        : shell_(shell), services_(*shell.ctx_.analysis) {}
    ActivityServices& activity() override { return services_; }
    Notifier& notifier() override { return shell_.ctx_.notifier; }
    QWidget* viewOf(TFrameDocument* doc) override { return shell_.docs_.viewOf(doc); }
    // Follows the keyboard focus through activeDocument, so the answer can change between two
    // calls.
    QWidget* activeView() override { return shell_.activeSpectrumView(); }
    // The dialogs sit over the signal-minus-background window: every window gets its share.
    void arrangeWindows() override { shell_.frame_.handleCommand(cmd::WindowTile); }

  private:
    DialogCommands& shell_;
    AnalysisActivityServices services_;
};

DialogCommands::DialogCommands(AppContext& ctx, DocManager& docs, MainFrame& frame,
                               FileChooser& files, std::function<void(int)> help)
    : ctx_(ctx), docs_(docs), frame_(frame), files_(files), help_(std::move(help)) {
    // The activity and protocol objects below get lambdas that look up this member at call time.
    // Replacing runModal later therefore redirects their dialogs too.
    runModal = [](QDialog& d) { return d.exec(); };

    peakLists_ = std::make_unique<PeakListDialogOwner>(ctx_.notifier, &frame_);
    // DocManager emits documentClosing just before it erases the document, so the owner can still
    // use the pointer during this call but must not keep it afterwards.
    connect(&ctx_.notifier, &Notifier::documentClosing, this,
            [this](TFrameDocument* d) { peakLists_->documentClosed(d); });

    // The host must exist before ActivityCommands, which is constructed on a reference to it.
    activityHost_ = std::make_unique<ShellActivityHost>(*this);
    activity_ = std::make_unique<ActivityCommands>(*activityHost_);
    activity_->runModal = [this](QDialog& d) { return runModal(d); };

    ProtocolSetup ps;
    ps.paths = &ctx_.paths;
    ps.ui = &ctx_.ui;
    ps.clock = ctx_.clock;
    // Evaluated each time the session asks, so an entry reflects the analysis at that moment and
    // not at construction.
    ps.entry = [this](bool detailed) { return protocolEntryFor(*ctx_.analysis, detailed); };
    ps.document = [this](int i) { return docs_.standardDocument(i); };
    // Places the session's own protocol view. The window is persistent, so the user cannot close
    // it while the program runs; tiling afterwards makes room for it among the others.
    ps.placeView = [this](ADProtViev& v) {
        DocumentWindow* w = docs_.addOtherWindow(&v, v.windowTitle(), true);
        followTitle(v, *w);
        w->show();
        frame_.handleCommand(cmd::WindowTile);
    };
    // Does nothing until the view sits in a subwindow, because the cast of its parent then gives
    // null. Focus is set last, after activation and maximising.
    ps.showView = [](ADProtViev& v) {
        if (auto* w = qobject_cast<QMdiSubWindow*>(v.parentWidget())) {
            if (QMdiArea* mdi = w->mdiArea()) mdi->setActiveSubWindow(w);
            w->showMaximized();
            v.setFocus();
        }
    };
    ps.saveSpectrumAs = [this](TFrameDocument& d) { docs_.saveAs(d); };
    ps.dialogHelp = help_;
    ps.journalPeriod = ctx_.settings.jrnPeriod;
    // The setup is moved into the session, so every field has to be filled before this line.
    protocol_ = std::make_unique<ProtocolSession>(std::move(ps));
    protocol_->runModal = [this](QDialog& d) { return runModal(d); };
}

DialogCommands::~DialogCommands() {
    // The dialogs point into the documents, the calibration and the notifier: they go first,
    // while all of that still exists.
    kalibr_.reset();
    peakLists_.reset();
    // The host is not reset here: it goes with the members after this body, when the
    // ActivityCommands that refers to it is already gone.
    activity_.reset();
    protocol_.reset();
}

// Closed windows leave null QPointers in fileViews_, which is never pruned, so they are skipped
// here.
std::vector<ADProtViev*> DialogCommands::protocolFileViews() const {
    std::vector<ADProtViev*> out;
    for (const auto& v : fileViews_)
        if (v) out.push_back(v.data());
    return out;
}

// Uses the focused document, whereas radiometry and the menu's "add to protocol" use topDocument,
// the current MDI window.
QWidget* DialogCommands::activeSpectrumView() const {
    TFrameDocument* d = docs_.activeDocument();
    return d ? docs_.viewOf(d) : nullptr;
}

QWidget* DialogCommands::accumulationView() const {
    return docs_.viewOf(docs_.standardDocument(kBufNakop));
}

// True means that the id belongs to this object, not that a dialog opened: openLibraries, for
// example, returns quietly when there are no libraries.
bool DialogCommands::handleCommand(int id) {
    using namespace cmd;
    switch (id) {
        case EffCalibrationByPeaks:
        case ActivityByPeaks:
        case ActivityByErn:
        case EffCalibrationByErn:
        case EffCalibrationLoad:
        case EffCalibrationSave:
        case EffCalibrationClear:
            activity_->handleCommand(id);
            return true;
        case EnergyCalibration:
            energyCalibration();
            return true;
        case Radiometry:
            radiometry();
            return true;
        case RadiometrySetup:
            radiometrySettings();
            return true;
        case NuclideLibraries:
            openLibraries();
            return true;
        case ShowProtocol:
            showProtocol();
            return true;
        case AddToProtocol: {
            // Reaches the application only when the active window shows no spectrum.
            TFrameDocument* top = docs_.topDocument();
            addToProtocol(top ? docs_.viewOf(top) : nullptr);
            return true;
        }
        default:
            return false;
    }
}

// The activity commands answer first, since their state can vary. The other ids handled here are
// always enabled, and nullopt leaves an unknown id to someone else.
std::optional<CommandState> DialogCommands::commandState(int id) const {
    using namespace cmd;
    if (auto s = activity_->commandState(id)) return s;
    switch (id) {
        case EnergyCalibration:
        case Radiometry:
        case RadiometrySetup:
        case NuclideLibraries:
        case ShowProtocol:
        case AddToProtocol:
            return CommandState{true, {}};
        default:
            return std::nullopt;
    }
}

bool DialogCommands::frameCommand(int id) {
    if (id == cmd::FilePrint) {
        print();
        return true;
    }
    if (id == cmd::FilePrinterSetup) {
        protocol_->printerSetup(&frame_);
        return true;
    }
    return false;
}

std::optional<CommandState> DialogCommands::frameCommandState(int id) const {
    // Both printing commands are enabled only while the protocol's printer has a device.
    if (id == cmd::FilePrint || id == cmd::FilePrinterSetup)
        return CommandState{protocol_->printer().hasDevice(), {}};
    return std::nullopt;
}

// The document argument is not used; the view alone identifies the spectrum. Commands outside this
// list are ignored.
void DialogCommands::openFromView(QWidget* view, TFrameDocument&, int command) {
    using namespace cmd;
    switch (command) {
        case IdentificationTolerance:
            toleranceCommand(ctx_.ident, ctx_.ui);
            break;
        case PeakSearchSettings:
            searchParameters();
            break;
        case SmoothingFilter:
            smoothing(view);
            break;
        case ShowProtocol:
            showProtocol();
            break;
        case AddToProtocol:
            addToProtocol(view);
            break;
        default:
            break;
    }
}

void DialogCommands::showPeakList(QWidget* view) {
    peakLists_->show(view);
}

void DialogCommands::openLibraries() {
    if (!ctx_.libraries) return;
    ADNLib::Hooks hooks;
    hooks.help = help_;
    hooks.openFile = [this](const QString& caption, const QString& filter, const QString& dir) {
        return files_.openOrNewFile(caption, filter, dir,
                                    QString::fromUtf8(ADNLibAd::kDefaultSuffix));
    };
    hooks.initialDirectory = QString::fromStdString(ctx_.paths.programDir.string());
    ADNLib dialog(*ctx_.libraries, ctx_.ui, std::move(hooks), &frame_);
    runModal(dialog);
}

// Asks the session's own view first, then each open protocol file. The first refusal ends the
// round, so later windows are not asked.
bool DialogCommands::queryCloseProtocols() {
    if (ADProtViev* v = protocol_->view())
        if (!v->queryClose()) return false;
    for (const auto& v : fileViews_)
        if (v && !v->queryClose()) return false;
    return true;
}

void DialogCommands::openProtocolFile(const std::filesystem::path& file) {
    ADProtViev* v = protocol_->openFile(file);
    if (!v) return;
    // Not persistent, unlike the session's own protocol window: the user may close it, subject to
    // canClose below.
    DocumentWindow* w = docs_.addOtherWindow(v, v->windowTitle(), false);
    followTitle(*v, *w);
    // The raw pointer is sound because the window owns the view as its widget. fileViews_ outlives
    // both and so holds a QPointer.
    w->canClose = [v] { return v->queryClose(); };
    fileViews_.emplace_back(v);
    w->show();
    frame_.mdiArea()->setActiveSubWindow(w);
}

void DialogCommands::energyCalibration() {
    // Asked on every call, also when the dialog already exists and would only be brought up again.
    if (!ADKalibr::confirmOpening(ctx_.ui)) return;
    if (!kalibr_) {
        // The dialog and its repaint hook keep this document by reference, so the accumulation
        // document must outlive kalibr_. Without it or a calibration nothing is created, and the
        // next call tries again.
        TFrameDocument* nakop = docs_.standardDocument(kBufNakop);
        if (!nakop || !ctx_.kal) return;
        CalibrationDialogHooks hooks;
        hooks.peakSearch = [this] { sendToView(accumulationView(), cmd::PeakSearch); };
        // The calibration rebuilds the accumulation spectrum's scale or edits its peaks.
        hooks.repaint = [nakop] { nakop->scaleChanged(); };
        // Copies the points into the environment that DocManager passes to every document it
        // makes.
        hooks.calibrationChanged = [this] {
            ctx_.spectrumEnv.defaultPoints = ctx_.kal->calibrationPoints;
        };
        hooks.help = help_;
        kalibr_ = std::make_unique<ADKalibr>(*ctx_.kal, *nakop, ctx_.ident.zone, ctx_.paths,
                                             ctx_.ui, ctx_.notifier, std::move(hooks), &frame_);
    }
    kalibr_->present();
}

void DialogCommands::radiometry() {
    // The active spectrum window's spectrum; Signal-background when the active window shows none.
    TFrameDocument* doc = docs_.topDocument();
    // A window whose document has no record counts as showing no spectrum, so the fallback applies
    // there too.
    if (!doc || !doc->record()) doc = docs_.standardDocument(kBufSignalFon);
    if (!doc || !doc->record()) return;
    ADRadiom dialog(ctx_.paths.resolve("mater.dat"), *doc->record(), doc->title(), ctx_.ui, help_,
                    &frame_);
    runModal(dialog);
}

void DialogCommands::radiometrySettings() {
    // The same file that radiometry() hands to its window. It is read afresh each time and written
    // back only when the dialog is accepted.
    const std::filesystem::path file = ctx_.paths.resolve("mater.dat");
    ADRadMod dialog(loadMaterDat(file), ctx_.ui, help_, &frame_);
    if (runModal(dialog) != QDialog::Accepted) return;
    if (!saveMaterDat(file, dialog.settings()))
        ctx_.ui.message("Невозможно записать файл " + file.string(), "ZEV", Buttons::Ok,
                        Icon::Exclamation);
}

void DialogCommands::searchParameters() {
    ADParPoisk dialog(ctx_.peakEnv.params, ctx_.paths.iniPath, &frame_);
    runModal(dialog);
}

void DialogCommands::smoothing(QWidget* view) {
    ADFiltr dialog(
        ctx_.filter, ctx_.paths.iniPath, view, [](QWidget* v) { sendToView(v, cmd::SmoothGraph); },
        &frame_);
    runModal(dialog);
}

void DialogCommands::showProtocol() {
    // Once the window exists the command only brings it to the front.
    ADProtViev* existing = protocol_->view();
    // Null when there is no view yet or it is not inside a subwindow; the session then creates or
    // places it itself.
    auto* window = existing ? qobject_cast<QMdiSubWindow*>(existing->parentWidget()) : nullptr;
    if (!window || !window->mdiArea()) {
        protocol_->showProtocol();
        return;
    }
    // Restored before activation, otherwise the window would become active while still minimised.
    if (window->isMinimized()) window->showNormal();
    window->mdiArea()->setActiveSubWindow(window);
    existing->setFocus();
}

void DialogCommands::addToProtocol(QWidget* view) {
    // A widget that is not a spectrum view is passed on as null.
    protocol_->addToProtocol(frameViewOf(view) ? view : nullptr);
}

void DialogCommands::print() {
    // The current subwindow may be a spectrum, a protocol or none at all; the session receives its
    // inner widget, or null.
    QMdiSubWindow* sub = frame_.mdiArea()->currentSubWindow();
    protocol_->print(sub ? sub->widget() : nullptr, &frame_);
}

}  // namespace zev
