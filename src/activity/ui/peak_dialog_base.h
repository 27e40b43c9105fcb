#pragma once
// What the two peak dialogs share (the efficiency calibration by peaks and the activity by
// peaks): the list of the Signal-background peaks with its hint line, the sample fields, and
// "Редактировать", "Удалить" and "Закрыть"; the current-peak and peak-list messages.
#include <QDialog>
#include <map>
#include <string>

#include "activity/ui/activity_host.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zev {

struct TPic;

class PeakDialogBase : public QDialog {
    Q_OBJECT
  public:
    // Control ids shared by both dialogs.
    static constexpr int kPeakList = 101;
    static constexpr int kVolume = 103;
    static constexpr int kMass = 104;
    static constexpr int kClose = 106;
    static constexpr int kEdit = 107;
    static constexpr int kRemove = 109;
    static constexpr int kHint = 231;

    TFrameDocument& document() const { return doc_; }
    QListWidget* peakList() const { return list_; }
    QLabel* hint() const { return hint_; }
    QLineEdit* massEdit() const { return mass_; }
    QLineEdit* volumeEdit() const { return volume_; }
    QPushButton* button(int id) const;

    // Enablers, hint, one line per peak, the selection of the list's current peak.
    void refresh();
    // The dialog became the active window.
    void activated();

    // "Удалить" and "Редактировать" on the selected line.
    void removeSelected();
    void editSelected();

  protected:
    PeakDialogBase(ActivityHost& host, TFrameDocument& signalFon, bool calibrationDialog,
                   QWidget* parent);

    virtual std::string peakLine(const TPic& p) const = 0;
    // The sample fields' texts at the first refresh.
    virtual SampleFields firstRefreshFields() const = 0;

    // Building blocks for the derived dialogs, in the order they are shown.
    QLineEdit* addField(int id, const char* label, const char* text);
    QPushButton* addButton(int id, const char* text);
    void placeButtons(std::initializer_list<int> ids);

    Frame_qel* signalRecord() const;
    Frame_qel* signalFonRecord() const;
    QWidget* parentView() const { return view_; }
    // The parent view shows the list as changed.
    void repaintView();
    // 460 to every window that follows this list; the dialog ignores its own message.
    void broadcastCurrent(int index);

    bool event(QEvent* e) override;

    ActivityHost& host_;

  private:
    void selectionChanged();
    void currentPeakChanged(int index, TFrameDocument* doc);
    void peakListChanged(TFrameDocument* doc);
    int selectedRow() const;

    TFrameDocument& doc_;
    QWidget* view_;
    bool calibrationDialog_;
    bool refreshed_ = false;
    bool sending_ = false;
    // The Signal-background contents (live time, integral) the last automatic search ran on:
    // a search that finds nothing is not repeated on every activation, which its own
    // message boxes would cause over and over.
    std::pair<uint32_t, uint32_t> searchedContents_{0, 0};
    bool searching_ = false;

    QListWidget* list_;
    QLabel* hint_;
    QLineEdit* mass_;
    QLineEdit* volume_;
    QGridLayout* fields_;
    QHBoxLayout* buttons_;
    std::map<int, QPushButton*> buttonById_;
    std::map<int, QLineEdit*> editById_;
};

}  // namespace zev
