#pragma once
// The dose-rate window "Мощность дозы": the fields, buttons and protocol list over the dose
// measurement, its 100 ms timer, and the alarm beeper with its 55 ms tick. The window is
// modeless; it deletes itself when it closes, so its owner keeps it in a QPointer.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>

#include "dose/beeper.h"
#include "dose/dose_measurement.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QTimer;

namespace zev {

class BeeperTimer;
class BatteryPollRequester;
class Clock;
class DoseDevice;
class Interaction;
class Speaker;
class DoseProtocolModel;
class DoseTrendPlot;

// TDozaDlg (доза): the dose-rate window.
class TDozaDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 100;

    // `device`, `battery` and `speaker` may be null (no driver bound: no reading is ever
    // ready; no sound). `iniPath` is the settings file whose section "doza" the window reads
    // when it opens and writes when it closes. `clock` (null: the system clock) stamps the
    // exposures.
    TDozaDlg(DoseState& state, std::filesystem::path iniPath, Interaction& ui, DoseDevice* device,
             BatteryPollRequester* battery, Speaker* speaker, QWidget* parent = nullptr,
             const Clock* clock = nullptr);
    ~TDozaDlg() override;

    // Asks for the report's file name ("" = cancelled), starting in `directory`. The default is
    // the save-file dialog.
    using ReportFileChooser = std::function<QString(QWidget* parent, const QString& directory)>;
    void setReportFileChooser(ReportFileChooser chooser) { chooseReportFile_ = std::move(chooser); }
    static QString askReportFile(QWidget* parent, const QString& directory);
    // Where the report's file dialog starts (the archive directory).
    void setReportDirectory(const std::filesystem::path& dir) { reportDirectory_ = dir; }

    DoseMeasurement& measurement() { return *measurement_; }
    QTimer* doseTimer() const { return doseTimer_; }
    BeeperTimer* beeperTimer() const { return beeperTimer_; }
    bool isFinished() const { return finished_; }

  signals:
    // The window has closed (by the user, or by itself when it was found hidden at a tick).
    void windowClosed();

  public slots:
    // One tick of the 100 ms timer.
    void timerTick();
    // The answer of a reading the device took ahead has come: its tick runs now.
    void deliverReading();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc and the dialog's own close paths go through close(), so they save like the title bar.
    void accept() override;
    void reject() override;

  private:
    void buildLayout();
    void connectControls();
    void showState();
    void saveReport();
    void finish();
    void showFault();

    class NullDevice;
    class NullBattery;
    class SilentSpeaker;
    DoseState& state_;
    std::unique_ptr<NullDevice> nullDevice_;
    std::unique_ptr<NullBattery> nullBattery_;
    std::unique_ptr<SilentSpeaker> silentSpeaker_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<Beeper> beeper_;
    std::unique_ptr<DoseMeasurement> measurement_;
    ReportFileChooser chooseReportFile_;
    std::filesystem::path reportDirectory_;
    bool finished_ = false;
    uint64_t shownRevision_ = 0;

    QTimer* doseTimer_ = nullptr;
    BeeperTimer* beeperTimer_ = nullptr;
    DoseProtocolModel* model_ = nullptr;

    QLineEdit* exposure_ = nullptr;         // 101
    QPushButton* start_ = nullptr;          // 102
    QPushButton* saveReport_ = nullptr;     // 103
    QCheckBox* continuous_ = nullptr;       // 104
    QPushButton* deleteLine_ = nullptr;     // 105
    QListView* protocol_ = nullptr;         // 106
    QCheckBox* sound_ = nullptr;            // 107
    QLineEdit* windowLength_ = nullptr;     // 108
    QLineEdit* artLimit_ = nullptr;         // 109
    QLineEdit* lim1_ = nullptr;             // 112
    QLineEdit* lim2_ = nullptr;             // 113
    QLineEdit* lim3_ = nullptr;             // 114
    QLabel* timer_ = nullptr;               // 301
    QLabel* result_ = nullptr;              // 302
    QPushButton* resetProtocol_ = nullptr;  // 303
    QLabel* alarmLevel_ = nullptr;
    QLabel* channel_ = nullptr;
    QLabel* fault_ = nullptr;  // the device's stall or fault, where the readings are
    DoseTrendPlot* trend_ = nullptr;
    QListWidget* alarmLog_ = nullptr;
    uint64_t shownAlarmRevision_ = 0;
};

}  // namespace zev
