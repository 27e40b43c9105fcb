/*
 * Binds a driver module by its numbered entry points and runs the work inside it on a DriverWorker
 * thread, so that a hanging call costs the caller a timeout. bind loads the module, fills the
 * entry table and prepares a setup task, which runs at once or ahead of the first posted poll.
 * post hands over a plan of calls; once it is answered, replay lets the ordinary methods take the
 * recorded values in the same order. Timeouts become a stall text and senseless values become
 * faults, and showFault picks the one to show. unbind releases the module before unloading it.
 */
#include "acquisition/driver_binding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/interaction.h"
#include "platform/numbers.h"

namespace zev {

namespace {

using Lookup = void* (*)(int);
using SetWorkspace = void (*)(const char*);

// Nothing checks that F matches what the module exports: a wrong type compiles and fails only when
// the entry is called.
template <class F>
F as(void* p) {
    return reinterpret_cast<F>(p);
}

// What a call that never returned still uses: kept, and reachable, until the process ends.
void keepToTheEnd(std::unique_ptr<Module> module, std::unique_ptr<DriverWorker> worker) {
    struct Kept {
        std::mutex m;
        std::vector<std::unique_ptr<Module>> modules;
        std::vector<std::unique_ptr<DriverWorker>> workers;
    };
    // Never destroyed: a thread may still be inside one of them at exit.
    static Kept* const kept = new Kept;
    std::lock_guard<std::mutex> lock(kept->m);
    kept->modules.push_back(std::move(module));
    kept->workers.push_back(std::move(worker));
}

}  // namespace

// One posted plan and its answers, in the order the calls were made. The task on the worker shares
// ownership, so it can go on writing after the caller has dropped its handle.
class Nak_qel::Poll {
  public:
    struct Answer {
        int ordinal = 0;
        int32_t argument = 0;
        // Integers of up to 32 bits fit a double exactly, so one field serves counts, flags and
        // readings.
        double value = 0;
        std::vector<int32_t> counts;  // what ordinal 2 wrote
    };
    std::shared_ptr<const DriverWorker::Ticket> ticket;
    // The worker it was handed to: a binding made after a stall has another one.
    const DriverWorker* worker = nullptr;
    // Named in a stall message when no call has been noted as entered yet; see inModule.
    int firstOrdinal = 0;
    // Written by the worker until the ticket says done.
    std::vector<Answer> answers;
};

// Shared by the object and the tasks it posts, so a task that ends late still finds a valid mutex,
// and an empty notify once the object is gone.
struct Nak_qel::Notifier {
    std::mutex m;
    std::function<void()> notify;
};

Nak_qel::~Nak_qel() {
    unbind();
    // A stalled call may still return on its thread after this object is gone.
    if (notifier_) {
        std::lock_guard<std::mutex> lock(notifier_->m);
        notifier_->notify = nullptr;
    }
}

void Nak_qel::setAnswerNotifier(std::function<void()> notify) {
    if (!notifier_) notifier_ = std::make_shared<Notifier>();
    std::lock_guard<std::mutex> lock(notifier_->m);
    notifier_->notify = std::move(notify);
}

// Runs the plan as one task on the worker: a pending setup first, then the planned calls, then one
// of the two follow-up lists. Returns null when nothing is bound, the plan is empty or the worker
// refuses the task.
Nak_qel::PollHandle Nak_qel::post(PollPlan plan) {
    if (!bound_ || !worker_ || plan.calls.empty()) return nullptr;
    auto poll = std::make_shared<Poll>();
    poll->firstOrdinal = pendingSetup_ ? 5 : plan.calls.front();
    std::function<void()> setup = std::move(pendingSetup_);
    // A moved-from std::function has no specified content; the explicit reset makes sure the setup
    // runs once.
    pendingSetup_ = nullptr;
    // The task gets copies and shared pointers and never `this`, because it may still be running
    // after unbind or after the object is destroyed.
    const Entry e = fn_;
    const auto scratch = scratch_;
    DriverWorker* const worker = worker_.get();
    // Read now, since the plan is moved into the task before the worker is asked.
    const bool overtakes = plan.overtakes;
    auto task = [e, scratch, poll, worker, calling = calling_, setup = std::move(setup),
                 plan = std::move(plan)] {
        if (setup) {
            calling->store(5);
            setup();
        }
        const int32_t arg = plan.argument;
        auto invoke = [&](int ordinal) {
            // Noted before the call is made, so that a call that hangs can be named from the other
            // thread. The idle wait is a loop over ordinal 24 and goes by that number.
            calling->store(ordinal == kWaitIdle ? 24 : ordinal);
            Poll::Answer a{ordinal, arg, 0, {}};
            switch (ordinal) {
                case 2:
                    a.value = e.readSpectrum(scratch->data());
                    // Copied straight away, because the next reading writes into the same scratch
                    // buffer.
                    a.counts = *scratch;
                    break;
                case 6:
                    a.value = e.switchDose(arg);
                    break;
                case 12:
                    a.value = e.doseAvailable();
                    break;
                case 13:
                    a.value = e.stabilizationModel();
                    break;
                case 15:
                    a.value = e.temperature();
                    break;
                case 16:
                    a.value = e.battery();
                    break;
                case 17:
                    a.value = e.doseI(arg);
                    break;
                case 18:
                    // Calls without a result leave the value at 0; as the last planned call, such
                    // a one selects ifClear.
                    e.setPreset(arg);
                    break;
                case 20:
                    e.start(arg);
                    break;
                case 21:
                    e.clear();
                    break;
                case 22:
                    e.stop();
                    break;
                case 24:
                    a.value = e.idle();
                    break;
                case 25:
                    a.value = e.totalCounts();
                    break;
                case 26:
                    a.value = e.elapsed();
                    break;
                case 27:
                    a.value = e.live();
                    break;
                case 32:
                    a.value = e.channelCount();
                    break;
                case 34:
                    a.value = e.doseII(arg);
                    break;
                case kWaitIdle: {
                    // Recorded under the real ordinal, so that a replayed idle() finds it.
                    a.ordinal = 24;
                    worker->expectWait(plan.idleWait);
                    const auto begin = std::chrono::steady_clock::now();
                    // Asks at least once. When idleWait runs out the value is still 0, so a plan
                    // ending with this wait goes on with ifClear; a device that became idle leads
                    // to ifSet.
                    while ((a.value = e.idle()) == 0 &&
                           std::chrono::steady_clock::now() - begin < plan.idleWait) {
                        worker->letOthersBy(plan.idlePause);
                        calling->store(24);  // after the calls let by
                    }
                    break;
                }
                default:
                    return 0.0;  // not a poll's call: never made
            }
            poll->answers.push_back(std::move(a));
            return poll->answers.back().value;
        };
        double last = 0;
        for (int ordinal : plan.calls)
            last = invoke(ordinal);
        // Only the last planned call decides. With calls 26 and 24, an idle answer of 1 runs
        // ifSet, whatever the elapsed time was; the follow-up calls do not branch again.
        for (int ordinal : last != 0 ? plan.ifSet : plan.ifClear)
            invoke(ordinal);
    };
    // A notifier set after this post still hears of it.
    if (!notifier_) notifier_ = std::make_shared<Notifier>();
    std::function<void()> after = [n = notifier_] {
        // notify runs with this mutex held, so it must not call setAnswerNotifier or destroy the
        // object: both lock the same mutex.
        std::lock_guard<std::mutex> lock(n->m);
        if (n->notify) n->notify();
    };
    poll->worker = worker_.get();
    poll->ticket = worker_->post(std::move(task), std::move(after), overtakes);
    if (!poll->ticket) {
        stallFault(poll->firstOrdinal);
        return nullptr;
    }
    return poll;
}

// Tickets belong to the worker that issued them; this check comes before the current worker is
// asked about one.
bool Nak_qel::ours(const PollHandle& poll) const {
    return poll && worker_ && poll->worker == worker_.get();
}

// Answered does not promise usable answers: for a poll of another worker, replay finds nothing to
// play and the calls go to the module.
Nak_qel::PollState Nak_qel::pollState(const PollHandle& poll) {
    // A poll of a worker left behind will never be answered here: nothing waits for it.
    if (!ours(poll)) return PollState::Answered;
    if (worker_->done(*poll->ticket)) {
        answered();
        return PollState::Answered;
    }
    if (!worker_->overdue(*poll->ticket, callTimeout_)) return PollState::Waiting;
    // Names the call the worker is in now, which may be a later one than the poll's first.
    stallFault(inModule(poll->firstOrdinal));
    return PollState::Stalled;
}

// The blocking counterpart of pollState. False means a timeout, reported as a stall, or a poll
// that is null or not of this worker, which raises no fault.
bool Nak_qel::await(const PollHandle& poll) {
    if (!ours(poll)) return false;
    if (!worker_->wait(*poll->ticket, callTimeout_)) {
        stallFault(inModule(poll->firstOrdinal));
        return false;
    }
    answered();
    return true;
}

// Runs f while the methods it calls are served from the poll's answers. The outer state is saved
// and put back, so replays can nest.
void Nak_qel::replay(const PollHandle& poll, const std::function<void()>& f) {
    Poll* const outer = replay_;
    const std::size_t outerPos = replayPos_;
    // A poll that is unanswered or from another worker leaves this null, and f then talks to the
    // module itself.
    replay_ = ours(poll) && worker_->done(*poll->ticket) ? poll.get() : nullptr;
    replayPos_ = 0;
    f();
    // Planned calls left over are out of step as well: the module answered more than was asked.
    if (replay_ && replayPos_ < replay_->answers.size()) ++replayMisses_;
    replay_ = outer;
    replayPos_ = outerPos;
}

// Serves an answer only if it is the next one in order, and needs replay_ to be set. With answers
// for 26, 27 and 24, asking for 26, 27 and then 32 fails at the third: the miss is counted and the
// replay is over, even for a later 24.
std::optional<double> Nak_qel::replayed(int ordinal, std::optional<int32_t> argument) {
    if (replayPos_ < replay_->answers.size() && replay_->answers[replayPos_].ordinal == ordinal &&
        (!argument || replay_->answers[replayPos_].argument == *argument))
        return replay_->answers[replayPos_++].value;
    // Out of step: whatever follows goes to the module itself.
    ++replayMisses_;
    replay_ = nullptr;
    return std::nullopt;
}

std::string bindingFailureText(std::string_view moduleName) {
    return "Отсутствует или некорректно установлен модуль\n    " + std::string(moduleName);
}

// Each failure leaves through `fail` before bound_ is set, so a half-loaded module is unloaded
// without its release entry being called.
bool Nak_qel::bind(const std::filesystem::path& path, std::string_view displayName,
                   const DRV_PAR& par, Interaction& ui, const std::filesystem::path& workspace,
                   bool deferSetup) {
    unbind();
    error_.clear();
    faults_.clear();
    stallText_.clear();
    showFault();
    ui_ = &ui;
    moduleName_ = std::string(displayName);
    auto fail = [&](std::string why) {
        error_ = std::move(why);
        fn_ = {};
        module_.unload();
        ui.message(bindingFailureText(displayName), "QEL", Buttons::Ok, Icon::Exclamation);
        return false;
    };
    if (path.empty()) return fail("module not found");
    module_ = Module::load(path);
    if (!module_.loaded()) return fail(module_.error());
    const auto lookup = as<Lookup>(module_.symbol("zev_driver_ordinal"));
    if (!lookup) return fail("no zev_driver_ordinal in " + path.string());

    void* entries[kLastOrdinal + 1] = {};
    // Every number in the range must resolve, including those the table below does not use, such
    // as 7; one gap refuses the module.
    for (int ord = kFirstOrdinal; ord <= kLastOrdinal; ++ord) {
        entries[ord] = lookup(ord);
        if (!entries[ord]) return fail("ordinal " + std::to_string(ord) + " missing");
    }
    Entry e;
    // The signature comes from the field's declaration in Entry, so only the index has to be kept
    // right here.
    e.readSpectrum = as<decltype(e.readSpectrum)>(entries[2]);
    e.setChannels = as<decltype(e.setChannels)>(entries[5]);
    e.switchDose = as<decltype(e.switchDose)>(entries[6]);
    e.setInterface = as<decltype(e.setInterface)>(entries[8]);
    e.setFlag = as<decltype(e.setFlag)>(entries[9]);
    e.doseAvailable = as<decltype(e.doseAvailable)>(entries[12]);
    e.stabilizationModel = as<decltype(e.stabilizationModel)>(entries[13]);
    e.temperature = as<decltype(e.temperature)>(entries[15]);
    e.battery = as<decltype(e.battery)>(entries[16]);
    e.doseI = as<decltype(e.doseI)>(entries[17]);
    e.setPreset = as<decltype(e.setPreset)>(entries[18]);
    e.start = as<decltype(e.start)>(entries[20]);
    e.clear = as<decltype(e.clear)>(entries[21]);
    e.stop = as<decltype(e.stop)>(entries[22]);
    e.idle = as<decltype(e.idle)>(entries[24]);
    e.totalCounts = as<decltype(e.totalCounts)>(entries[25]);
    e.elapsed = as<decltype(e.elapsed)>(entries[26]);
    e.live = as<decltype(e.live)>(entries[27]);
    e.release = as<decltype(e.release)>(entries[28]);
    e.configure = as<decltype(e.configure)>(entries[30]);
    e.channelCount = as<decltype(e.channelCount)>(entries[32]);
    e.doseII = as<decltype(e.doseII)>(entries[34]);
    fn_ = e;
    // A new buffer for each binding: a stalled call of the previous one holds its own and cannot
    // write into this.
    scratch_ = std::make_shared<std::vector<int32_t>>(kScratchChannels, 0);
    bound_ = true;
    // The worker outlives a normal unbind and is used again. After a stall unbind has given it
    // away, and the new one gets its own calling_, so the old thread cannot disturb what inModule
    // reports.
    if (!worker_) {
        worker_ = std::make_unique<DriverWorker>();
        calling_ = std::make_shared<std::atomic<int>>(0);
    }

    // The module sets itself up on its own thread: the simulator reads its scenario there.
    const auto setWorkspace = as<SetWorkspace>(module_.symbol("zev_driver_set_workspace"));
    const std::string dir = workspace.string();
    // Captured by value, as it may run on the worker long after bind has returned. The workspace
    // entry is optional and, when present, comes before the other calls.
    pendingSetup_ = [e, par, setWorkspace, dir] {
        if (setWorkspace && !dir.empty()) setWorkspace(dir.c_str());
        e.setChannels(par.channels);
        e.setInterface(par.interfaceParameter);
        e.setFlag(par.flag);
        e.configure(par.channels, 0);
    };
    // The result of the setup is not looked at: bind returns true even if it stalls, and the stall
    // shows up as a fault.
    if (!deferSetup) runPendingSetup();
    return true;
}

void Nak_qel::runPendingSetup() {
    const std::function<void()> setup = std::move(pendingSetup_);
    pendingSetup_ = nullptr;
    // The whole setup counts as ordinal 5, as it does in post. The comma gives the void function
    // the int result that call expects.
    call<int>(5, [setup] { return setup(), 0; });
}

// Without `wait` the release is posted and the module travels with the task; otherwise, or while a
// setup is still pending, the release is waited for. A setup that has not run by then is dropped.
void Nak_qel::unbind(bool wait) {
    if (bound_ && !wait && !pendingSetup_ && worker_) {
        // The module stays loaded until its release has returned on the worker.
        const auto f = fn_.release;
        // Shared, so that the module can be taken back below if the worker refuses the task.
        auto module = std::make_shared<Module>(std::move(module_));
        if (!worker_->post([f, module, calling = calling_] {
                calling->store(28);
                f();
                module->unload();
            })) {
            // Stalled: refused at once, as a direct call would be.
            module_ = std::move(*module);
            stallFault(28);
        }
    } else if (bound_) {
        const auto f = fn_.release;
        call<int>(28, [f] { return f(), 0; });
    }
    bound_ = false;
    fn_ = {};
    pendingSetup_ = nullptr;
    // Tested after the release, which may itself have been the call that stalled.
    if (worker_ && worker_->stalled()) {
        // A call is still inside the module: neither the module nor its thread may go away
        // under it. Both are left to the end of the process.
        keepToTheEnd(std::make_unique<Module>(std::move(module_)), std::move(worker_));
    }
    module_.unload();
    // Drops only this object's share; a task still reading keeps the buffer alive.
    scratch_.reset();
}

// 0 is the starting value, meaning that no call has been entered yet; the caller's own guess is
// used then.
int Nak_qel::inModule(int otherwise) const {
    const int now = calling_ ? calling_->load() : 0;
    return now != 0 ? now : otherwise;
}

// The text of the first stall stays until answered() clears it. A callTimeout_ count of 2500 is
// shown as 2.5.
void Nak_qel::stallFault(int ordinal) {
    // Later calls are refused because of the first one: that is the one to name.
    if (stallText_.empty())
        stallText_ =
            cformat("Спектрометр не отвечает: модуль %s, операция %d не ответила за %.3g с",
                    moduleName_.c_str(), ordinal, callTimeout_.count() / 1000.0);
    showFault();
    report("device-stall", stallText_);
}

void Nak_qel::report(const std::string& key, const std::string& text) {
    if (!ui_) return;
    if (!deferReports_) {
        ui_->messageOnce(key, text, "QEL", Buttons::Ok, Icon::Exclamation);
        return;
    }
    // Reports wait under their key: a second one with the same key is dropped and the first text
    // stays.
    if (std::none_of(deferred_.begin(), deferred_.end(),
                     [&key](const auto& r) { return r.first == key; }))
        deferred_.emplace_back(key, text);
}

void Nak_qel::showDeferredReports() {
    // The event loop of a message box can lead back here; the flag keeps a second round from
    // starting inside the first.
    if (showingReports_ || !ui_) return;
    showingReports_ = true;
    // A box runs its own event loop: what comes in meanwhile waits for the next call.
    const std::vector<std::pair<std::string, std::string>> now = std::move(deferred_);
    // Emptied before the first box opens, so reports arriving meanwhile collect in a fresh list.
    deferred_.clear();
    for (const auto& [key, text] : now)
        ui_->messageOnce(key, text, "QEL", Buttons::Ok, Icon::Exclamation);
    showingReports_ = false;
}

// One finished poll does not prove recovery: while the worker is still stuck in another call, the
// stall text stays.
void Nak_qel::answered() {
    if (stallText_.empty() || (worker_ && worker_->stalled())) return;
    stallText_.clear();
    showFault();
}

// A stall outranks faults, and among faults the latest is shown. An empty text means there is
// nothing to report.
void Nak_qel::showFault() {
    shownFault_ = !stallText_.empty() ? stallText_
                  : faults_.empty()   ? std::string()
                                      : faults_.back().second;
}

int32_t Nak_qel::readSpectrum(std::span<int32_t> counts) {
    if (!bound_) return 0;
    const std::vector<int32_t>* source = nullptr;
    int32_t rate = 0;
    if (replay_) {
        if (const std::optional<double> v = replayed(2)) {
            rate = static_cast<int32_t>(*v);
            // replayed() has already moved on, so the answer just used is one position back.
            source = &replay_->answers[replayPos_ - 1].counts;
        }
    }
    // The call may outlive this one when the module stalls: it shares the buffer, and what it
    // read is copied on the worker, where no poll can write over it meanwhile.
    const auto out = std::make_shared<std::vector<int32_t>>();
    if (!source) {
        const auto scratch = scratch_;
        const auto read = fn_.readSpectrum;
        rate = call<int32_t>(2, [read, scratch, out] {
                   const int32_t r = read(scratch->data());
                   *out = *scratch;
                   return r;
               }).value_or(0);
        source = out.get();
    }
    // The smallest of the three bounds the copy: room for 1024 and a device with 512 channels copy
    // 512 and leave the rest of counts alone. No valid channel count means nothing is copied. The
    // count is asked for after the spectrum, so a plan meant for replay needs 32 right after 2.
    const size_t n =
        std::min({counts.size(), source->size(), static_cast<size_t>(channelCount().value_or(0))});
    std::copy_n(source->begin(), n, counts.begin());
    return rate;
}

int32_t Nak_qel::switchDoseChannels(int32_t on) {
    const auto f = fn_.switchDose;
    // `on` goes in twice: to the module, and as the argument a recorded answer has to match.
    return call<int32_t>(
               6, [f, on] { return f(on); }, on)
        .value_or(0);
}
bool Nak_qel::doseAvailable() {
    return call<int16_t>(12, fn_.doseAvailable).value_or(0) != 0;
}
bool Nak_qel::stabilizationModelFlag() {
    return call<int16_t>(13, fn_.stabilizationModel).value_or(0) != 0;
}

void Nak_qel::fault(int ordinal, const std::string& value) {
    std::string text = cformat("Неисправность спектрометра: модуль %s, операция %d ответила %s",
                               moduleName_.c_str(), ordinal, value.c_str());
    // One entry for each ordinal, moved to the end when it fails again, so that showFault takes
    // the newest.
    std::erase_if(faults_, [ordinal](const auto& f) { return f.first == ordinal; });
    faults_.emplace_back(ordinal, text);
    showFault();
    report("device-fault:" + std::to_string(ordinal), text);
}

// The counterpart of fault: a good answer clears the fault of its own ordinal and leaves the
// others standing.
void Nak_qel::saneAnswer(int ordinal) {
    if (std::erase_if(faults_, [ordinal](const auto& f) { return f.first == ordinal; }) > 0)
        showFault();
}

// Refuses NaN, infinities and values above the limit. There is no lower bound, so a dose reading
// of -1 passes; with HUGE_VAL as the limit only the finiteness test matters.
std::optional<double> Nak_qel::checked(int ordinal, double v, double limit) {
    if (std::isfinite(v) && v <= limit) {
        saneAnswer(ordinal);
        return v;
    }
    fault(ordinal, formatG(v));
    return std::nullopt;
}

std::optional<double> Nak_qel::temperature() {
    const auto v = call<double>(15, fn_.temperature);
    // Empty both when the module gave no answer and when the answer was not finite; only the
    // second is recorded under ordinal 15.
    return v ? checked(15, *v, HUGE_VAL) : std::nullopt;
}

std::optional<double> Nak_qel::batteryVoltage() {
    const auto v = call<double>(16, fn_.battery);
    return v ? checked(16, *v, HUGE_VAL) : std::nullopt;
}

// A negative reading is the device's "none ready yet" and stays one.
double Nak_qel::doseChannelI(int32_t arg) {
    const auto f = fn_.doseI;
    const auto v = call<double>(
        17, [f, arg] { return f(arg); }, arg);
    // A missing answer and a refused one both become -1, so callers treat them like a reading that
    // is not ready.
    return v ? checked(17, *v, kMaxDoseReading).value_or(-1) : -1;
}

double Nak_qel::doseChannelII(int32_t arg) {
    const auto f = fn_.doseII;
    const auto v = call<double>(
        34, [f, arg] { return f(arg); }, arg);
    return v ? checked(34, *v, kMaxDoseReading).value_or(-1) : -1;
}

// Nothing comes back from the setters, so a failure is visible only through the fault text.
void Nak_qel::setPreset(int32_t seconds) {
    const auto f = fn_.setPreset;
    call<int>(
        18, [f, seconds] { return f(seconds), 0; }, seconds);
}
void Nak_qel::start(int32_t seconds) {
    const auto f = fn_.start;
    call<int>(
        20, [f, seconds] { return f(seconds), 0; }, seconds);
}
void Nak_qel::clear() {
    const auto f = fn_.clear;
    call<int>(21, [f] { return f(), 0; });
}
void Nak_qel::stop() {
    const auto f = fn_.stop;
    call<int>(22, [f] { return f(), 0; });
}
bool Nak_qel::idle() {
    // A stalled device counts as idle, so nothing waits on it.
    return call<int16_t>(24, fn_.idle).value_or(1) != 0;
}
uint32_t Nak_qel::totalCounts() {
    // 0 also stands for a call that got no answer; the two times below do the same.
    return call<uint32_t>(25, fn_.totalCounts).value_or(0);
}
uint32_t Nak_qel::elapsedTime() {
    return call<uint32_t>(26, fn_.elapsed).value_or(0);
}
uint32_t Nak_qel::liveTime() {
    return call<uint32_t>(27, fn_.live).value_or(0);
}

std::optional<int32_t> Nak_qel::channelCount() {
    const auto answer = call<int16_t>(32, fn_.channelCount);
    if (!answer) return std::nullopt;
    const int32_t n = *answer;
    // A count out of range is recorded as a fault and withheld, so it never sizes a copy in
    // readSpectrum.
    if (n < DriverEntry::kMinChannels || n > DriverEntry::kMaxChannels) {
        fault(32, std::to_string(n));
        return std::nullopt;
    }
    saneAnswer(32);
    return n;
}

}  // namespace zev
