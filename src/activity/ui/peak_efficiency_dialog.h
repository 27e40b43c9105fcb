#pragma once
// "Градуировка по эффективности регистрации в пиках": measures efficiency points from the
// identified peaks of a standard sample of known activity in the Signal-background window.
// Modeless; its parent is the Signal-background view.
#include "activity/ui/peak_dialog_base.h"

namespace zev {

// AkProbg (активность пробы, градуировка): efficiency calibration by peaks.
class AkProbg : public PeakDialogBase {
    Q_OBJECT
  public:
    static constexpr int kDegree = 102;
    static constexpr int kCalibrate = 105;
    static constexpr int kActivity = 108;

    AkProbg(ActivityHost& host, TFrameDocument& signalFon, QWidget* parentView);

    QLineEdit* activityEdit() const { return activity_; }
    // The dead-time factor of the last calibration.
    double deadTimeFactor() const { return deadTimeFactor_; }

    // "Градуировка" and "Ст. полинома".
    void calibrate();
    void editDegree();

  protected:
    std::string peakLine(const TPic& p) const override;
    SampleFields firstRefreshFields() const override;

  private:
    QLineEdit* activity_;
    double deadTimeFactor_ = 1.0;
};

}  // namespace zev
