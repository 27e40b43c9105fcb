#pragma once
// The one thread that calls into the driver module. A call is handed over with a time-out and
// its result comes back to the caller; the calls run one after another in the order given, so
// their order and meaning are those of direct calls. A call that does not return within its
// time-out leaves the device "stalled": the caller gets no answer at once, and every further
// call is refused without waiting until the stalled one has returned, so the windows, the dose
// alarm and Стоп stay responsive while the module hangs.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zev {

class DriverWorker {
  public:
    DriverWorker();
    // Waits for the thread to finish what it runs. A module call that never returns would hold
    // this for ever, so then the thread is left to the process's end.
    ~DriverWorker();
    DriverWorker(const DriverWorker&) = delete;
    DriverWorker& operator=(const DriverWorker&) = delete;

    // Runs `task` on the worker; false when it did not finish within `timeout` (it then still
    // runs to its end there) or the worker is stalled by an earlier call.
    bool run(const std::function<void()>& task, std::chrono::milliseconds timeout);
    // A call that timed out has not returned yet.
    bool stalled() const;

  private:
    void loop();

    mutable std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stalled_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace zev
