#pragma once
// The activity commands of the main menu: the two peak dialogs (single modeless instances),
// the two natural-radionuclide dialogs (modal) and the load, write and reset of the
// program-wide efficiency calibration.
//   101 calibration by peaks        102 activity by peaks      103 activity by ЕРН и Cs
//   104 calibration by ЕРН и Cs     105 load  106 write  107 reset the calibration
#include <QObject>
#include <QPointer>
#include <functional>

#include "activity/ui/activity_host.h"
#include "platform/ui/command_target.h"

class QDialog;

namespace zev {

class AkProbg;
class AKProb;

class ActivityCommands : public QObject, public CommandTarget {
    Q_OBJECT
  public:
    explicit ActivityCommands(ActivityHost& host, QObject* parent = nullptr);
    ~ActivityCommands() override;

    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;

    // The open peak dialogs, null when closed.
    AkProbg* calibrationDialog() const { return calibration_; }
    AKProb* activityDialog() const { return activity_; }

    // How a modal dialog is run; QDialog::exec unless replaced (tests script it).
    std::function<int(QDialog&)> runModal;

    ActivityHost& host() const { return host_; }

  private:
    template <class D>
    void openModeless(QPointer<D>& slot);
    // Rearranges the windows and autoscales the Signal-background view; returns that view.
    QWidget* prepareWindows();
    void openNaturalCalibration();
    void openNaturalActivity();

    ActivityHost& host_;
    QPointer<AkProbg> calibration_;
    QPointer<AKProb> activity_;
};

}  // namespace zev
