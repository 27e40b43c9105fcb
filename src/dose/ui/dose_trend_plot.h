#pragma once
// The trend of the dose-rate readings of the session: a logarithmic rate axis with the three
// alarm thresholds drawn across, and the readings over time.
#include <QWidget>

namespace zev {

class DoseMeasurement;
struct DoseState;

class DoseTrendPlot : public QWidget {
    Q_OBJECT
  public:
    DoseTrendPlot(const DoseMeasurement& measurement, const DoseState& state,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override { return {420, 150}; }
    // Repaints when a reading came since the last call.
    void refresh();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    const DoseMeasurement& m_;
    const DoseState& state_;
    uint64_t shownRevision_ = 0;
};

// The colour of an alarm level (0 none ... 3): the label and the threshold line share it.
QColor alarmLevelColour(int level);

}  // namespace zev
