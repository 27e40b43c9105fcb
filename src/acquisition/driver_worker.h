#pragma once
// The one thread that calls into the driver module. Tasks run there one after another in the
// order given, so their order and meaning are those of direct calls. A task is either run and
// waited for with a time-out, or posted: handed over without waiting, its ticket telling when it
// has run. A task that has not returned within its time-out leaves the device "stalled": every
// further task is refused without waiting until the stalled one has returned, so the windows,
// the dose alarm and Стоп stay responsive while the module hangs.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zev {

class DriverWorker {
  public:
    // What a posted task's owner holds: read through done() and overdue(), never directly, as
    // the worker writes it.
    class Ticket {
        friend class DriverWorker;
        bool done_ = false;
        std::chrono::steady_clock::time_point posted_;
    };

    DriverWorker();
    // Waits for the thread to finish what it runs. A module call that never returns would hold
    // this for ever, so then the thread is left to the process's end.
    ~DriverWorker();
    DriverWorker(const DriverWorker&) = delete;
    DriverWorker& operator=(const DriverWorker&) = delete;

    // Runs `task` on the worker; false when it did not finish within `timeout` (it then still
    // runs to its end there) or the worker is stalled by an earlier task.
    bool run(const std::function<void()>& task, std::chrono::milliseconds timeout);
    // Hands `task` over without waiting; null when the worker is stalled. `after` runs on the
    // worker once the ticket says done (the owner's wake-up call). A task that `overtakes` may
    // run ahead of the queue while the running one waits for the device on purpose (below).
    std::shared_ptr<const Ticket> post(std::function<void()> task, std::function<void()> after = {},
                                       bool overtakes = false);
    // From inside a running task that now waits for the device on purpose: its time-out counts
    // from now, `allowance` later.
    void expectWait(std::chrono::milliseconds allowance);
    // From inside such a waiting task, in place of a pause of `pause` between its questions:
    // the queued tasks that overtake run meanwhile, one at a time, so the module is still
    // called from this thread alone and the others keep their order.
    void letOthersBy(std::chrono::milliseconds pause);
    bool done(const Ticket& t) const;
    // Waits for a posted task; false, and the worker stalled, when the task running meanwhile
    // has not returned within `timeout` (and its allowance) of its start or of this call,
    // whichever is later.
    bool wait(const Ticket& t, std::chrono::milliseconds timeout);
    // The posted task has not run, and the task running now has taken longer than `timeout`
    // and its allowance: the worker counts as stalled until that one returns. A task queued
    // behind a long but expected one is not overdue.
    bool overdue(const Ticket& t, std::chrono::milliseconds timeout);
    // A task that timed out has not returned yet.
    bool stalled() const;
    // A task is queued or running.
    bool busy() const;

  private:
    struct Task {
        std::function<void()> run, after;
        std::shared_ptr<Ticket> ticket;
        bool overtakes = false;
    };
    // Runs a task taken off the queue and tells its owner (m_ held on entry and on return);
    // `letBy`: inside a waiting task.
    void runTask(Task& task, std::unique_lock<std::mutex>& lock, bool letBy);
    // The running task's time-out has passed (m_ held).
    bool runningOverdue(std::chrono::steady_clock::time_point from,
                        std::chrono::milliseconds timeout) const;
    void loop();

    mutable std::mutex m_;
    std::condition_variable wake_, finished_;
    std::deque<Task> queue_;
    bool stalled_ = false;
    bool running_ = false;
    bool quit_ = false;
    std::chrono::steady_clock::time_point since_;  // the running task's start
    std::chrono::milliseconds allowance_{0};       // and its allowance
    std::thread thread_;
};

}  // namespace zev
