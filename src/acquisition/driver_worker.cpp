#include "acquisition/driver_worker.h"

#include <algorithm>
#include <thread>

namespace zev {

namespace {

// How long a reading posted during a pause waits before the pause looks for it.
constexpr std::chrono::milliseconds kOvertakeSlice{1};

}  // namespace

DriverWorker::DriverWorker() : thread_([this] { loop(); }) {}

DriverWorker::~DriverWorker() {
    bool hung = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        quit_ = true;
        hung = stalled_;
    }
    wake_.notify_all();
    if (hung)
        thread_.detach();
    else
        thread_.join();
}

bool DriverWorker::stalled() const {
    std::lock_guard<std::mutex> lock(m_);
    return stalled_;
}

bool DriverWorker::busy() const {
    std::lock_guard<std::mutex> lock(m_);
    return running_ || !queue_.empty();
}

void DriverWorker::expectWait(std::chrono::milliseconds allowance) {
    {
        std::lock_guard<std::mutex> lock(m_);
        since_ = std::chrono::steady_clock::now();
        allowance_ = allowance;
    }
    // A waiter's deadline moves.
    finished_.notify_all();
}

void DriverWorker::letOthersBy(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        const auto next =
            std::find_if(queue_.begin(), queue_.end(), [](const Task& t) { return t.overtakes; });
        if (next != queue_.end()) {
            Task task = std::move(*next);
            queue_.erase(next);
            // The one that lets it by is still running: its own time-out is back once this
            // one has returned.
            const auto since = since_;
            const auto allowance = allowance_;
            since_ = std::chrono::steady_clock::now();
            allowance_ = {};
            runTask(task, lock, true);
            since_ = since;
            allowance_ = allowance;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        // Short relative sleeps rather than a condition wait until `until`: that wait hands the
        // kernel an absolute monotonic deadline, which never comes when a tool that fakes the
        // date has moved the library's monotonic clock. A reading posted meanwhile waits at most
        // one slice.
        lock.unlock();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, kOvertakeSlice));
        lock.lock();
    }
}

std::shared_ptr<const DriverWorker::Ticket> DriverWorker::post(std::function<void()> task,
                                                               std::function<void()> after,
                                                               bool overtakes) {
    auto ticket = std::make_shared<Ticket>();
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stalled_ || quit_) return nullptr;
        ticket->posted_ = std::chrono::steady_clock::now();
        queue_.push_back(Task{std::move(task), std::move(after), ticket, overtakes});
    }
    wake_.notify_one();
    return ticket;
}

bool DriverWorker::done(const Ticket& t) const {
    std::lock_guard<std::mutex> lock(m_);
    return t.done_;
}

bool DriverWorker::runningOverdue(std::chrono::steady_clock::time_point from,
                                  std::chrono::milliseconds timeout) const {
    const auto now = std::chrono::steady_clock::now();
    if (!running_) return now - from >= timeout;
    return now - std::max(from, since_) >= timeout + allowance_;
}

bool DriverWorker::wait(const Ticket& t, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_);
    const auto begin = std::chrono::steady_clock::now();
    // Each task that starts meanwhile has its own time-out: a queue of answering calls is no
    // stall, however long it is.
    while (!t.done_) {
        if (runningOverdue(begin, timeout)) {
            stalled_ = true;
            return false;
        }
        const auto deadline = (running_ ? std::max(begin, since_) + allowance_ : begin) + timeout;
        finished_.wait_until(lock, deadline);
    }
    return true;
}

bool DriverWorker::overdue(const Ticket& t, std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(m_);
    if (t.done_ || !runningOverdue(t.posted_, timeout)) return false;
    stalled_ = true;
    return true;
}

bool DriverWorker::run(const std::function<void()>& task, std::chrono::milliseconds timeout) {
    // The task may outlive this call when it times out, so the worker keeps its own copy.
    const auto ticket = post(task);
    return ticket && wait(*ticket, timeout);
}

void DriverWorker::runTask(Task& task, std::unique_lock<std::mutex>& lock, bool letBy) {
    lock.unlock();
    task.run();
    lock.lock();
    task.ticket->done_ = true;
    // The one that let it by is still running; otherwise nothing is, once it is done.
    if (!letBy) running_ = false;
    // The stalled task, if there was one, has returned.
    stalled_ = false;
    lock.unlock();
    finished_.notify_all();
    if (task.after) task.after();
    lock.lock();
}

void DriverWorker::loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        since_ = std::chrono::steady_clock::now();
        allowance_ = {};
        runTask(task, lock, false);
    }
}

}  // namespace zev
