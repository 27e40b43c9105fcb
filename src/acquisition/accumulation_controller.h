#pragma once
// The accumulation panel's logic: it runs exposures on the spectrometer through the driver
// binding, keeps the accumulation window's spectrum and the three indicators up to date, corrects
// the live time for dead time, finishes an accumulation (measured copy, smoothing, stabilization)
// and polls the battery and the detector temperature.
//
// It is a state machine without a window: the panel forwards its buttons, its timers (the
// indication timer whose period the controller sets, and the 10 s poll timer) and shows
// indicators() after each call. Time comes from the injected clock; the stop wait sleeps through
// `pause`, so tests step the clock instead of waiting.
//
// Units: seconds (exposures, live and elapsed time), milliseconds (timer periods), microseconds
// (dead-time constants), volts, degrees Celsius.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/accumulation_journal.h"
#include "acquisition/driver_binding.h"
#include "acquisition/driver_entry.h"
#include "dose/dose_device.h"

namespace zev {

class Clock;
class Frame_qel;
class Interaction;
class Kal_qel;
class Speaker;
class TFrameDocument;
struct DoseState;
struct FilterSettings;
struct Paths;
struct StabilizationContext;

// Program-wide values the panel reads (main settings file).
struct AccumulationSettings {
    int32_t indicationPeriod = 1;    // qeldriver IndPeriod, s; used within 1 ... 3600
    double irqWorkTime = 0.0;        // badtime IRQ_work_time, µs per registered pulse
    double chanelConvertTime = 0.0;  // badtime Chanel_Convert_time, µs per channel of a pulse
    bool disableAdvHard = false;     // main DisableAdvHardFlag
    // qeldriver JrnPeriod: seconds between journal writes of a running accumulation; 0 writes
    // none.
    int32_t journalPeriod = 10;
};

// What the panel's window does for the controller.
class AccumulationHost {
  public:
    virtual ~AccumulationHost() = default;
    // Window timer 1: (re)start with this period, or stop it.
    virtual void startIndicationTimer(int64_t periodMs) = 0;
    virtual void stopIndicationTimer() = 0;
    virtual void repaintIncremental() = 0;  // command 24366 to the accumulation view
    virtual void smoothAccumulation() = 0;  // command 10050 to the accumulation view
};

struct AccumulationContext {
    TFrameDocument& document;  // the standard buffer "Накопление"
    Kal_qel& kal;
    const StabilizationContext& stabilization;
    const FilterSettings& filter;  // smoothing after accumulation
    DoseState& dose;
    Speaker& speaker;
    Interaction& ui;
    const Clock& clock;
    AccumulationHost& host;
    const Paths& paths;
    std::vector<std::filesystem::path> driverDirs;  // the program's driver folders
};

struct AccumulationIndicators {
    std::string count;  // control 106, "%lu"
    std::string rate;   // control 107, "%lu"
    std::string time;   // control 108, "%8lu"
    // Of the preset exposure (real time): what is left, "%lu" seconds, and the part done in
    // thousandths; empty and 0 without an exposure.
    std::string remaining;
    int progressPermille = 0;
    // The part of the real time lost to dead time, "%.1f" percent; empty before any real time.
    std::string deadTime;
    // The last device fault of the module (Nak_qel::lastFault), empty while there is none.
    std::string deviceFault;
};

class AccumulationController : public BatteryPollRequester {
  public:
    static constexpr int64_t kEndStepMs = 502;
    static constexpr int64_t kStopWaitMs = 15000;
    static constexpr int kEndToneHz = 1000;
    static constexpr int kLowBatteryToneHz = 800;
    static constexpr int kEmptyBatteryToneHz = 1500;
    static constexpr double kBatteryLow = 5.5;
    static constexpr double kBatteryEmpty = 5.0;
    static constexpr std::size_t kMaxExposureText = 255;

    // Construction of the panel: binds the driver of `entry` (the binding message when that
    // fails), starts and stops an empty exposure and reads the battery twice. The panel's window
    // runs the 10 s poll timer itself.
    //
    // `postedStartUp` (the panel): the controller is in the posted-polls mode from the start,
    // the calls after the module's loading go to the driver's worker in one go, and their part
    // of the construction runs when their answers have come, through deliver(); until then the
    // device counts as being bound (startingUp()).
    AccumulationController(AccumulationContext context, AccumulationSettings settings,
                           const DriverEntry& entry, bool postedStartUp = false);
    bool startingUp() const { return startUpPoll_ != nullptr; }
    // A running accumulation is stopped; the binding is released.
    ~AccumulationController() override;
    AccumulationController(const AccumulationController&) = delete;
    AccumulationController& operator=(const AccumulationController&) = delete;

    // Binds the driver of another entry (the old one is released).
    //
    // With posted polls, rebind(), start(), reset() after its question, applyExposure() and
    // continueAccumulation() never wait on the module either: each is a command whose calls go
    // to the driver's worker once what was asked before it has been answered and taken, and
    // whose code runs on their answers (deliver()), so the device sees the calls of direct
    // commands in their order. While one is on its way the ticks and battery polls are skipped
    // and Пуск/Стоп/Сброс/Продолжить wait (controlsEnabled()).
    void rebind(const DriverEntry& entry);

    // The exposure field (control 101): only digits and blanks are kept, at most 255.
    void setExposureText(std::string_view text);
    const std::string& exposureText() const { return exposureText_; }
    // The field as a decimal integer, saturating; unreadable text gives 0.
    int32_t exposure() const;

    void start();  // "Пуск"
    // Before another spectrum goes into the window, and whatever relies on the accumulation
    // having ended: a stop still on its way is completed first.
    void stop();
    // "Стоп" of the panel. With posted polls its calls go to the driver's worker and the stop
    // completes (the spectrum read, the end of the accumulation, the journal removed) when
    // their answers have come, through deliver(); the ticks and polls of the meantime are
    // skipped. Otherwise as stop().
    void requestStop();
    // A requested stop whose answers have not come yet.
    bool stopping() const { return stopPoll_ != nullptr; }
    // Waits for the requested stop's answers (up to the call time-out beyond the stop's own
    // wait) and completes it.
    void completeStop();
    // A command on its way.
    bool commandPending() const { return !commands_.empty(); }
    // Completes, in their order, the polls, the stop and the commands still on their way, each
    // waited for up to the call time-out (what needs the accumulation ended asks this first).
    void completePending() { settle(); }
    void reset();          // "Сброс"
    void applyExposure();  // Enter in the panel: the exposure to the device's preset
    // Window timer 1. With posted polls it hands the tick's device calls to the driver's worker
    // and the tick runs when their answers have come (deliver()); a tick that finds the answers
    // of the previous one still out does nothing.
    void tick();

    // The panel's mode: the timer ticks, the battery poll and the dose readings never wait on
    // the module; they run on the answers once these have come, and the device's message boxes
    // wait for the panel (Nak_qel::showDeferredReports). Without it (the default) each of them
    // waits for its answers, up to the call time-out.
    void setPostedPolls(bool on);
    // Runs the tick and the poll whose answers have come (when the binding's notifier wakes the
    // window, and before every command, which waits for them first); whether one ran.
    bool deliver();
    // What the panel shows of the device: its stall or last fault still standing, empty while
    // it answers sanely. Notices a posted poll that has not been answered in time.
    const std::string& deviceStatus();
    // "Продолжить": the accumulation taken back from a journal (or stopped while it was being
    // continued) goes on: the device starts afresh with the exposure still missing, and its new
    // counts and times are added to the ones kept.
    void continueAccumulation();
    bool canContinue();

    // At start: a journal left by an accumulation that never ended is offered back with the
    // question "Восстановить прерванное накопление от <stamp> (<live> с)?". Yes puts it into
    // the accumulation window, ready to be continued; No keeps it as a spectrum file in
    // `archiveDir`. Returns whether a spectrum was taken back.
    bool offerRecovery(const std::filesystem::path& archiveDir);
    // The file a running accumulation is journaled into.
    const std::filesystem::path& journalPath() const { return journalPath_; }
    // Message 448: the battery and temperature poll. 1 when handled, 0 when skipped.
    int poll(int32_t p);
    // The dose window's request (BatteryPollRequester).
    void requestBatteryPoll(bool highDose) override { poll(highDose ? 1 : 0); }

    enum class State { Idle, Running, Ending };
    State state() const;
    bool bound() const { return binding_.bound(); }
    // The file of the bound driver module, as found; empty when none is bound.
    const std::filesystem::path& modulePath() const { return modulePath_; }
    // Пуск/Стоп/Сброс are usable only with a bound driver, and not while a stop or a command is
    // on its way.
    bool controlsEnabled() const {
        return bound() && !stopping() && !startingUp() && !commandPending();
    }
    // Command 10026 (the dose-rate window) and 10027 (its settings).
    bool doseWindowCommandEnabled();
    bool doseSettingsCommandEnabled(bool doseWindowExists);

    const AccumulationIndicators& indicators() const { return indicators_; }
    std::optional<double> batteryVoltage() const { return batteryVoltage_; }
    std::optional<double> temperature() const { return temperature_; }
    int lowBatteryCount() const { return lowBatteryCount_; }

    Nak_qel& binding() { return binding_; }
    const Nak_qel& binding() const { return binding_; }
    // The dose channels of the bound driver, for the dose-rate measurement.
    DoseDevice& doseDevice() { return doseDevice_; }

    // Sleeps between the device polls of the stop wait; the default sleeps for real.
    std::function<void(int ms)> pause;

  private:
    class BindingDoseDevice : public DoseDevice {
      public:
        explicit BindingDoseDevice(Nak_qel& n) : nak_(n) {}
        int32_t enableDoseChannels(int32_t on) override;
        double readChannelI(int32_t arg) override { return nak_.doseChannelI(arg); }
        double readChannelII(int32_t arg) override { return nak_.doseChannelII(arg); }
        double readTemperature() override;
        bool postReading(uint8_t channel) override;
        PostedReading postedReading() override;
        void withPostedReading(const std::function<void()>& tick) override;
        std::string fault() const override { return nak_.lastFault(); }
        bool posted = false;

      private:
        Nak_qel& nak_;
        Nak_qel::PollHandle pending_;
    };

    Frame_qel* spectrum();
    const Frame_qel* spectrum() const;
    int64_t indicationPeriodMs() const;
    // The calls the next tick makes, in the order its code below makes them.
    Nak_qel::PollPlan tickPlan() const;
    // The ordinal the poll asks for, none when it skips.
    std::optional<int> pollCall(int32_t p) const;
    // The module of `entry` loaded and bound, its set-up deferred or made.
    void bindModule(const DriverEntry& entry, bool deferSetup);
    // What binding does after the module's set-up, and what the construction does after it.
    void afterBind(bool rebound);
    void afterStartUpBind();
    Nak_qel::PollPlan startUpPlan() const;
    bool takeStartUp();
    // The calls of runStop(), the wait for idle as one step.
    Nak_qel::PollPlan stopPlan() const;
    void runStop();
    void waitForIdle();
    bool takeStop();
    void runTick();
    int runPoll(int32_t p);
    // Run the posted tick or poll once its answers have come; false while they have not.
    bool takeTick();
    bool takePoll();
    // Before a command: the posted tick and poll first, as they were asked first.
    void settle();
    // A command of the panel with posted polls: `plan` (made when its turn comes; it may do
    // work of its own first) gives its calls, `run` is its code on their answers.
    struct Command {
        std::function<Nak_qel::PollPlan()> plan;
        std::function<void()> run;
        Nak_qel::PollHandle poll;
        bool posted = false;
    };
    void command(std::function<Nak_qel::PollPlan()> plan, std::function<void()> run);
    // Hands the next commands to the worker and runs those whose answers have come; whether one
    // ran.
    bool pumpCommands();
    void completeCommands();
    // The calls of readSpectrum() and updateIndicators(), as their code makes them.
    void planRead(std::vector<int>& v, bool initial) const;
    static void planIndicators(std::vector<int>& v, bool deviceRealTime);
    // The calls of afterBind(), of runStart(), runReset() and runContinue().
    Nak_qel::PollPlan bindPlan(bool rebound) const;
    Nak_qel::PollPlan startPlan(int32_t seconds) const;
    Nak_qel::PollPlan resetPlan() const;
    Nak_qel::PollPlan continuePlan() const;
    void runStart(int32_t seconds, const std::string& text);
    void runApplyExposure(int32_t seconds, const std::string& text);
    void runReset();
    void runContinue();
    // The tick and the poll only: a stop on its way stays so.
    void settlePolls();
    bool journalDue(int64_t nowMs) const;
    bool continuableNow();
    void readSpectrum(bool initial);
    void updateIndicators();
    // The measured copy after an accumulation: parameter vectors, then exactly N values.
    void keepMeasured();
    void stabilizeAfterAccumulation();
    // The journal of the accumulation in the window, when the period says it is due.
    void journalIfDue(int64_t nowMs);
    void writeJournal();
    // The accumulation reached its end with its spectrum in the window: no journal is needed.
    void endJournal();
    void rememberExposure(const std::string& text);
    uint32_t totalRealTime();
    int32_t totalPreset() const;
    void holdForContinuation(const Frame_qel& s, uint32_t realTime, int32_t preset);

    AccumulationContext ctx_;
    AccumulationSettings settings_;
    Nak_qel binding_;
    BindingDoseDevice doseDevice_{binding_};
    std::string exposureText_ = "1000";
    int32_t preset_ = 0;  // the exposure last handed to the device
    int32_t countRate_ = 0;
    AccumulationIndicators indicators_;
    uint32_t lastIntegral_ = 0, lastLiveTime_ = 0;

    // What a continued accumulation adds the device's counts and times to.
    struct Continuation {
        std::vector<int32_t> counts;
        uint32_t integral = 0;
        uint32_t liveTime = 0;
        uint32_t realTime = 0;
        int32_t preset = 0;  // the whole exposure
        int32_t remaining() const;
    };
    std::optional<Continuation> continuation_;
    bool continuing_ = false;  // the device is accumulating onto continuation_
    std::filesystem::path journalPath_;
    int64_t lastJournalMs_ = 0;
    bool journalFailureShown_ = false;
    std::filesystem::path recoveryArchive_;
    std::string deviceName_;
    std::filesystem::path modulePath_;

    bool endCountdown_ = false;
    bool resetQuestionOpen_ = false;
    bool timerRunning_ = false;
    // A tick or a poll that arrives while the previous one is still inside a message box is
    // ignored: otherwise the nested tick would smooth the spectrum before it is kept.
    bool inTick_ = false, inPoll_ = false;
    bool postedPolls_ = false;
    Nak_qel::PollHandle tickPoll_, batteryPoll_, stopPoll_, startUpPoll_;
    std::deque<Command> commands_;
    bool inCommands_ = false;
    int32_t batteryPollArg_ = 0;
    // The clock when the tick was asked for: its plan and its run decide the same.
    int64_t tickMs_ = 0;
    // The last answers of the command enablers, used while the worker is busy.
    bool doseAvailable_ = false, continuable_ = false;

    std::optional<double> batteryVoltage_, temperature_;
    int lowBatteryCount_ = 0;
    bool readBattery_ = true;
    bool lowWarned_ = false, emptyWarned_ = false, warningShown_ = false;
};

// The title of the accumulation window after reading the spectrum.
inline constexpr const char* kAccumulationTitle = "Накопление";

}  // namespace zev
