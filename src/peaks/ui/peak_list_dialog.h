#pragma once
// The peak list dialog: a small modeless window with the parameters of one peak, the current peak
// of the list of the spectrum view that last announced a change of its peaks. There is one such
// dialog in the program; PeakListDialogOwner keeps it.
//
// The dialog never holds a list whose document is gone: it forgets the list when the view that
// showed it is destroyed and when the owner is told that the document closed. While it shows a
// list it listens to that list's document, so a new energy scale (a stabilization, a
// calibration) or a changed list shows at once.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace zev {

class Notifier;
class TFrameDocument;

// ADPickList (список пиков): the peak list dialog.
class ADPickList : public QDialog {
    Q_OBJECT
  public:
    // `creatorView` is the spectrum view that opened the dialog; it stands in for a view when a
    // change is announced without one.
    ADPickList(Notifier& notifier, QWidget* creatorView, QWidget* parent = nullptr);
    ~ADPickList() override;

    // A view's peak list or current peak changed: show that view's list (whichever view it is).
    void refresh(QWidget* view, TFrameDocument* document);
    // The current peak of `document`'s list changed elsewhere. True when it is the shown list and
    // the dialog refreshed (its own announcements are ignored).
    bool currentPeakChanged(TFrameDocument* document);
    // The document is closing: when its list is shown, the dialog shows nothing from now on.
    void forgetDocument(const TFrameDocument* document);

    TFrameDocument* shownDocument() const { return document_; }
    QWidget* shownView() const { return view_; }

    // The index control: the number of the shown peak counting from 1. It is not visible; the
    // dialog keeps it up to date and reads it to choose the peak. Its maximum may fall below its
    // minimum (0 for an empty list), which a spin box cannot hold, so the values live here.
    int indexValue() const { return indexValue_; }
    int indexMinimum() const { return indexMinimum_; }
    int indexMaximum() const { return indexMaximum_; }
    // What a change of the index control does: show peak `value`, make it the list's current
    // peak and announce it (the view moves its marker there).
    void setIndexValue(int value);

    QLineEdit* titleField() const { return title_; }
    QListWidget* lineList() const { return lines_; }
    QSpinBox* indexControl() const { return spin_; }
    QLabel* countLabel() const { return count_; }

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void fillLines();
    void forget();
    // Listens to `document` (and no longer to the one shown before); it becomes the shown one.
    void follow(TFrameDocument* document);
    void clickActivated();
    void syncSpin();

    Notifier& notifier_;
    QPointer<QWidget> creatorView_;
    QPointer<QWidget> view_;
    TFrameDocument* document_ = nullptr;
    int documentListener_ = 0;  // of document_; 0: none
    QMetaObject::Connection viewGone_;
    bool updating_ = false;

    int indexValue_ = 1;
    int indexMinimum_ = 1;
    int indexMaximum_ = 0;

    // A click that activates the window moves the view's marker to the shown peak.
    bool activationArmed_ = false;
    QElapsedTimer activatedAt_;

    QLineEdit* title_ = nullptr;
    QListWidget* lines_ = nullptr;
    QSpinBox* spin_ = nullptr;
    QLabel* count_ = nullptr;
};

// Keeps the program's one peak list dialog: creates it on the first show, restores and raises it
// afterwards; closing the dialog deletes it and the next show makes a new one.
class PeakListDialogOwner : public QObject {
    Q_OBJECT
  public:
    // `dialogParent` is the window the dialog stays above (the main frame).
    PeakListDialogOwner(Notifier& notifier, QWidget* dialogParent);
    ~PeakListDialogOwner() override;

    // Shows the dialog for `view`. The view then announces its list, which fills the dialog.
    ADPickList* show(QWidget* view);
    // The dialog, or nullptr when none is open.
    ADPickList* dialog() const { return dialog_; }
    // A spectrum document is closing.
    void documentClosed(const TFrameDocument* document);

  private:
    Notifier& notifier_;
    QPointer<QWidget> dialogParent_;
    QPointer<ADPickList> dialog_;
};

}  // namespace zev
