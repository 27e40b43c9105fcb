#pragma once
// The energy calibration dialog: the peaks of the accumulation spectrum with their line
// energies, the start offset, and the buttons that check the peaks, build the calibration from
// them, save it, and switch to a linear scale and back. What each button does is the
// calibration controller's; the dialog shows its state and forwards the events.
//
// The dialog is modeless and made once; it follows the accumulation view's announcements of
// its peak list.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zev {

class CalibrationController;
class Interaction;
class Kal_qel;
class Notifier;
class TFrameDocument;
struct Paths;
struct ReferenceZone;

// What the dialog asks of the windows around it. A hook left empty does nothing.
struct CalibrationDialogHooks {
    // The peak search command in the accumulation view (it announces the new list).
    std::function<void()> peakSearch;
    // The accumulation view repaints.
    std::function<void()> repaint;
    // The calibration point list changed: new spectra take it as their scale.
    std::function<void()> calibrationChanged;
    // "Справка": a context of the dialogs' help book.
    std::function<void(int context)> help;
};

// ADKalibr (калибровка): the energy calibration dialog.
class ADKalibr : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 94;

    // Works on the accumulation document's spectrum and peak list; the document must hold its
    // record (the accumulation document always does) and outlive the dialog. The reference file is
    // kal.referenceFile ("zev.rep" in the workspace when that is empty); the start offset goes
    // to the stabilization settings file of `paths`.
    ADKalibr(Kal_qel& kal, TFrameDocument& accumulation, const ReferenceZone& zone,
             const Paths& paths, Interaction& ui, Notifier& notifier, CalibrationDialogHooks hooks,
             QWidget* parent = nullptr);
    ~ADKalibr() override;

    // The warning before the dialog opens; true when the user goes on (OK).
    static bool confirmOpening(Interaction& ui);
    // Shows the dialog, or brings it back when it was closed; the activation refreshes it.
    void present();

    CalibrationController& controller() { return *controller_; }
    TFrameDocument& document() const { return document_; }

    QListWidget* peakList() const { return list_; }
    QLabel* hintLabel() const { return hint_; }
    QLineEdit* startOffsetField() const { return startOffset_; }
    // The buttons by their numbers 102 ... 110.
    QPushButton* button(int id) const;

    // What the window's activation does (also called when it becomes active).
    void activated();

  protected:
    bool event(QEvent* e) override;

  private:
    class Host;

    // Runs one forwarded event: the typed start offset goes in first, the state comes out after.
    template <class F>
    void forward(F&& f);
    void sync();
    void requestRefresh();
    void onSelection(int row);
    void onEdit();
    void onPeakListChanged(TFrameDocument* document);
    void onCurrentPeakChanged(TFrameDocument* document);

    TFrameDocument& document_;
    Notifier& notifier_;
    CalibrationDialogHooks hooks_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<CalibrationController> controller_;
    // Set while an event is being forwarded: the boxes it raises re-activate the window, and
    // that activation must not refresh in the middle of the operation.
    bool busy_ = false;
    bool refreshPending_ = false;

    QListWidget* list_ = nullptr;
    QLabel* hint_ = nullptr;
    QLineEdit* startOffset_ = nullptr;
    QPushButton* calibrate_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* toggle_ = nullptr;
};

}  // namespace zev
