#include "acquisition/accumulation_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "calibration/energy_calibration.h"
#include "calibration/stabilization.h"
#include "dose/dose_state.h"
#include "dose/speaker.h"
#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

constexpr const char* kStabilizationFailed = "Стабилизация не состоялась";
constexpr const char* kLowBattery =
    "Ресурс аккумуляторов спектрометра ниже нормы.\n  Завершите работу и выключите спектрометр! ";
constexpr const char* kEmptyBattery =
    "Ресурс аккумулятора спектрометра исчерпан.\n  Дальнейшая работа  невозможжна! ";
constexpr int kStopPollMs = 20;
constexpr const char* kCaption = "Накопление";
constexpr const char* kRecoveredMark = "Восстановлено после прерывания накопления. ";
constexpr const char* kExposureSection = "qeldriver";
constexpr const char* kExposureKey = "Expoz";

class Flag {
  public:
    explicit Flag(bool& f) : f_(f) { f_ = true; }
    ~Flag() { f_ = false; }

  private:
    bool& f_;
};

}  // namespace

AccumulationController::AccumulationController(AccumulationContext context,
                                               AccumulationSettings settings,
                                               const DriverEntry& entry, bool postedStartUp)
    : ctx_(std::move(context)), settings_(settings) {
    pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    journalPath_ = accumulationJournalPath(ctx_.paths);
    // The exposure of the last session, so a long preset need not be typed again.
    setExposureText(
        getPrivateProfileString(kExposureSection, kExposureKey, exposureText_, ctx_.paths.iniPath));
    if (!postedStartUp) {
        rebind(entry);
        afterStartUpBind();
        return;
    }
    setPostedPolls(true);
    bindModule(entry, true);
    startUpPoll_ = binding_.post(startUpPlan());
    // Unbound: nothing to wait for.
    if (!startUpPoll_) {
        afterBind(spectrum() && !entry.moduleName.empty());
        afterStartUpBind();
    }
}

void AccumulationController::afterStartUpBind() {
    if (binding_.bound()) {
        binding_.start(0);
        if (Frame_qel* s = spectrum()) s->stamp.setNow(ctx_.clock.wallTime());
        binding_.batteryVoltage();
        binding_.batteryVoltage();
    }
    stop();
}

Nak_qel::PollPlan AccumulationController::startUpPlan() const {
    if (!binding_.bound()) return {};
    // afterBind(): the channel count, the indicators, the stabilization model; then the empty
    // exposure, the battery twice, and the stop.
    Nak_qel::PollPlan p = stopPlan();
    const std::vector<int> before = {32, 24, 25, 27, 26, 13, 20, 16, 16};
    p.calls.insert(p.calls.begin(), before.begin(), before.end());
    return p;
}

bool AccumulationController::takeStartUp() {
    if (binding_.pollState(startUpPoll_) != Nak_qel::PollState::Answered) return false;
    const Nak_qel::PollHandle poll = std::move(startUpPoll_);
    startUpPoll_.reset();
    binding_.replay(poll, [this] {
        afterBind(true);
        afterStartUpBind();
    });
    return true;
}

AccumulationController::~AccumulationController() {
    // The window is going away: no repaint or message may reach it, only the device is stopped,
    // after the stop that was asked for has had its answers.
    for (const Nak_qel::PollHandle& poll : {startUpPoll_, stopPoll_})
        if (poll) binding_.await(poll);
    // A command the device has been given is waited for too; one not handed over yet is dropped.
    for (const Command& c : commands_)
        if (c.poll) binding_.await(c.poll);
    if (binding_.bound() && !binding_.idle()) binding_.stop();
    binding_.unbind();
}

Frame_qel* AccumulationController::spectrum() {
    return ctx_.document.getRecord();
}

const Frame_qel* AccumulationController::spectrum() const {
    return ctx_.document.getRecord();
}

void AccumulationController::setPostedPolls(bool on) {
    settle();
    postedPolls_ = on;
    doseDevice_.posted = on;
    binding_.setDeferredReports(on);
}

Nak_qel::PollPlan AccumulationController::tickPlan() const {
    if (!binding_.bound()) return {};
    const Frame_qel* s = spectrum();
    // The end countdown asks only for the temperature of the stabilization.
    if (endCountdown_) return s ? Nak_qel::PollPlan{{15}, {}, {}} : Nak_qel::PollPlan{};
    const bool reads = s && s->isValid();
    // readSpectrum(false): the counts, the live time, the channel count around ordinal 2, and
    // the channel count of the dead-time correction.
    auto read = [reads](std::vector<int>& v) {
        if (reads) v.insert(v.end(), {25, 27, 32, 2, 32, 32});
    };
    // updateIndicators(): the device's real time only when it is not a held continuation.
    auto indicate = [](std::vector<int>& v, bool deviceRealTime) {
        v.insert(v.end(), {24, 25, 27});
        if (deviceRealTime) v.push_back(26);
    };
    const bool deviceRealTime = !(continuation_ && !continuing_);
    Nak_qel::PollPlan p;
    p.calls = {24};
    read(p.ifSet);
    indicate(p.ifSet, deviceRealTime);
    read(p.ifSet);
    p.ifSet.push_back(22);
    indicate(p.ifSet, true);  // the continuation is gone by then
    read(p.ifClear);
    indicate(p.ifClear, deviceRealTime);
    read(p.ifClear);
    if (reads && journalDue(tickMs_)) {
        if (deviceRealTime) p.ifClear.push_back(26);
        p.ifClear.push_back(13);
    }
    p.ifClear.push_back(26);
    return p;
}

bool AccumulationController::takeTick() {
    if (!tickPoll_) return true;
    if (binding_.pollState(tickPoll_) != Nak_qel::PollState::Answered) return false;
    const Nak_qel::PollHandle poll = std::move(tickPoll_);
    tickPoll_.reset();
    binding_.replay(poll, [this] { runTick(); });
    return true;
}

bool AccumulationController::takePoll() {
    if (!batteryPoll_) return true;
    if (binding_.pollState(batteryPoll_) != Nak_qel::PollState::Answered) return false;
    const Nak_qel::PollHandle poll = std::move(batteryPoll_);
    batteryPoll_.reset();
    binding_.replay(poll, [this] { runPoll(batteryPollArg_); });
    return true;
}

bool AccumulationController::takeStop() {
    if (binding_.pollState(stopPoll_) != Nak_qel::PollState::Answered) return false;
    const Nak_qel::PollHandle poll = std::move(stopPoll_);
    stopPoll_.reset();
    binding_.replay(poll, [this] { runStop(); });
    return true;
}

bool AccumulationController::deliver() {
    // Everything else was asked after the start-up.
    const bool started = startUpPoll_ != nullptr;
    if (started && !takeStartUp()) return false;
    const bool tick = tickPoll_ && !inTick_ && takeTick();
    const bool poll = batteryPoll_ && !inPoll_ && takePoll();
    // The stop was asked after them: it runs on the device's state they leave.
    const bool stopped = stopPoll_ && !tickPoll_ && !batteryPoll_ && takeStop();
    const bool commanded = pumpCommands();
    return started || tick || poll || stopped || commanded;
}

void AccumulationController::command(std::function<Nak_qel::PollPlan()> plan,
                                     std::function<void()> run) {
    commands_.push_back(Command{std::move(plan), std::move(run), nullptr, false});
    // Answers already in are the device's state before the command.
    deliver();
}

bool AccumulationController::pumpCommands() {
    // A command's plan or code that opens a message box must not see itself run again from the
    // box's loop.
    if (inCommands_) return false;
    Flag busy(inCommands_);
    bool ran = false;
    while (!commands_.empty()) {
        Command& c = commands_.front();
        if (!c.posted) {
            // Its calls follow what was asked before it, on the device and here.
            if (startUpPoll_ || tickPoll_ || batteryPoll_ || stopPoll_) break;
            c.posted = true;
            // None posted (unbound, nothing to ask, or the device stalled): it runs at once,
            // its calls answering as the binding does then. Posted, its answers come through
            // the notifier, never within this call.
            c.poll = binding_.post(c.plan());
            if (c.poll) break;
        } else if (c.poll && binding_.pollState(c.poll) != Nak_qel::PollState::Answered) {
            break;
        }
        const Command done = std::move(commands_.front());
        commands_.pop_front();
        binding_.replay(done.poll, done.run);
        ran = true;
    }
    return ran;
}

void AccumulationController::completeCommands() {
    while (!commands_.empty() && !inCommands_) {
        pumpCommands();
        if (commands_.empty()) break;
        Command& c = commands_.front();
        if (!c.posted) {
            // What was asked before it first.
            settlePolls();
            completeStop();
        } else if (c.poll && !binding_.await(c.poll)) {
            // A stalled device: the command runs on the calls refused at once.
            c.poll.reset();
        }
    }
}

void AccumulationController::planRead(std::vector<int>& v, bool initial) const {
    const Frame_qel* s = spectrum();
    if (!s || !s->isValid()) return;
    if (initial) v.push_back(32);
    v.insert(v.end(), {25, 27, 32, 2, 32, 32});
}

void AccumulationController::planIndicators(std::vector<int>& v, bool deviceRealTime) {
    v.insert(v.end(), {24, 25, 27});
    if (deviceRealTime) v.push_back(26);
}

Nak_qel::PollPlan AccumulationController::bindPlan(bool rebound) const {
    if (!binding_.bound()) return {};
    Nak_qel::PollPlan p;
    if (spectrum() && rebound) p.calls.push_back(32);
    planIndicators(p.calls, !(continuation_ && !continuing_));
    p.calls.push_back(13);
    return p;
}

void AccumulationController::completeStop() {
    if (!stopPoll_) return;
    settlePolls();
    if (stopPoll_ && !binding_.await(stopPoll_)) stopPoll_.reset();
    if (stopPoll_) takeStop();
}

void AccumulationController::settle() {
    settlePolls();
    completeStop();
    completeCommands();
}

void AccumulationController::settlePolls() {
    // A command waits for them as it would have waited behind them: their answers are the
    // device's state before the command.
    if (startUpPoll_ && !binding_.await(startUpPoll_)) {
        // A stalled device answers the rest at once, as unbound.
        startUpPoll_.reset();
        afterBind(true);
        afterStartUpBind();
    }
    for (Nak_qel::PollHandle* poll : {&tickPoll_, &batteryPoll_}) {
        if (!*poll || (poll == &tickPoll_ ? inTick_ : inPoll_)) continue;
        if (!binding_.await(*poll)) poll->reset();
    }
    deliver();
}

const std::string& AccumulationController::deviceStatus() {
    for (const Nak_qel::PollHandle& poll : {startUpPoll_, tickPoll_, batteryPoll_, stopPoll_})
        if (poll) binding_.pollState(poll);
    if (!commands_.empty() && commands_.front().poll) binding_.pollState(commands_.front().poll);
    return binding_.lastFault();
}

int32_t AccumulationController::BindingDoseDevice::enableDoseChannels(int32_t on) {
    if (!posted) return nak_.switchDoseChannels(on);
    // The dose window opens at once; the answer is not used.
    Nak_qel::PollPlan plan{{6}, {}, {}};
    plan.argument = on;
    nak_.post(std::move(plan));
    return 0;
}

double AccumulationController::BindingDoseDevice::readTemperature() {
    if (!posted) return nak_.temperature().value_or(0.0);
    // Its answer is not used: the device only measures it.
    nak_.post({{15}, {}, {}});
    return 0.0;
}

bool AccumulationController::BindingDoseDevice::postReading(uint8_t channel) {
    if (!posted) return false;
    Nak_qel::PollPlan plan{{channel == DoseState::kChannelII ? 34 : 17}, {}, {}};
    // The alarm goes on while a stop waits for the device to report idle.
    plan.overtakes = true;
    pending_ = nak_.post(std::move(plan));
    return pending_ != nullptr;
}

DoseDevice::PostedReading AccumulationController::BindingDoseDevice::postedReading() {
    if (!pending_) return PostedReading::None;
    switch (nak_.pollState(pending_)) {
        case Nak_qel::PollState::Answered:
            return PostedReading::Answered;
        case Nak_qel::PollState::Waiting:
            return PostedReading::Waiting;
        case Nak_qel::PollState::Stalled:
            break;
    }
    return PostedReading::Stalled;
}

void AccumulationController::BindingDoseDevice::withPostedReading(
    const std::function<void()>& tick) {
    const Nak_qel::PollHandle poll = std::move(pending_);
    pending_.reset();
    nak_.replay(poll, tick);
}

int64_t AccumulationController::indicationPeriodMs() const {
    const int64_t seconds = std::clamp<int64_t>(settings_.indicationPeriod, 1, 3600);
    return seconds * 1000 + 2;
}

void AccumulationController::rebind(const DriverEntry& entry) {
    const bool rebound = spectrum() && !entry.moduleName.empty();
    if (postedPolls_) {
        command(
            [this, entry, rebound] {
                bindModule(entry, true);
                return bindPlan(rebound);
            },
            [this, rebound] { afterBind(rebound); });
        return;
    }
    settle();
    WaitCursor wait(ctx_.ui);
    bindModule(entry, false);
    afterBind(rebound);
}

void AccumulationController::bindModule(const DriverEntry& entry, bool deferSetup) {
    if (!spectrum() || entry.moduleName.empty()) return;
    // Deferred, the old module's release is handed to the worker too, ahead of the new set-up.
    binding_.unbind(!deferSetup);
    const auto path = resolveDriverModule(entry.moduleName, ctx_.paths, ctx_.driverDirs);
    binding_.bind(path, entry.moduleName, entry.par, ctx_.ui, ctx_.paths.workspace, deferSetup);
    modulePath_ = binding_.bound() ? path : std::filesystem::path{};
    deviceName_ = entry.moduleName;
}

void AccumulationController::afterBind(bool rebound) {
    if (Frame_qel* s = spectrum(); s && rebound) {
        if (auto n = binding_.channelCount(); n && *n != s->channelCount) s->resize(*n);
        ctx_.document.peaks.clear();
        ctx_.document.notifyViews(TFrameDocument::kNotifyRevert);
    }
    updateIndicators();
    if (binding_.bound()) selectStabilizationModel(ctx_.kal, binding_.stabilizationModelFlag());
}

void AccumulationController::setExposureText(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == ' ') kept.push_back(c);
        if (kept.size() == kMaxExposureText) break;
    }
    exposureText_ = std::move(kept);
}

int32_t AccumulationController::exposure() const {
    return textToInt(exposureText_);
}

AccumulationController::State AccumulationController::state() const {
    if (endCountdown_) return State::Ending;
    return timerRunning_ ? State::Running : State::Idle;
}

void AccumulationController::readSpectrum(bool initial) {
    Frame_qel* s = spectrum();
    if (!s || !binding_.bound() || !s->isValid()) return;
    bool resized = false;
    auto follow = [&] {
        if (auto n = binding_.channelCount(); n && *n != s->channelCount) {
            s->resize(*n);
            resized = true;
        }
    };
    if (initial) {
        follow();
        ctx_.document.setTitle(kAccumulationTitle);
    }
    if (!s->isValid()) return;
    s->integral = binding_.totalCounts();
    s->integralSigma = static_cast<float>(std::sqrt(static_cast<double>(s->integral)));
    s->liveTime = binding_.liveTime();
    follow();
    if (!s->isValid()) return;
    countRate_ = binding_.readSpectrum(s->displayCounts);
    if (!ctx_.document.peaks.empty()) {
        ctx_.document.peaks.clear();
        ctx_.document.peaksChanged();
    }
    if (resized) ctx_.document.notifyViews(TFrameDocument::kNotifyRevert);

    // Dead time: each pulse costs the interrupt time plus a conversion time that grows with its
    // channel.
    const size_t n = std::min<size_t>(s->displayCounts.size(),
                                      static_cast<size_t>(binding_.channelCount().value_or(0)));
    double dead = 0;
    for (size_t i = 0; i < n; ++i)
        dead += s->displayCounts[i] *
                (static_cast<double>(i) * settings_.chanelConvertTime + settings_.irqWorkTime) /
                1000000.0;
    if (dead != 0)
        s->liveTime = truncToUint32(std::max(0.0, static_cast<double>(s->liveTime) - dead));

    if (continuing_ && continuation_ && continuation_->counts.size() == s->displayCounts.size()) {
        for (size_t i = 0; i < s->displayCounts.size(); ++i)
            s->displayCounts[i] += continuation_->counts[i];
        s->integral += continuation_->integral;
        s->integralSigma = static_cast<float>(std::sqrt(static_cast<double>(s->integral)));
        s->liveTime += continuation_->liveTime;
    }
}

void AccumulationController::updateIndicators() {
    if (!binding_.bound()) {
        indicators_ = {};
        return;
    }
    const bool idle = binding_.idle();
    uint32_t integral = binding_.totalCounts();
    uint32_t live = binding_.liveTime();
    const unsigned long rate =
        idle && live > 0 ? integral / live : static_cast<unsigned long>(std::max(countRate_, 0));
    lastIntegral_ = integral;
    lastLiveTime_ = live;
    if (continuation_ && !continuing_) {
        integral = continuation_->integral;
        live = continuation_->liveTime;
    } else if (continuing_) {
        integral += continuation_->integral;
        live += continuation_->liveTime;
    }
    indicators_.deviceFault = binding_.lastFault();
    indicators_.count = cformat("%lu", static_cast<unsigned long>(integral));
    indicators_.rate = cformat("%lu", rate);
    indicators_.time = cformat("%8lu", static_cast<unsigned long>(live));

    const uint32_t real = totalRealTime();
    const int32_t preset = totalPreset();
    indicators_.remaining.clear();
    indicators_.progressPermille = 0;
    if (preset > 0) {
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(preset) - real);
        indicators_.remaining = cformat("%lu", static_cast<unsigned long>(left));
        indicators_.progressPermille =
            static_cast<int>(std::min<int64_t>(1000, static_cast<int64_t>(real) * 1000 / preset));
    }
    indicators_.deadTime.clear();
    if (real > 0) {
        // The corrected live time of the window's spectrum, when there is one, is the truth.
        const Frame_qel* s = spectrum();
        const double kept =
            s && s->isValid() && (continuing_ || !continuation_) ? s->liveTime : live;
        const double lost = std::clamp(1.0 - kept / real, 0.0, 1.0);
        indicators_.deadTime = cformat("%.1f", lost * 100.0);
    }
}

uint32_t AccumulationController::totalRealTime() {
    if (continuation_ && !continuing_) return continuation_->realTime;
    const uint32_t device = binding_.elapsedTime();
    return continuing_ ? continuation_->realTime + device : device;
}

int32_t AccumulationController::totalPreset() const {
    return continuation_ ? continuation_->preset : preset_;
}

int32_t AccumulationController::Continuation::remaining() const {
    const int64_t left = static_cast<int64_t>(preset) - realTime;
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

void AccumulationController::rememberExposure(const std::string& text) {
    writePrivateProfileString(kExposureSection, kExposureKey, text, ctx_.paths.iniPath);
}

bool AccumulationController::journalDue(int64_t nowMs) const {
    return settings_.journalPeriod > 0 &&
           nowMs - lastJournalMs_ >= static_cast<int64_t>(settings_.journalPeriod) * 1000;
}

void AccumulationController::journalIfDue(int64_t nowMs) {
    if (!journalDue(nowMs)) return;
    lastJournalMs_ = nowMs;
    writeJournal();
}

void AccumulationController::writeJournal() {
    Frame_qel* s = spectrum();
    if (!s || !s->isValid()) return;
    AccumulationJournal j;
    j.preset = totalPreset();
    j.realTime = totalRealTime();
    j.liveTime = s->liveTime;
    j.channels = s->channelCount;
    j.stabilizationModel = binding_.stabilizationModelFlag() ? 1 : 0;
    j.temperature = temperature_;
    j.device = deviceName_;
    std::string why;
    if (writeFileAtomic(journalPath_, journalBytes(j, *s), &why) || journalFailureShown_) return;
    // Once per accumulation: a full disk would otherwise ask every period.
    journalFailureShown_ = true;
    ctx_.ui.message("Не удалось записать журнал накопления " + journalPath_.string() + ":\n" + why,
                    kCaption, Buttons::Ok, Icon::Exclamation);
}

void AccumulationController::endJournal() {
    std::error_code ec;
    std::filesystem::remove(journalPath_, ec);
}

void AccumulationController::keepMeasured() {
    Frame_qel* s = spectrum();
    if (!s || !s->isValid()) return;
    s->loadParamVectors();
    const size_t n = std::min(s->displayCounts.size(), s->measuredCounts.size());
    std::copy_n(s->displayCounts.begin(), n, s->measuredCounts.begin());
}

void AccumulationController::stabilizeAfterAccumulation() {
    Frame_qel* s = spectrum();
    if (!s) return;
    const std::optional<double> t = binding_.temperature();
    // A temperature the device could not measure cannot correct anything.
    const int result = t ? stabilize(&ctx_.kal, s, *t, ctx_.stabilization, ctx_.ui)
                         : static_cast<int>(kReferenceUnusable);
    if (result < 0) ctx_.ui.message(kStabilizationFailed, "", Buttons::Ok, Icon::Exclamation);
}

void AccumulationController::start() {
    // The exposure as it stands now: what is typed meanwhile is the next command's.
    const int32_t seconds = exposure();
    const std::string text = exposureText_;
    if (postedPolls_) {
        command([this, seconds] { return startPlan(seconds); },
                [this, seconds, text] { runStart(seconds, text); });
        return;
    }
    settle();
    runStart(seconds, text);
}

Nak_qel::PollPlan AccumulationController::startPlan(int32_t seconds) const {
    if (!binding_.bound()) return {};
    Nak_qel::PollPlan p;
    p.calls = {24};
    planRead(p.ifSet, true);
    p.ifSet.insert(p.ifSet.end(), {18, 20});
    p.ifClear = {18};
    p.argument = seconds;
    return p;
}

void AccumulationController::runStart(int32_t seconds, const std::string& text) {
    if (!binding_.bound()) return;
    if (binding_.idle()) {
        if (continuation_) {
            // A new accumulation takes the window: the one taken back, still in its journal,
            // goes to the archive, never dropped unasked.
            continuation_.reset();
            std::error_code ec;
            if (std::filesystem::exists(journalPath_, ec)) {
                Frame_qel scratch(spectrum() ? spectrum()->env() : nullptr);
                keepJournalAside(journalPath_, recoveryArchive_, scratch);
            }
        }
        continuing_ = false;
        readSpectrum(true);
        // The window shows the device's spectrum from the first moment, not the one it held.
        ctx_.document.countsChanged();
        binding_.setPreset(seconds);
        binding_.start(seconds);
        preset_ = seconds;
        rememberExposure(text);
        lastJournalMs_ = ctx_.clock.monotonicMs();
        journalFailureShown_ = false;
        if (Frame_qel* s = spectrum()) s->stamp.setNow(ctx_.clock.wallTime());
        ctx_.host.startIndicationTimer(indicationPeriodMs());
        timerRunning_ = true;
    } else {
        binding_.setPreset(seconds);
        preset_ = seconds;
    }
}

void AccumulationController::applyExposure() {
    const int32_t seconds = exposure();
    const std::string text = exposureText_;
    if (postedPolls_) {
        command(
            [this, seconds] {
                Nak_qel::PollPlan p;
                if (binding_.bound()) p.calls = {18};
                p.argument = seconds;
                return p;
            },
            [this, seconds, text] { runApplyExposure(seconds, text); });
        return;
    }
    settle();
    runApplyExposure(seconds, text);
}

void AccumulationController::runApplyExposure(int32_t seconds, const std::string& text) {
    if (!binding_.bound()) return;
    preset_ = seconds;
    binding_.setPreset(preset_);
    rememberExposure(text);
}

void AccumulationController::tick() {
    // A command on its way runs on the device's state before this tick: the tick waits.
    if (inTick_ || stopPoll_ || !commands_.empty() || !takeTick()) return;
    tickMs_ = ctx_.clock.monotonicMs();
    const Nak_qel::PollHandle poll = binding_.post(tickPlan());
    if (!poll) {
        // Nothing to ask (unbound, no spectrum at the end), or the device is stalled: then the
        // calls are refused at once.
        runTick();
        return;
    }
    if (postedPolls_) {
        tickPoll_ = poll;
        return;
    }
    // A tick the device did not answer in time does nothing: it has nothing new to show.
    if (binding_.await(poll)) binding_.replay(poll, [this] { runTick(); });
}

void AccumulationController::runTick() {
    if (inTick_) return;
    Flag busy(inTick_);
    if (!binding_.bound()) {
        ctx_.host.stopIndicationTimer();
        timerRunning_ = false;
        return;
    }
    if (endCountdown_) {
        endCountdown_ = false;
        ctx_.host.stopIndicationTimer();
        timerRunning_ = false;
        ctx_.speaker.off();
        if (ctx_.filter.smoothsAfterAccumulation()) ctx_.host.smoothAccumulation();
        stabilizeAfterAccumulation();
        ctx_.document.scaleChanged();
        ctx_.ui.setWaitCursor(false);
        return;
    }
    if (binding_.idle()) {
        // The exposure ended: an accumulation's end is a unit of work of its own, so its
        // messages are not suppressed by an earlier one.
        ctx_.ui.beginCommand();
        ctx_.ui.beep();
        endCountdown_ = true;
        playTone(ctx_.speaker, kEndToneHz);
        ctx_.host.startIndicationTimer(kEndStepMs);
        ctx_.ui.setWaitCursor(true);
        readSpectrum(false);
        updateIndicators();
        readSpectrum(false);
        binding_.stop();
        keepMeasured();
        endJournal();
        continuation_.reset();
        continuing_ = false;
        updateIndicators();
        return;
    }
    readSpectrum(false);
    updateIndicators();
    readSpectrum(false);
    journalIfDue(tickMs_);
    if (!resetQuestionOpen_) ctx_.host.repaintIncremental();
    const int64_t remaining = static_cast<int64_t>(preset_) - binding_.elapsedTime();
    const int64_t period = std::clamp<int64_t>(settings_.indicationPeriod, 1, 3600);
    if (remaining > 0 && remaining < period) ctx_.host.startIndicationTimer(remaining * 1000 + 2);
}

void AccumulationController::stop() {
    settle();
    runStop();
}

Nak_qel::PollPlan AccumulationController::stopPlan() const {
    if (!binding_.bound()) return {};
    const Frame_qel* s = spectrum();
    const bool reads = s && s->isValid();
    const bool deviceRealTime = !(continuation_ && !continuing_);
    Nak_qel::PollPlan p;
    p.calls = {24};
    std::vector<int>& v = p.ifClear;
    v = {15, 22, Nak_qel::kWaitIdle};
    if (reads) v.insert(v.end(), {25, 27, 32, 2, 32, 32});
    v.insert(v.end(), {24, 25, 27});
    if (deviceRealTime) v.push_back(26);
    if (reads) v.insert(v.end(), {25, 27, 32, 2, 32, 32});
    if (continuing_) v.push_back(26);
    if (s) v.push_back(15);
    p.idleWait = std::chrono::milliseconds(kStopWaitMs);
    p.idlePause = std::chrono::milliseconds(kStopPollMs);
    return p;
}

void AccumulationController::requestStop() {
    if (!postedPolls_) {
        stop();
        return;
    }
    if (stopPoll_) return;
    // Answers already in are the device's state before the stop.
    deliver();
    // Its calls would overtake a command on its way (the panel's button waits for it).
    if (!commands_.empty()) {
        stop();
        return;
    }
    stopPoll_ = binding_.post(stopPlan());
    // Unbound, or the device stalled: then its calls answer at once.
    if (!stopPoll_) stop();
}

void AccumulationController::waitForIdle() {
    // Replayed, the worker has done the waiting: its last answer is the one to ask for.
    if (binding_.replaying()) {
        binding_.idle();
        return;
    }
    const int64_t begin = ctx_.clock.monotonicMs();
    while (!binding_.idle() && ctx_.clock.monotonicMs() - begin < kStopWaitMs)
        pause(kStopPollMs);
}

void AccumulationController::runStop() {
    if (!binding_.bound() || binding_.idle()) return;
    ctx_.host.stopIndicationTimer();
    timerRunning_ = false;
    WaitCursor wait(ctx_.ui);
    binding_.temperature();
    binding_.stop();
    waitForIdle();
    readSpectrum(false);
    updateIndicators();
    readSpectrum(false);
    keepMeasured();
    endJournal();
    if (continuing_) {
        // Stopped while continuing: what is in the window can be continued again.
        const uint32_t real = totalRealTime();
        const int32_t preset = continuation_->preset;
        continuing_ = false;
        if (Frame_qel* s = spectrum()) holdForContinuation(*s, real, preset);
    }
    if (ctx_.filter.smoothsAfterAccumulation()) ctx_.host.smoothAccumulation();
    stabilizeAfterAccumulation();
    ctx_.document.scaleChanged();
}

void AccumulationController::reset() {
    // Posted, the question waits for nothing: the answers in by now are taken, the rest after.
    if (postedPolls_)
        deliver();
    else
        settle();
    if (!binding_.bound()) return;
    resetQuestionOpen_ = true;
    const Answer a = ctx_.ui.message("Произвести сброс данных?", "Сброс накопления", Buttons::YesNo,
                                     Icon::Exclamation);
    resetQuestionOpen_ = false;
    if (a != Answer::Yes) return;
    // The timers went on behind the question: what they asked was answered before the clear
    // and is taken first, so it cannot come back over the cleared counts.
    if (postedPolls_) {
        command([this] { return resetPlan(); }, [this] { runReset(); });
        return;
    }
    settle();
    runReset();
}

Nak_qel::PollPlan AccumulationController::resetPlan() const {
    if (!binding_.bound()) return {};
    Nak_qel::PollPlan p;
    p.calls = {21};
    planRead(p.calls, false);
    planIndicators(p.calls, true);  // nothing is held for a continuation any more
    return p;
}

void AccumulationController::runReset() {
    if (!binding_.bound()) return;
    // The user threw the data away: nothing is left to take back or to continue (a running
    // accumulation journals its new start at the next period).
    endJournal();
    continuation_.reset();
    continuing_ = false;
    binding_.clear();
    readSpectrum(false);
    updateIndicators();
    if (Frame_qel* s = spectrum()) std::fill(s->measuredCounts.begin(), s->measuredCounts.end(), 0);
    ctx_.document.countsChanged();
}

std::optional<int> AccumulationController::pollCall(int32_t p) const {
    if (settings_.disableAdvHard || ctx_.dose.singleChannelMode()) return std::nullopt;
    if (ctx_.dose.onChannelII()) {
        if (!ctx_.dose.BatteryPollAtHighDose || p == 0) return std::nullopt;
        return 16;
    }
    return readBattery_ ? 16 : 15;
}

int AccumulationController::poll(int32_t p) {
    if (inPoll_ || stopPoll_ || startUpPoll_ || !commands_.empty() || !binding_.bound() ||
        !takePoll())
        return 0;
    const std::optional<int> ordinal = pollCall(p);
    if (!ordinal) return 0;
    const Nak_qel::PollHandle poll = binding_.post({{*ordinal}, {}, {}});
    if (poll && postedPolls_) {
        batteryPoll_ = poll;
        batteryPollArg_ = p;
        return 1;
    }
    if (!poll || !binding_.await(poll)) return runPoll(p);  // refused at once: a stall
    int handled = 0;
    binding_.replay(poll, [&] { handled = runPoll(p); });
    return handled;
}

int AccumulationController::runPoll(int32_t p) {
    if (inPoll_ || !binding_.bound()) return 0;
    Flag busy(inPoll_);
    if (settings_.disableAdvHard || ctx_.dose.singleChannelMode()) return 0;
    bool batteryNow = readBattery_;
    if (ctx_.dose.onChannelII()) {
        if (!ctx_.dose.BatteryPollAtHighDose || p == 0) return 0;
        batteryNow = true;
    }
    if (batteryNow) {
        if (const std::optional<double> v = binding_.batteryVoltage()) {
            if (*v >= kBatteryLow) {
                batteryVoltage_ = *v;
                lowBatteryCount_ = 0;
            } else if (lowBatteryCount_++ > 2) {
                // A single low reading may be a load peak; the fourth in a row is believed.
                batteryVoltage_ = *v;
                lowBatteryCount_ = 0;
            }
        }
    } else if (const std::optional<double> t = binding_.temperature()) {
        temperature_ = *t;
    }
    readBattery_ = !readBattery_;

    if (!batteryVoltage_) return 1;
    const double v = *batteryVoltage_;
    if (v > kBatteryLow) lowWarned_ = emptyWarned_ = false;
    if (v < kBatteryLow && v > kBatteryEmpty && !lowWarned_) {
        playTone(ctx_.speaker, kLowBatteryToneHz);
        lowWarned_ = true;
        warningShown_ = true;
        ctx_.ui.message(kLowBattery, "Предупреждение", Buttons::Ok, Icon::Stop);
        warningShown_ = false;
        ctx_.speaker.off();
    }
    if (v <= kBatteryEmpty && !emptyWarned_ && !warningShown_) {
        playTone(ctx_.speaker, kEmptyBatteryToneHz);
        emptyWarned_ = true;
        ctx_.ui.message(kEmptyBattery, "Предупреждение", Buttons::Ok, Icon::Stop);
        ctx_.speaker.off();
    }
    return 1;
}

void AccumulationController::holdForContinuation(const Frame_qel& s, uint32_t realTime,
                                                 int32_t preset) {
    continuation_ =
        Continuation{s.displayCounts, s.sumDisplayCounts(), s.liveTime, realTime, preset};
}

bool AccumulationController::canContinue() {
    // Asked whenever the panel is shown: behind a poll the device is still answering, the last
    // answer stands.
    if (!binding_.busy() || !continuation_ || continuing_) continuable_ = continuableNow();
    return continuable_;
}

bool AccumulationController::continuableNow() {
    if (!binding_.bound() || !continuation_ || continuing_ || !binding_.idle()) return false;
    const std::optional<int32_t> n = binding_.channelCount();
    return continuation_->remaining() > 0 && n &&
           static_cast<size_t>(*n) == continuation_->counts.size();
}

void AccumulationController::continueAccumulation() {
    if (postedPolls_) {
        // Two steps: whether it can go on is the device's to say (idle, its channel count), and
        // only then does it get the calls of the continuation.
        command(
            [this] {
                Nak_qel::PollPlan p;
                if (binding_.bound() && continuation_ && !continuing_) {
                    p.calls = {24};
                    p.ifSet = {32};
                }
                return p;
            },
            [this] {
                if (!continuableNow()) return;
                commands_.push_front(Command{[this] { return continuePlan(); },
                                             [this] { runContinue(); }, nullptr, false});
            });
        return;
    }
    settle();
    if (continuableNow()) runContinue();
}

Nak_qel::PollPlan AccumulationController::continuePlan() const {
    if (!binding_.bound() || !continuation_) return {};
    Nak_qel::PollPlan p;
    p.calls = {21, 18, 20};
    planRead(p.calls, false);
    planIndicators(p.calls, true);
    p.argument = continuation_->remaining();
    return p;
}

void AccumulationController::runContinue() {
    if (!binding_.bound() || !continuation_) return;
    const int32_t left = continuation_->remaining();
    // The device starts from nothing: what it adds is exactly the new part.
    binding_.clear();
    binding_.setPreset(left);
    binding_.start(left);
    preset_ = left;
    continuing_ = true;
    lastJournalMs_ = ctx_.clock.monotonicMs();
    journalFailureShown_ = false;
    readSpectrum(false);
    updateIndicators();
    ctx_.document.countsChanged();
    ctx_.host.startIndicationTimer(indicationPeriodMs());
    timerRunning_ = true;
}

bool AccumulationController::offerRecovery(const std::filesystem::path& archiveDir) {
    settle();
    recoveryArchive_ = archiveDir;
    std::error_code ec;
    Frame_qel* s = spectrum();
    if (!s || !s->isValid() || !std::filesystem::exists(journalPath_, ec)) return false;
    Frame_qel read(s->env());
    AccumulationJournal j;
    const std::optional<std::string> bytes = readFileBytes(journalPath_);
    if (!bytes || readJournal(*bytes, j, read) != LoadStatus::Ok) {
        std::string why;
        const auto kept = keepJournalAside(journalPath_, archiveDir, read, &why);
        ctx_.ui.message(kept ? "Журнал прерванного накопления не читается. Он сохранён в файле\n" +
                                   kept->string()
                             : "Журнал прерванного накопления не читается:\n" + why,
                        kCaption, Buttons::Ok, Icon::Exclamation);
        return false;
    }
    const std::string question = "Восстановить прерванное накопление от " + read.stamp.textUtf8() +
                                 " (" + std::to_string(j.liveTime) + " с)?";
    if (ctx_.ui.message(question, kCaption, Buttons::YesNo, Icon::Question) != Answer::Yes) {
        std::string why;
        const auto kept = keepJournalAside(journalPath_, archiveDir, read, &why);
        ctx_.ui.message(kept ? "Прерванное накопление сохранено в файле\n" + kept->string()
                             : "Прерванное накопление не удалось сохранить в архиве:\n" + why +
                                   "\nЖурнал оставлен в файле " + journalPath_.string(),
                        kCaption, Buttons::Ok, kept ? Icon::Information : Icon::Exclamation);
        return false;
    }
    read.setCommentBytes(utf8ToCp1251(kRecoveredMark) + read.commentBytes());
    s->assign(read);
    s->integralSigma = static_cast<float>(std::sqrt(static_cast<double>(s->integral)));
    ctx_.document.setTitle(kAccumulationTitle);
    ctx_.document.peaks.clear();
    ctx_.document.notifyViews(TFrameDocument::kNotifyRevert);
    holdForContinuation(*s, j.realTime, j.preset);
    if (j.remaining() == 0) {
        // It had reached its preset: it only missed its ending, there is nothing to continue.
        continuation_.reset();
        endJournal();
    }
    // Otherwise the journal stays until the continued accumulation ends: a second crash before
    // that must not lose it either.
    updateIndicators();
    return true;
}

bool AccumulationController::doseWindowCommandEnabled() {
    // The menus ask this whenever they are shown: behind a poll the device is still answering,
    // the last answer stands.
    if (!binding_.busy()) doseAvailable_ = binding_.doseAvailable();
    return binding_.bound() && doseAvailable_;
}

bool AccumulationController::doseSettingsCommandEnabled(bool doseWindowExists) {
    return doseWindowExists && doseWindowCommandEnabled();
}

}  // namespace zev
