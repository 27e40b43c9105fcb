#pragma once
// The dose-rate measurement behind the dose-rate window: polled by a 100 ms tick, it converts the
// raw readings of the two dose channels to µSv/h, switches between the channels with hysteresis
// (and throws away the readings while the new channel settles), averages a number of accepted
// readings into one result (an exposure), keeps the numbered protocol lines, tests each result
// of a series against a sliding window of earlier results, sets the alarm level and saves the
// protocol as a text report.
//
// The window only forwards: it keeps `fields` and the "Непрерывно" box up to date, calls the
// commands and tick(), and shows timerText(), resultText() and lines() afterwards.
#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "dose/beeper.h"
#include "dose/dose_device.h"
#include "dose/dose_state.h"

namespace zev {

class Clock;
class Interaction;

// The texts of the window's edit fields.
struct DozaFieldTexts {
    std::string exposure;      // "Экспозиция, сек"
    std::string windowLength;  // "Длина окна"
    std::string artLimit;      // "Дов. интервал"
    std::string lim1;          // "I порог"
    std::string lim2;          // "II порог"
    std::string lim3;          // "III порог"
};

class DoseMeasurement {
  public:
    static constexpr int kMaxExposure = 100;
    static constexpr std::size_t kMaxLines = 1002;
    static constexpr uint8_t kSettleToChannelII = 150;
    static constexpr uint8_t kSettleToChannelI = 50;
    // Tab stops of the protocol list, dialog units.
    static constexpr std::array<int, 6> kTabStops{1, 15, 85, 125, 165, 210};
    static constexpr std::string_view kListHeader =
        "  N  Дата   Время  Эксп. Результат  Среднее  Отклонение,%  P,%";

    // Sets the window up: switches the dose channels on, reads section "doza" of `iniPath` into
    // the shared state and the fields, and installs the beeper.
    DoseMeasurement(DoseState& state, DoseDevice& device, BatteryPollRequester& battery,
                    Beeper& beeper, Interaction& ui, const Clock& clock,
                    std::filesystem::path iniPath);
    // Destruction closes the window the same way close() does.
    ~DoseMeasurement();
    DoseMeasurement(const DoseMeasurement&) = delete;
    DoseMeasurement& operator=(const DoseMeasurement&) = delete;

    DozaFieldTexts fields;
    bool continuousChecked() const { return continuousBox_; }

    enum class TickResult { Running, Closed };
    // The 100 ms timer. A window found invisible closes itself. A tick that arrives while a
    // previous one is still inside a message box is ignored.
    TickResult tick(bool windowVisible = true);

    void start();                          // "Пуск"
    void continuousClicked(bool checked);  // "Непрерывно"
    void resetProtocol();                  // "Сброс протокола"
    void deleteLine(int index);            // "Удалить" on the selected line
    void soundClicked(bool checked);       // "Включить"
    // "Сохранить отчет" after the file dialog; false when the report could not be written.
    bool saveReport(std::string_view chosenName);
    // Writes the settings when the fields are valid and removes the beeper; a second call does
    // nothing.
    void close();
    bool closed() const { return closed_; }

    std::string timerText() const;   // "Таймер: %3d"
    std::string resultText() const;  // the exposure result, "%.3f"
    const std::deque<std::string>& lines() const { return lines_; }
    int selectedLine() const { return selected_; }
    // Grows whenever lines() changes, so a list box can tell when to reload.
    uint64_t linesRevision() const { return linesRevision_; }
    bool soundChecked() const { return state_.SoundOn; }

    bool running() const { return running_; }
    int exposureLength() const { return exposureLength_; }
    int windowLength() const { return windowLength_; }
    int readingIndex() const { return readingIndex_; }
    int windowFill() const { return fill_; }
    double exposureResult() const { return exposureResult_; }
    double artLimit() const { return artLimit_; }
    int lineNumber() const { return lineNumber_; }

  private:
    enum class ExposureCheck { With, Without };
    bool readFields(ExposureCheck check);
    bool startExposure(ExposureCheck check);
    bool acceptReading(double& s);
    void pollBattery();
    void setAlarmLevel(double s);
    void addResultLine(double e);
    bool writeSettings();

    DoseState& state_;
    DoseDevice& device_;
    BatteryPollRequester& battery_;
    Beeper& beeper_;
    Interaction& ui_;
    const Clock& clock_;
    std::filesystem::path iniPath_;

    bool continuousBox_ = false;
    bool closed_ = false;
    bool inTick_ = false;

    int16_t exposureLength_ = 1;
    std::array<double, kMaxExposure + 1> readings_{};
    int16_t readingIndex_ = 0;
    double exposureResult_ = 0.0;
    std::tm startTime_{};

    int16_t windowLength_ = 20;
    std::array<double, 101> window_{};
    int16_t fill_ = 0;
    int16_t writePos_ = 0;
    double mean_ = 0.0;
    double variance_ = 0.0;
    bool series_ = false;
    int16_t lineNumber_ = 0;
    double artLimit_ = 0.95;
    bool running_ = false;

    std::deque<std::string> lines_;
    int selected_ = -1;
    uint64_t linesRevision_ = 0;
};

}  // namespace zev
