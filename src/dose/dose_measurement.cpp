/*
 * Runs a dose-rate measurement as a state machine driven by a timer tick. A tick either discards a
 * settling reading, closes a hidden window, idles, or takes one reading through channel choice,
 * battery polling, alarm level and trend into the current exposure. A full exposure is averaged
 * into a protocol line, and in continuous mode the next one starts inside the same tick. With a
 * device that reads ahead, the reading is posted on one tick and consumed by a later one, so
 * nextReading() has to predict what tick() will read. The channel, limits and alarm level live in
 * the shared DoseState, where the beeper picks up the level.
 */
#include "dose/dose_measurement.h"

#include <algorithm>

#include <cmath>
#include <utility>

#include "dose/critical_values.h"
#include "dose/dose_settings.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

constexpr const char* kErrorCaption = "Ошибка";
constexpr const char* kMeasurementEnded = "измерение окончено";

// The first `n` bytes of a field's text, as the edit controls were read.
std::string_view fieldPrefix(std::string_view text, std::size_t n) {
    return text.substr(0, std::min(n, text.size()));
}

std::string twoDigits(int v) {
    return v < 10 ? cformat("0%d", v) : cformat("%d", v);
}

// A text file of the system: CP1251 with CR LF.
std::string toDosText(std::string_view utf8) {
    // Converting first makes each character one byte, so the loop can put a CR before each LF
    // without touching the encoding.
    const std::string bytes = utf8ToCp1251(utf8);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

DoseMeasurement::DoseMeasurement(DoseState& state, DoseDevice& device,
                                 BatteryPollRequester& battery, Beeper& beeper, Interaction& ui,
                                 const Clock& clock, std::filesystem::path iniPath)
    : state_(state),
      device_(device),
      battery_(battery),
      beeper_(beeper),
      ui_(ui),
      clock_(clock),
      iniPath_(std::move(iniPath)) {
    // Room for the whole ring is taken here, so later push_back calls do not reallocate.
    trend_.reserve(kTrendCapacity);
    device_.enableDoseChannels(1);
    state_.DoseChannel = DoseState::kChannelI;

    const Profile ini = Profile::load(iniPath_);
    loadDoseSettings(ini, state_);
    state_.Lim1 = readDozaNumber(ini, "Lim1", "0.30");
    state_.Lim2 = readDozaNumber(ini, "Lim2", "30.0");
    state_.Lim3 = readDozaNumber(ini, "Lim3", "300.0");
    state_.SoundOn = truncToInt32(readDozaNumber(ini, "SoundFlag", "1")) != 0;
    // The lengths are not range-checked here. They reach the edit fields as text, and start()
    // validates that text before a measurement can run.
    windowLength_ = truncToInt16(readDozaNumber(ini, "WinSize", "20"));
    exposureLength_ = truncToInt16(readDozaNumber(ini, "ExpTime", "1"));
    artLimit_ = readDozaNumber(ini, "ArtLimit", "0.95");
    alarmLogInReport_ = ini.getInt(kDozaSection, "AlarmLogReport", 0) != 0;

    fields.lim1 = cformat("%.2f", state_.Lim1);
    fields.lim2 = cformat("%.2f", state_.Lim2);
    fields.lim3 = cformat("%.2f", state_.Lim3);
    fields.windowLength = cformat("%d", windowLength_);
    fields.artLimit = cformat("%.2f", artLimit_);
    fields.exposure = cformat("%d", exposureLength_);

    if (!beeper_.installed()) beeper_.install();
}

DoseMeasurement::~DoseMeasurement() {
    // close() may still use the beeper, the interaction object and the shared state, so all of
    // them must outlive this object.
    close();
}

// Parses all fields before judging any. The three limits go straight into the shared state, so
// they change even when a length is refused; the lengths and the confidence limit are assigned
// only after every check has passed.
bool DoseMeasurement::readFields(ExposureCheck check) {
    state_.Lim1 = textToNumber(fieldPrefix(fields.lim1, 20));
    state_.Lim2 = textToNumber(fieldPrefix(fields.lim2, 20));
    state_.Lim3 = textToNumber(fieldPrefix(fields.lim3, 20));
    const double exposure = textToNumber(fieldPrefix(fields.exposure, 200));
    const double window = textToNumber(fieldPrefix(fields.windowLength, 200));
    const double art = textToNumber(fieldPrefix(fields.artLimit, 200));

    const char* error = nullptr;
    if (check == ExposureCheck::With) {
        // The untruncated number is compared: 100.5 is refused, 0.9 is refused, and 1.9 passes and
        // becomes 1. The upper bound also keeps the reading index inside readings_.
        if (exposure > kMaxExposure)
            error = "Слишком большое время экспозиции";
        else if (exposure < 1)
            error = "Время экспозиции должно быть не менее 1 сек.";
    }
    if (!error) {
        if (window < 1)
            error = "Длина окна должна быть не менее 1.";
        else if (window > kMaxWindowLength)
            error = "Слишком большая длина окна";
    }
    if (error) {
        // Unticking the box stops the series from carrying on with a refused value.
        continuousBox_ = false;
        ui_.message(error, kErrorCaption, Buttons::Ok, Icon::None);
        return false;
    }
    windowLength_ = truncToInt16(window);
    // Between the exposures of a series the exposure field is ignored, so an edit there takes
    // effect with the next start().
    if (check == ExposureCheck::With) exposureLength_ = truncToInt16(exposure);
    artLimit_ = art;
    return true;
}

bool DoseMeasurement::startExposure(ExposureCheck check) {
    const int16_t oldExposure = exposureLength_;
    const int16_t oldWindow = windowLength_;
    if (!readFields(check)) {
        // A refused continuation ends the measurement, while a refused start leaves running_ as it
        // was.
        if (check == ExposureCheck::Without) running_ = false;
        return false;
    }
    // Results averaged over another number of readings, or a window of another length, cannot be
    // compared with the stored ones, so the statistics begin again.
    if (exposureLength_ != oldExposure || windowLength_ != oldWindow) fill_ = 0;
    // The box is latched for the whole exposure: ticking it halfway lets the measurement go on
    // afterwards, but the current result is still recorded as a single one.
    series_ = continuousBox_;
    readingIndex_ = 0;
    running_ = true;
    const std::time_t now = clock_.wallTime();
    // The protocol line is written when the exposure ends but shows this starting time.
    localtime_r(&now, &startTime_);
    return true;
}

void DoseMeasurement::start() {
    if (closed_) return;
    fill_ = 0;
    // addResultLine() increments before printing, so the first line of a series gets number 1.
    lineNumber_ = 0;
    startExposure(ExposureCheck::With);
}

void DoseMeasurement::continuousClicked(bool checked) {
    if (closed_) return;
    continuousBox_ = checked;
    // While an exposure is running the box alone is enough: tick() looks at it when the exposure
    // is complete.
    if (checked && !running_) start();
}

void DoseMeasurement::resetProtocol() {
    if (closed_) return;
    if (ui_.message("Произвести сброс данных?", "Сброс протокола дозы", Buttons::YesNo,
                    Icon::Exclamation) != Answer::Yes)
        return;
    // Only the protocol and its statistics are cleared; the trend and the alarm log keep their
    // contents. A new measurement follows at once.
    lineNumber_ = 0;
    fill_ = 0;
    lines_.clear();
    selected_ = -1;
    ++linesRevision_;
    start();
}

void DoseMeasurement::deleteLine(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= lines_.size()) return;
    // Removes the text only. The result stays in the sliding window and the other lines keep their
    // numbers.
    lines_.erase(lines_.begin() + index);
    selected_ = -1;
    ++linesRevision_;
}

void DoseMeasurement::soundClicked(bool checked) {
    state_.SoundOn = checked;
}

// Step 4 of the tick: one reading of the channel the mode asks for. Returns whether the reading
// is accepted; `s` is the dose rate.
bool DoseMeasurement::acceptReading(double& s) {
    auto convert = [](double raw, double k) {
        // A value that is not a finite number is a device fault; take it as "nothing ready".
        const double v = raw * k;
        // The -1 joins the device's own "no new reading" answer, so both take the same rejecting
        // path.
        return std::isfinite(v) ? v : -1.0;
    };
    auto offset = [](double v, double delta) {
        v -= delta;
        // A rate below the background offset counts as 0, never as a negative dose rate.
        return v < 0.0 ? 0.0 : v;
    };
    switch (state_.ChannelMode) {
        case DoseState::kModeChannelIOnly: {
            s = convert(device_.readChannelI(0), state_.kdoza);
            // Must be decided before offset(), which turns the -1 of a missing reading into 0 and
            // would make it look valid.
            const bool ok = s >= 0.0;
            s = offset(s, state_.Delta1);
            state_.DoseChannel = DoseState::kChannelI;
            return ok;
        }
        case DoseState::kModeChannelIIOnly: {
            s = convert(device_.readChannelII(0), state_.k2doza);
            const bool ok = s >= 0.0;
            s = offset(s, state_.Delta2);
            state_.DoseChannel = DoseState::kChannelII;
            return ok;
        }
        default:
            break;
    }
    bool accepted = false;
    if (state_.DoseChannel != DoseState::kChannelII) {
        s = convert(device_.readChannelI(0), state_.kdoza);
        // Leaves before any switching, so a missing reading cannot change the channel.
        if (s < 0.0) return false;
        // An exact 0 on the low channel means it is saturated, not that there is no radiation.
        if (s == 0.0) state_.DoseChannel = DoseState::kChannelII;
        // Has to follow the test for an exact 0, because it also turns readings below Delta1 into
        // 0.
        s = offset(s, state_.Delta1);
        if (s >= state_.LimA) {
            state_.DoseChannel = DoseState::kChannelII;
            // The reading that causes the switch still counts if it is below LimC. With LimA = 100
            // and LimC = 120, a value of 110 switches and is accepted, while 130 switches and is
            // dropped.
            accepted = s < state_.LimC;
        } else {
            accepted = true;
        }
        if (state_.DoseChannel == DoseState::kChannelII) {
            state_.settling = true;
            state_.settlingCountdown = kSettleToChannelII;
        }
    } else {
        s = convert(device_.readChannelII(0), state_.k2doza);
        if (s < 0.0) return false;
        s = offset(s, state_.Delta2);
        // Channel II is kept only above LimB. With LimB below LimA, a rate between the two stays
        // on whichever channel is active instead of flipping back and forth.
        if (s > state_.LimB) {
            accepted = true;
        } else {
            state_.DoseChannel = DoseState::kChannelI;
            // At or below LimB the channel goes back to I, yet the reading itself is still used
            // when it exceeds LimD.
            accepted = s > state_.LimD;
        }
        if (state_.DoseChannel == DoseState::kChannelI) {
            state_.settling = true;
            state_.settlingCountdown = kSettleToChannelI;
        }
    }
    return accepted;
}

void DoseMeasurement::pollBattery() {
    // Called after a reading has been accepted, so the period is counted in accepted readings, not
    // in ticks; settling time does not count.
    ++state_.batteryPollCounter;
    if (state_.DoseChannel == DoseState::kChannelII) {
        if (!state_.BatteryPollAtHighDose) {
            state_.batteryPollCounter = 0;
        } else if (state_.batteryPollCounter > 10 * DoseState::kBatteryPollPeriod) {
            state_.batteryPollCounter = 0;
            battery_.requestBatteryPoll(true);
        }
    } else if (state_.batteryPollCounter > DoseState::kBatteryPollPeriod) {
        state_.batteryPollCounter = 0;
        battery_.requestBatteryPoll(false);
    }
}

// The tests run upwards and the last one that holds wins; a rate equal to a limit does not exceed
// it. With limits 0.30, 30 and 300, a rate of 35 gives level 2.
void DoseMeasurement::setAlarmLevel(double s) {
    uint8_t level = 0;
    if (s > state_.Lim1) level = 1;
    if (s > state_.Lim2) level = 2;
    if (s > state_.Lim3) level = 3;
    state_.AlarmLevel = level;
    // The shared level is refreshed by each reading, but the log gets an entry only when the level
    // differs from the last recorded one.
    if (level == recordedLevel_) return;
    recordedLevel_ = level;
    // A string_view need not end in a null character, which %s relies on, hence the temporary
    // strings; they live until the call is finished.
    logAlarmLevel(cformat("%s, канал %s, %.3f мкЗв/час", std::string(alarmLevelName(level)).c_str(),
                          std::string(channelName(state_.DoseChannel)).c_str(), s));
}

void DoseMeasurement::logAlarmLevel(const std::string& what) {
    // Every change of the level is recorded with its time: a PC without a speaker would
    // otherwise keep no trace of an alarm.
    const std::time_t now = clock_.wallTime();
    std::tm t{};
    localtime_r(&now, &t);
    // Dropping the oldest entry before adding keeps the log at kMaxLines at most.
    if (alarmLog_.size() > kMaxLines - 1) alarmLog_.pop_front();
    alarmLog_.push_back(cformat("%s.%s %s:%s:%s\tУровень тревоги: %s", twoDigits(t.tm_mday).c_str(),
                                twoDigits(t.tm_mon + 1).c_str(), twoDigits(t.tm_hour).c_str(),
                                twoDigits(t.tm_min).c_str(), twoDigits(t.tm_sec).c_str(),
                                what.c_str()));
    ++alarmLogRevision_;
}

std::string_view DoseMeasurement::alarmLevelName(int level) {
    static constexpr std::string_view names[] = {"нет", "I", "II", "III"};
    return names[std::clamp(level, 0, 3)];
}

std::string_view DoseMeasurement::channelName(uint8_t channel) {
    return channel == DoseState::kChannelII ? "II" : "I";
}

void DoseMeasurement::addTrendPoint(double s) {
    const TrendPoint p{clock_.monotonicMs(), s, state_.DoseChannel};
    if (trend_.size() < kTrendCapacity) {
        trend_.push_back(p);
    } else {
        // Once the ring is full, trendStart_ marks the oldest point. The 3601st point overwrites
        // slot 0 and moves the start to 1, so trendAt(0) then returns slot 1.
        trend_[trendStart_] = p;
        trendStart_ = (trendStart_ + 1) % trend_.size();
    }
    ++trendRevision_;
}

DoseMeasurement::TickResult DoseMeasurement::tick(bool windowVisible) {
    if (closed_) return TickResult::Closed;
    if (inTick_) return TickResult::Running;
    // A message box opened inside a tick can let further timer ticks in; the flag turns them away.
    // The destructor clears it on every way out, including an exception.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(inTick_);

    // Settling comes before the visibility and running tests, so a hidden window closes only after
    // settling is over. The readings are thrown away and the alarm level holds its last value.
    if (state_.settling) {
        if (state_.DoseChannel == DoseState::kChannelII)
            device_.readChannelII(0);
        else
            device_.readChannelI(0);
        // Tested before the decrement, so a countdown of 150 discards 151 ticks, about 15 s at 100
        // ms, and one of 50 discards 51.
        if (state_.settlingCountdown == 0) state_.settling = false;
        --state_.settlingCountdown;
        return TickResult::Running;
    }
    if (!windowVisible) {
        close();
        return TickResult::Closed;
    }
    if (!running_) {
        // The level falls with the end of the measurement as it would with a low reading: the
        // log says so, or the next alarm would follow the last one as if it had never ended.
        state_.AlarmLevel = 0;
        if (recordedLevel_ != 0) {
            recordedLevel_ = 0;
            logAlarmLevel(
                cformat("%s, %s", std::string(alarmLevelName(0)).c_str(), kMeasurementEnded));
        }
        return TickResult::Running;
    }
    double s = 0.0;
    // A rejected reading does not advance the exposure, which therefore lasts until enough
    // readings are accepted, however long that takes.
    if (!acceptReading(s)) return TickResult::Running;
    pollBattery();
    setAlarmLevel(s);
    addTrendPoint(s);

    // The index stays below exposureLength_ here, because a finished exposure either restarts at 0
    // or stops the measurement.
    readings_[static_cast<std::size_t>(readingIndex_)] = s;
    ++readingIndex_;
    if (readingIndex_ >= exposureLength_) {
        double sum = 0.0;
        for (int i = 0; i < readingIndex_; ++i)
            sum += readings_[static_cast<std::size_t>(i)];
        exposureResult_ = sum / readingIndex_;
        if (exposureLength_ > 20 && state_.DoseChannel == DoseState::kChannelI &&
            state_.ChannelMode == DoseState::kModeAutomatic)
            device_.readTemperature();
        // Must precede startExposure(), which overwrites the start time and the series flag and
        // may empty the window this result belongs to.
        addResultLine(exposureResult_);
        if (continuousBox_)
            startExposure(ExposureCheck::Without);
        else
            running_ = false;
    }
    return TickResult::Running;
}

// Repeats the decisions of tick() in the same order without changing anything. A change to the
// branches there must be made here too, or the posted channel will not be the one the tick reads.
std::optional<uint8_t> DoseMeasurement::nextReading(bool windowVisible) const {
    if (closed_ || inTick_) return std::nullopt;
    if (state_.settling)
        return state_.DoseChannel == DoseState::kChannelII ? DoseState::kChannelII
                                                           : DoseState::kChannelI;
    if (!windowVisible || !running_) return std::nullopt;
    switch (state_.ChannelMode) {
        case DoseState::kModeChannelIOnly:
            return DoseState::kChannelI;
        case DoseState::kModeChannelIIOnly:
            return DoseState::kChannelII;
        default:
            break;
    }
    return state_.DoseChannel != DoseState::kChannelII ? DoseState::kChannelI
                                                       : DoseState::kChannelII;
}

DoseMeasurement::TickResult DoseMeasurement::deliver() {
    if (closed_) return TickResult::Closed;
    if (!readingPosted_ || inTick_) return TickResult::Running;
    switch (device_.postedReading()) {
        case DoseDevice::PostedReading::Waiting:
        case DoseDevice::PostedReading::Stalled:
            // The posted mark stays set, so tickPosted() neither posts again nor reads the device
            // directly until the answer is in.
            return TickResult::Running;
        default:
            break;
    }
    readingPosted_ = false;
    TickResult result = TickResult::Running;
    // The visibility is the one seen when the reading was posted, so the tick follows the path for
    // which the channel was chosen.
    device_.withPostedReading([&] { result = tick(postedVisible_); });
    return result;
}

DoseMeasurement::TickResult DoseMeasurement::tickPosted(bool windowVisible) {
    if (closed_) return TickResult::Closed;
    if (inTick_) return TickResult::Running;
    // The outstanding answer is consumed first, because its tick may switch the channel or end the
    // measurement, and the next request depends on that.
    if (deliver() == TickResult::Closed) return TickResult::Closed;
    if (readingPosted_) return TickResult::Running;
    if (const std::optional<uint8_t> channel = nextReading(windowVisible);
        channel && device_.postReading(*channel)) {
        readingPosted_ = true;
        postedVisible_ = windowVisible;
        return TickResult::Running;
    }
    // Reached when the tick needs no reading, such as closing or idling, or when the device did
    // not take the request and has to be read directly.
    return tick(windowVisible);
}

void DoseMeasurement::addResultLine(double e) {
    double deviation = 0.0;
    // With no earlier results there is no mean to compare with; 0 makes the deviation below come
    // out as 0.
    if (fill_ == 0) mean_ = 0.0;
    ++lineNumber_;
    // Line numbers have three digits: 999 is followed by 0.
    if (lineNumber_ > 999) lineNumber_ = 0;

    double p = 0.0;
    if (series_) {
        const int L = windowLength_;
        if (fill_ == 0) writePos_ = 0;
        window_[static_cast<std::size_t>(writePos_)] = e;
        if (fill_ < L) ++fill_;
        ++writePos_;
        // The write position wraps at the current length L, so the newest result replaces the
        // oldest once the window is full.
        if (writePos_ > L - 1) writePos_ = 0;

        // The test compares with the window as it was before this result.
        double t = 0.0;
        // A zero variance would mean dividing by zero; t then stays 0 and nothing is flagged.
        if (variance_ != 0.0 && fill_ >= L)
            t = std::fabs(e - mean_) / std::sqrt(variance_) *
                std::sqrt(static_cast<double>(L) / (L + 1));
        // Relative to the mean before this result: a mean of 0.200 and a result of 0.250 give 25.0
        // %.
        deviation = mean_ != 0.0 ? (e - mean_) / mean_ * 100.0 : 0.0;

        double sum = 0.0;
        for (int i = 0; i < fill_; ++i)
            sum += window_[static_cast<std::size_t>(i)];
        // Recomputed from the stored results each time, so rounding errors do not build up over a
        // long series.
        mean_ = sum / fill_;
        double squares = 0.0;
        for (int i = 0; i < fill_; ++i) {
            const double d = window_[static_cast<std::size_t>(i)] - mean_;
            squares += d * d;
        }
        // Divides by the count, not the count less one; the critical values are scaled for exactly
        // this form.
        variance_ = squares / fill_;

        if (fill_ == L) {
            const auto& row = criticalValues()[static_cast<std::size_t>(L - 1)];
            int c = 0;
            // The row does not decrease, so c ends as the number of columns that t exceeds.
            // Passing columns 0 to 50 (up to 0.950) gives c = 51 and p = 0.951; passing all 100
            // gives exactly 1.0.
            while (c < kConfidenceSteps &&
                   static_cast<double>(row[static_cast<std::size_t>(c)]) < t)
                ++c;
            if (c >= 1) p = (900 + c) / 1000.0;
        }
    } else {
        // A single result has no statistics: it is its own mean, carries number 0 and leaves the
        // window empty for the next series.
        variance_ = 0.0;
        fill_ = 0;
        lineNumber_ = 0;
        mean_ = e;
    }

    const std::string head =
        cformat("%3d\t%s.%s %s:%s:%s %3d\t%9.3f\t%9.3f\t%6.1f", lineNumber_,
                twoDigits(startTime_.tm_mday).c_str(), twoDigits(startTime_.tm_mon + 1).c_str(),
                twoDigits(startTime_.tm_hour).c_str(), twoDigits(startTime_.tm_min).c_str(),
                twoDigits(startTime_.tm_sec).c_str(), exposureLength_, e, mean_, deviation);
    std::string line;
    // The extra column appears once p reaches the chosen limit. With a limit of 0.95, p = 0.951
    // prints 4.9, the remaining chance in percent, and p = 1.0 prints "< 0.1".
    if (artLimit_ > p)
        line = head;
    else if (p < 1.0)
        line = head + cformat("\t%4.1f", (1.0 - p) * 100.0);
    else
        line = head + "\t< 0.1";

    if (lines_.size() > kMaxLines - 1) lines_.pop_front();
    lines_.push_back(std::move(line));
    // The newest line becomes the selected one, which also replaces an index made stale by
    // dropping the first line.
    selected_ = static_cast<int>(lines_.size()) - 1;
    ++linesRevision_;
}

std::string DoseMeasurement::timerText() const {
    // Shows accepted readings of the current exposure, so it stands still while a channel settles.
    return cformat("Таймер: %3d", readingIndex_);
}

std::string DoseMeasurement::resultText() const {
    return cformat("%.3f", exposureResult_);
}

bool DoseMeasurement::saveReport(std::string_view chosenName) {
    std::string name(chosenName);
    // A file mask left in the name is cut at the star: "dose.*" becomes "dose.TXT".
    const auto star = name.find('*');
    // A report is a text file: a name typed without an extension gets the one of the list.
    if (star != std::string::npos)
        name = name.substr(0, star) + "TXT";
    else if (!name.empty() && std::filesystem::path(name).extension().empty())
        name += ".TXT";

    std::string text =
        "\n\n Протокол измерения мощности эвивалентной дозы:\n\n      Дата     Время  Эксп. "
        "Результат   Среднее Рассеяние\n\n";
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    text += "\n\n";
    if (alarmLogInReport_ && !alarmLog_.empty()) {
        text += " Смена уровня тревоги:\n\n";
        for (const std::string& line : alarmLog_) {
            text += line;
            text += '\n';
        }
        text += "\n\n";
    }
    if (!writeFileAtomic(std::filesystem::path(name), toDosText(text))) {
        ui_.message("Указанный файл отчета создать не удалось", kErrorCaption, Buttons::Ok,
                    Icon::None);
        return false;
    }
    return true;
}

bool DoseMeasurement::writeSettings() {
    // Starts from the file's present contents and sets only the keys below; Delta1, Delta2 and
    // AlarmLogReport are not among them.
    Profile ini = Profile::load(iniPath_);
    const std::pair<const char*, double> values[] = {
        {"Lim1", state_.Lim1},   {"Lim2", state_.Lim2},     {"Lim3", state_.Lim3},
        {"kdoza", state_.kdoza}, {"k2doza", state_.k2doza}, {"LimA", state_.LimA},
        {"LimB", state_.LimB},   {"LimC", state_.LimC},     {"LimD", state_.LimD},
    };
    for (const auto& [key, v] : values)
        ini.setString(kDozaSection, key, cformat("%f", v));
    ini.setString(kDozaSection, "SoundFlag", state_.SoundOn ? "1" : "0");
    ini.setString(kDozaSection, "WinSize", cformat("%d", windowLength_));
    ini.setString(kDozaSection, "ExpTime", cformat("%d", exposureLength_));
    ini.setString(kDozaSection, "ArtLimit", cformat("%f", artLimit_));
    return ini.save(iniPath_);
}

void DoseMeasurement::close() {
    if (closed_) return;
    // Set before anything that can open a message box, so a tick or a second close() arriving
    // meanwhile returns at once.
    closed_ = true;
    state_.DoseChannel = DoseState::kChannelI;
    beeper_.speakerOff();
    if (beeper_.installed()) {
        // An invalid window length skips the write, and the settings file keeps its earlier
        // values; closing goes on either way.
        if (readFields(ExposureCheck::Without) && !writeSettings())
            reportSettingsWriteFailure(ui_, iniPath_);
        beeper_.remove();
    }
    running_ = false;
    state_.AlarmLevel = 0;
}

}  // namespace zev
