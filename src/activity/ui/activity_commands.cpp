/*
 * Routes the activity menu commands to dialogs and calibration operations. The two peak dialogs
 * are modeless, with one instance each tracked by a QPointer; the two natural-radionuclide dialogs
 * live on the stack and run modally. Before a new dialog is created, prepareWindows arranges the
 * windows and yields the Signal-background view.
 */
#include "activity/ui/activity_commands.h"

#include <QDialog>

#include "activity/calibration_commands.h"
#include "activity/ui/natural_activity_dialog.h"
#include "activity/ui/natural_calibration_dialog.h"
#include "activity/ui/peak_activity_dialog.h"
#include "activity/ui/peak_efficiency_dialog.h"
#include "platform/ui/command_ids.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"

namespace zev {

ActivityCommands::ActivityCommands(ActivityHost& host, QObject* parent)
    : QObject(parent), host_(host) {
    // Default way to run a modal dialog; both natural-radionuclide commands go through this
    // callable, so replacing it changes both.
    runModal = [](QDialog& d) { return d.exec(); };
}

ActivityCommands::~ActivityCommands() {
    // The dialogs belong to their views; they must not outlive what they point into.
    delete calibration_.data();
    delete activity_.data();
}

// The view is looked up only after the windows are arranged, and is then autoscaled and returned
// as a possible dialog parent.
QWidget* ActivityCommands::prepareWindows() {
    host_.arrangeWindows();
    QWidget* view = hostView(host_, hostDocument(host_, kBufSignalFon));
    sendToView(host_, view, cmd::AutoScale);
    return view;
}

// Brings an open dialog to the front instead of creating a second one. Without a Signal-background
// document it returns before the windows are rearranged.
template <class D>
void ActivityCommands::openModeless(QPointer<D>& slot) {
    if (slot) {
        slot->showNormal();
        slot->raise();
        slot->activateWindow();
        return;
    }
    TFrameDocument* doc = hostDocument(host_, kBufSignalFon);
    if (!doc) return;
    QWidget* view = prepareWindows();
    auto* dialog = new D(host_, *doc, view);
    // Closing destroys the dialog, which nulls the QPointer in the slot; the next command then
    // creates a fresh one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    slot = dialog;
    // From now on every peak search first brings Signal-background up to date, the one the
    // dialog's activation may start included.
    host_.activity().peakDialogOpened();
    dialog->show();
}

void ActivityCommands::openNaturalCalibration() {
    QWidget* sigFonView = prepareWindows();
    // Read after prepareWindows, which may change the active view; the Signal-background view is
    // the fallback.
    QWidget* parent = host_.activeView();
    if (!parent) parent = sigFonView;
    AkERNg dialog(host_, parent);
    runModal(dialog);
}

void ActivityCommands::openNaturalActivity() {
    QWidget* sigFonView = prepareWindows();
    QWidget* parent = host_.activeView();
    if (!parent) parent = sigFonView;
    AkERN dialog(host_, parent);
    runModal(dialog);
    // The request is read once the modal run has ended, while the dialog object still exists, and
    // goes to the view that served as its parent.
    if (dialog.protocolRequested()) sendToView(host_, parent, cmd::AddToProtocol);
}

// True means the id belongs here, not that the operation succeeded: a peak dialog that could not
// open still reports true.
bool ActivityCommands::handleCommand(int id) {
    switch (id) {
        case cmd::EffCalibrationByPeaks:
            openModeless(calibration_);
            return true;
        case cmd::ActivityByPeaks:
            openModeless(activity_);
            return true;
        case cmd::ActivityByErn:
            openNaturalActivity();
            return true;
        case cmd::EffCalibrationByErn:
            openNaturalCalibration();
            return true;
        case cmd::EffCalibrationLoad:
            host_.activity().loadCalibration();
            return true;
        // The braces give env its own scope; without them the later case labels would jump over
        // its initialisation, which does not compile.
        case cmd::EffCalibrationSave: {
            ActivityEnv env = hostEnv(host_);
            writeCalibrationCommand(env);
            return true;
        }
        case cmd::EffCalibrationClear: {
            ActivityEnv env = hostEnv(host_);
            resetCalibrationCommand(env);
            return true;
        }
        default:
            return false;
    }
}

std::optional<CommandState> ActivityCommands::commandState(int id) const {
    // Relies on the numeric order of the ids: a command handled above but numbered outside this
    // range would get no state here.
    if (id >= cmd::EffCalibrationByPeaks && id <= cmd::EffCalibrationClear)
        return CommandState{true, {}};
    return std::nullopt;
}

}  // namespace zev
