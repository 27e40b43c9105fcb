#pragma once
// "Активность  по  ЕРН и Cs": the activities of Th-232, Ra-226, K-40 and Cs-137 from the net
// rates in four windows of the Signal spectrum. Modal; its parent is the view of the active
// spectrum window.
#include <QDialog>
#include <optional>

#include "activity/natural_ops.h"
#include "activity/ui/activity_host.h"

class QLineEdit;
class QPushButton;

namespace zev {

// AkERN (активность по ЕРН, the natural radionuclides): activity by the natural-radionuclide
// windows.
class AkERN : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kClose = 101;
    static constexpr int kToProtocol = 103;
    static constexpr int kMass = 104;
    static constexpr int kCompute = 106;
    static constexpr int kSample = 108;

    // Notes whether the background is empty, recomputes Signal-background with negative
    // channels clipped (its views repaint) and shows the Signal's mass.
    AkERN(ActivityHost& host, QWidget* parentView);

    QLineEdit* massEdit() const { return mass_; }
    QPushButton* button(int id) const;
    bool backgroundMissing() const { return opened_.backgroundMissing; }

    // "Вычислить...".
    std::optional<NaturalReport> compute();
    // "В протокол": closes the dialog; the caller then sends 10031 to the parent view.
    void toProtocol();
    bool protocolRequested() const { return protocolRequested_; }

  private:
    ActivityHost& host_;
    QLineEdit* mass_;
    QPushButton* compute_;
    QPushButton* toProtocol_;
    QPushButton* close_;
    NaturalDialogState opened_;
    bool protocolRequested_ = false;
};

}  // namespace zev
