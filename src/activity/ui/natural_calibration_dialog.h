#pragma once
// "Градуировка  по  ЕРН и Cs": with a standard sample of one kind in the Signal window,
// measures the count rate per becquerel in every window the kind contributes to. Modal; its
// parent is the view of the active spectrum window.
#include <QDialog>

#include "activity/natural_ops.h"
#include "activity/ui/activity_host.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zev {

// AkERNg (градуировка по ЕРН): efficiency calibration by the natural radionuclides.
class AkERNg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kClose = 101;
    static constexpr int kCalibrate = 102;
    static constexpr int kCaesium = 103;
    static constexpr int kActivity = 105;
    static constexpr int kRadium = 106;
    static constexpr int kThorium = 107;
    static constexpr int kPotassium = 109;

    // Notes whether the background is empty and recomputes Signal-background with negative
    // channels clipped (its views repaint).
    AkERNg(ActivityHost& host, QWidget* parentView);

    QLineEdit* activityEdit() const { return activity_; }
    QRadioButton* radio(int id) const;
    QPushButton* calibrateButton() const { return calibrate_; }
    StandardKind kind() const { return kind_; }
    bool backgroundMissing() const { return backgroundMissing_; }

    // "Градуировка"; true when vector 2 was updated.
    bool calibrate();

  private:
    void kindChosen();

    ActivityHost& host_;
    QWidget* view_;
    QLineEdit* activity_;
    QRadioButton* caesium_;
    QRadioButton* potassium_;
    QRadioButton* radium_;
    QRadioButton* thorium_;
    QPushButton* calibrate_;
    StandardKind kind_ = StandardKind::None;
    bool backgroundMissing_ = false;
};

}  // namespace zev
