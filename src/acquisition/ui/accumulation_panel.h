#pragma once
// The accumulation panel "Накопление": the exposure field, "Пуск", "Стоп", "Сброс" and the
// three counters. The controller does the work; the panel gives it its two timers (the
// indication timer and the 10 s battery poll) and shows its indicators after every call.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "acquisition/accumulation_controller.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zev {

class TDozaDlg;

struct AccumulationPanelSetup {
    TFrameDocument* document = nullptr;  // the accumulation buffer
    Kal_qel* kal = nullptr;
    const StabilizationContext* stabilization = nullptr;
    const FilterSettings* filter = nullptr;
    DoseState* dose = nullptr;
    Speaker* speaker = nullptr;
    Interaction* ui = nullptr;
    const Clock* clock = nullptr;
    const Paths* paths = nullptr;
    std::vector<std::filesystem::path> driverDirs;
    AccumulationSettings settings;
    DriverEntry driver;
    // The accumulation window's view (the commands 24366 and 10050 go to it).
    std::function<QWidget*()> view;
    // The archive directory now, where the dose report's file dialog starts (empty hook: the
    // workspace's default archive).
    std::function<std::filesystem::path()> reportDirectory;
    // Alt+F4 answered Yes.
    std::function<void()> exitProgram;
};

// TDNakop (диалог накопления): the accumulation panel.
class TDNakop : public QWidget, public AccumulationHost {
    Q_OBJECT
  public:
    explicit TDNakop(AccumulationPanelSetup setup, QWidget* parent = nullptr);
    ~TDNakop() override;

    AccumulationController& controller() { return *controller_; }
    bool isRunning() const;

    // Message 448 (the 10 s poll sends p = 0).
    int poll(int p);
    // The dose commands the frame delegates here: the one dose-rate window (made as the
    // panel's child, or brought up when it exists) and a new settings dialog each time.
    void showDoseWindow();
    void showDoseSettings();
    bool doseWindowCommandEnabled();
    bool doseSettingsCommandEnabled();
    TDozaDlg* doseWindow() const;

    // Shows the controller's indicators and the usable buttons.
    void refresh();
    // At start: an accumulation a crash interrupted is offered back (see the controller); while
    // the device is being bound, once it is (false then).
    bool offerRecovery(const std::filesystem::path& archiveDir);

    // AccumulationHost
    void startIndicationTimer(int64_t periodMs) override;
    void stopIndicationTimer() override;
    void repaintIncremental() override;
    void smoothAccumulation() override;

    QTimer* indicationTimer() const { return indicationTimer_; }
    QTimer* pollTimer() const { return pollTimer_; }

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void sendToView(int command);
    // The answers of posted polls have come: the tick, the poll and the dose reading run now.
    void deliverAnswers();
    void showDeviceStatus();

    AccumulationPanelSetup setup_;
    QLineEdit* exposure_;
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* reset_;
    QPushButton* continue_;
    QLabel* count_;
    QLabel* rate_;
    QLabel* time_;
    QLabel* remaining_;
    QProgressBar* progress_;
    QLabel* deadTime_;
    QLabel* fault_;  // the device's last impossible answer
    QTimer* indicationTimer_;
    QTimer* pollTimer_;
    QTimer* statusTimer_;  // notices a poll the device has not answered in time
    std::unique_ptr<AccumulationController> controller_;
    QPointer<TDozaDlg> doseWindow_;
    std::optional<std::filesystem::path> pendingRecovery_;
};

}  // namespace zev
