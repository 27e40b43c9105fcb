#pragma once
// "Активность по пикам": the activity of the nuclides of a sample from the identified peaks of
// the Signal-background spectrum. Modeless; its parent is the Signal-background view.
#include <functional>

#include "activity/ui/peak_dialog_base.h"

namespace zev {

// AKProb (активность пробы): activity by peaks.
class AKProb : public PeakDialogBase {
    Q_OBJECT
  public:
    static constexpr int kCompute = 102;
    static constexpr int kToProtocol = 105;

    AKProb(ActivityHost& host, TFrameDocument& signalFon, QWidget* parentView);

    // "Вычислить"; true when the result list was filled.
    bool compute();
    // "В протокол": closes the dialog and sends 10031 to the Signal-background view.
    void toProtocol();

  protected:
    std::string peakLine(const TPic& p) const override;
    SampleFields firstRefreshFields() const override;
};

}  // namespace zev
