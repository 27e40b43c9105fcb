#pragma once
// The binding of the spectrometer driver module. A module is a shared library exporting
//   extern "C" void* zev_driver_ordinal(int ordinal);
// which gives the entry point of each of the ordinals 2 ... 34. All of them must be there, or
// nothing is bound. A module may also export
//   extern "C" void zev_driver_set_workspace(const char* dir);
// which is called with the workspace folder before the module is set up (the simulator reads
// its scenario there).
//
// Nothing calls into a module that is not bound: every operation of an unbound object does
// nothing and answers as an idle device without data would.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acquisition/driver_entry.h"
#include "acquisition/driver_worker.h"
#include "platform/module_loader.h"
#include "spectrum/object_base.h"

namespace zev {

class Interaction;

// Nak_qel (накопление, accumulation): the binding of the driver module.
class Nak_qel : public Obj {
  public:
    static constexpr int kFirstOrdinal = 2;
    static constexpr int kLastOrdinal = 34;
    // The spectrum buffer handed to ordinal 2, which is given no length: large enough for the
    // largest channel count the program accepts.
    static constexpr std::size_t kScratchChannels = 16384;

    Nak_qel() = default;
    ~Nak_qel();
    Nak_qel(const Nak_qel&) = delete;
    Nak_qel& operator=(const Nak_qel&) = delete;

    // Releases a module already bound, loads the module at `path` and looks up every ordinal.
    // When that fails: "Отсутствует или некорректно установлен модуль\n    <displayName>"
    // (caption "QEL", exclamation icon) and false. Otherwise the module is set up with
    // ordinals 5 (channels), 8 (interface parameter), 9 (flag) and 30 (channels, 0).
    // `path` empty means the module was not found.
    // `deferSetup`: the set-up calls are not made here but ahead of the next call or poll, on
    // the worker like them, so that binding never waits on the module.
    bool bind(const std::filesystem::path& path, std::string_view displayName, const DRV_PAR& par,
              Interaction& ui, const std::filesystem::path& workspace = {},
              bool deferSetup = false);
    // Ordinal 28, then the module is released. `wait` false: both are handed to the worker
    // behind the calls already there, and the module is released once 28 has returned.
    void unbind(bool wait = true);
    bool bound() const { return bound_; }
    // Why the last bind failed (for logs and tests; the user sees the binding message).
    const std::string& error() const { return error_; }

    // The dose readings beyond this (µSv/h before the channel coefficient) are no measurement.
    static constexpr double kMaxDoseReading = 1e9;
    // An answer no device can give (a channel count outside 4 ... 16383, a temperature,
    // battery voltage or dose reading that is not a finite number, a dose beyond
    // kMaxDoseReading) is a device fault: it is said once per user command, "Неисправность
    // спектрометра: модуль <name>, операция <ordinal> ответила <value>" (caption "QEL",
    // exclamation icon), and kept for the panel and the dose window, instead of passing as "no
    // reading yet". A sane answer of the same operation clears it.
    //
    // Every call into the module runs on one worker thread that owns it, in the order given.
    // A call that does not return within the time-out is a stalled device: "Спектрометр не
    // отвечает: модуль <name>, операция <ordinal> не ответила за <t> с" (once per command), no
    // answer (as unbound, an idle device without data), and every later call answers at once
    // the same way until the stalled call has returned; the first answer after that clears it.
    //
    // Deferred, the message boxes wait for showDeferredReports(), so that none opens inside a
    // timer tick and holds it (the dose readings, the alarm) while the box is up.
    void setDeferredReports(bool on) { deferReports_ = on; }
    void showDeferredReports();
    // What the windows show: the stall while there is one, otherwise the latest fault still
    // standing; empty while the device answers sanely.
    const std::string& lastFault() const { return shownFault_; }

    static constexpr std::chrono::milliseconds kDefaultCallTimeout{5000};
    void setCallTimeout(std::chrono::milliseconds t) { callTimeout_ = t; }
    bool stalled() const { return worker_ && worker_->stalled(); }
    // Calls are queued or running on the worker: a direct call now would wait behind them.
    bool busy() const { return worker_ && worker_->busy(); }

    // Polls: the calls a timer tick is going to make, run ahead on the worker so that the tick
    // never waits on the module; a command's calls likewise. `calls` run in order; then
    // `ifSet` when the last answer of `calls` was nonzero, `ifClear` otherwise (the tick's own
    // branch on "idle"). The ordinals that take an argument (6, 17, 18, 20, 34) are called with
    // `argument`; a replayed call with another argument is out of step.
    //
    // kWaitIdle in a plan is the wait for the device to report idle: ordinal 24 asked again
    // every `idlePause` until it answers nonzero or `idleWait` has passed; only its last answer
    // is kept (the replayed wait asks once). From the wait on, the poll counts as stalled
    // `idleWait` later. Between its questions the polls that `overtake` (the dose readings) are
    // answered, so the alarm goes on while a stop waits for the device.
    static constexpr int kWaitIdle = -24;
    struct PollPlan {
        std::vector<int> calls, ifSet, ifClear;
        std::chrono::milliseconds idleWait{0}, idlePause{20};
        int32_t argument = 0;
        bool overtakes = false;
    };
    class Poll;
    using PollHandle = std::shared_ptr<Poll>;
    // Hands a poll to the worker without waiting; null when unbound, when the plan is empty or
    // while the device is stalled (which is then reported).
    PollHandle post(PollPlan plan);
    enum class PollState { Answered, Waiting, Stalled };
    // Waiting until its answers have come; Stalled (reported) when they have not come within the
    // time-out.
    PollState pollState(const PollHandle& poll);
    // Waits up to the time-out for the answers; false when the device stalled (reported).
    bool await(const PollHandle& poll);
    // Runs `f` with the poll's answers in place of the module's, call by call in their order;
    // a call the poll did not plan goes to the module as usual, and so does everything after
    // it. Faults are checked as for direct calls.
    void replay(const PollHandle& poll, const std::function<void()>& f);
    // Replays out of step with their poll: a call it did not plan (made directly then), or
    // planned calls left over.
    int replayMisses() const { return replayMisses_; }
    // Inside replay(): the calls are answered from a poll.
    bool replaying() const { return replay_ != nullptr; }
    // Called on the worker thread after each poll has run (to wake the window that waits for
    // it). Cleared when the module is released.
    void setAnswerNotifier(std::function<void()> notify);

    // The answers of the module after their check, for the windows that read them from a poll.
    std::optional<double> checkedTemperature(double raw) { return checked(15, raw, HUGE_VAL); }

    // Ordinal 2: fills the first min(counts.size(), channelCount()) values of `counts` with the
    // current spectrum; the current count rate, 1/s. Unbound: 0, counts untouched.
    int32_t readSpectrum(std::span<int32_t> counts);
    int32_t switchDoseChannels(int32_t on);  // 6
    bool doseAvailable();                    // 12 nonzero
    bool stabilizationModelFlag();           // 13 nonzero
    // 15 and 16; std::nullopt when unbound or the module answers something not finite.
    std::optional<double> temperature();
    std::optional<double> batteryVoltage();
    // 17 and 34: the raw reading, negative when none is ready (also when unbound or not finite).
    double doseChannelI(int32_t arg);
    double doseChannelII(int32_t arg);
    void setPreset(int32_t seconds);  // 18
    void start(int32_t seconds);      // 20
    void clear();                     // 21
    void stop();                      // 22
    bool idle();                      // 24 nonzero; unbound: true
    uint32_t totalCounts();           // 25
    uint32_t elapsedTime();           // 26
    uint32_t liveTime();              // 27
    // 32, the device's channel count; std::nullopt when unbound or outside 4 ... 16383.
    std::optional<int32_t> channelCount();

  private:
    struct Entry {
        int32_t (*readSpectrum)(int32_t*) = nullptr;    // 2
        void (*setChannels)(int32_t) = nullptr;         // 5
        int32_t (*switchDose)(int32_t) = nullptr;       // 6
        void (*setInterface)(int32_t) = nullptr;        // 8
        void (*setFlag)(int32_t) = nullptr;             // 9
        int16_t (*doseAvailable)() = nullptr;           // 12
        int16_t (*stabilizationModel)() = nullptr;      // 13
        double (*temperature)() = nullptr;              // 15
        double (*battery)() = nullptr;                  // 16
        double (*doseI)(int32_t) = nullptr;             // 17
        void (*setPreset)(int32_t) = nullptr;           // 18
        void (*start)(int32_t) = nullptr;               // 20
        void (*clear)() = nullptr;                      // 21
        void (*stop)() = nullptr;                       // 22
        int16_t (*idle)() = nullptr;                    // 24
        uint32_t (*totalCounts)() = nullptr;            // 25
        uint32_t (*elapsed)() = nullptr;                // 26
        uint32_t (*live)() = nullptr;                   // 27
        void (*release)() = nullptr;                    // 28
        void (*configure)(int32_t, int32_t) = nullptr;  // 30
        int16_t (*channelCount)() = nullptr;            // 32
        double (*doseII)(int32_t) = nullptr;            // 34
    };

    void fault(int ordinal, const std::string& value);
    void saneAnswer(int ordinal);
    void stallFault(int ordinal);
    // The ordinal the worker is calling now (the last one it began), `otherwise` before any.
    int inModule(int otherwise) const;
    void answered();
    void showFault();
    void report(const std::string& key, const std::string& text);
    bool ours(const PollHandle& poll) const;
    // The answer a replay holds for this call, if it planned it (with this argument).
    std::optional<double> replayed(int ordinal, std::optional<int32_t> argument = {});
    // Runs f on the worker; std::nullopt when unbound or the device stalled.
    // The deferred set-up, ahead of a direct call.
    void runPendingSetup();
    template <class R, class F>
    std::optional<R> call(int ordinal, const F& f, std::optional<int32_t> argument = {}) {
        if (!bound_ || !worker_) return std::nullopt;
        if (pendingSetup_) runPendingSetup();
        if (replay_)
            if (const std::optional<double> v = replayed(ordinal, argument))
                return static_cast<R>(*v);
        auto out = std::make_shared<R>();
        if (!worker_->run(
                [out, f, calling = calling_, ordinal] {
                    calling->store(ordinal);
                    *out = static_cast<R>(f());
                },
                callTimeout_)) {
            // It may be waiting behind another call that hangs: that is the one to name.
            stallFault(inModule(ordinal));
            return std::nullopt;
        }
        answered();
        return *out;
    }
    std::optional<double> checked(int ordinal, double v, double limit);

    Module module_;
    Entry fn_;
    Interaction* ui_ = nullptr;
    std::string moduleName_;
    // The faults still standing, oldest first, and the stall.
    std::vector<std::pair<int, std::string>> faults_;
    std::string stallText_;
    std::string shownFault_;
    bool deferReports_ = false, showingReports_ = false;
    std::vector<std::pair<std::string, std::string>> deferred_;
    bool bound_ = false;
    std::string error_;
    std::chrono::milliseconds callTimeout_ = kDefaultCallTimeout;
    std::unique_ptr<DriverWorker> worker_;
    // Written by the worker as it begins each call.
    std::shared_ptr<std::atomic<int>> calling_;
    std::shared_ptr<std::vector<int32_t>> scratch_;
    struct Notifier;
    std::shared_ptr<Notifier> notifier_;
    std::function<void()> pendingSetup_;
    Poll* replay_ = nullptr;
    std::size_t replayPos_ = 0;
    int replayMisses_ = 0;
};

// The binding message for a module name.
std::string bindingFailureText(std::string_view moduleName);

}  // namespace zev
