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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One accepted reading of the session, for the trend plot.
struct TrendPoint {
    int64_t ms = 0;     // the clock's monotonic time of the reading
    double rate = 0.0;  // µSv/h
    uint8_t channel = DoseState::kChannelI;
};

class DoseMeasurement {
  public:
    static constexpr int kMaxExposure = 100;
    static constexpr std::size_t kMaxLines = 1002;
    // Readings kept for the trend plot; older ones give way (an hour at one reading a second).
    static constexpr std::size_t kTrendCapacity = 3600;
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
    // The tick for a device that reads ahead (DoseDevice::postReading): it runs the tick whose
    // reading the previous one posted, once the answer has come, then posts the reading of this
    // one, so the window never waits on the device. While the answer is still out it does
    // nothing: there is no new reading to show. A device that does not read ahead is read at
    // once, as tick() does.
    TickResult tickPosted(bool windowVisible = true);
    // Runs the tick of a posted reading whose answer has come (when the device wakes the window).
    TickResult deliver();
    // The dose channel (DoseState::kChannelI/II) the next tick reads, none when it reads none.
    std::optional<uint8_t> nextReading(bool windowVisible) const;
    // What is wrong with the device, empty while it answers sanely.
    std::string deviceFault() const { return device_.fault(); }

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

    // The readings of the session, oldest first.
    std::size_t trendSize() const { return trend_.size(); }
    const TrendPoint& trendAt(std::size_t i) const {
        return trend_[(trendStart_ + i) % trend_.size()];
    }
    // Grows with every reading, so a plot can tell when to repaint.
    uint64_t trendRevision() const { return trendRevision_; }

    // Every change of the alarm level while measuring, with its time: "dd.mm hh:mm:ss\t
    // Уровень тревоги: II, канал I, 0.853 мкЗв/час", and its fall when the measurement ends
    // ("... Уровень тревоги: нет, измерение окончено"). Kept beside the exposure lines (whose
    // numbering and statistics it leaves alone) and shown by the window under them. The report
    // ends with it only when [doza] AlarmLogReport=1: by default the report keeps its own
    // layout. At most kMaxLines, the oldest give way.
    const std::deque<std::string>& alarmLog() const { return alarmLog_; }
    uint64_t alarmLogRevision() const { return alarmLogRevision_; }

    // "нет", "I", "II", "III": the alarm level in words.
    static std::string_view alarmLevelName(int level);
    static std::string_view channelName(uint8_t channel);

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
    void logAlarmLevel(const std::string& what);
    void addResultLine(double e);
    void addTrendPoint(double s);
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
    bool readingPosted_ = false;
    bool postedVisible_ = true;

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

    // A ring of at most kTrendCapacity points, its room taken at once so a long session does
    // not grow.
    std::vector<TrendPoint> trend_;
    std::size_t trendStart_ = 0;
    uint64_t trendRevision_ = 0;
    // The level the alarm log last recorded while measuring.
    uint8_t recordedLevel_ = 0;
    std::deque<std::string> alarmLog_;
    bool alarmLogInReport_ = false;
    uint64_t alarmLogRevision_ = 0;
};

}  // namespace zev
