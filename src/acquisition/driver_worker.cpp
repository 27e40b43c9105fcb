#include "acquisition/driver_worker.h"

#include <algorithm>

namespace zev {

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

std::shared_ptr<const DriverWorker::Ticket> DriverWorker::post(std::function<void()> task,
                                                               std::function<void()> after) {
    auto ticket = std::make_shared<Ticket>();
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stalled_ || quit_) return nullptr;
        ticket->posted_ = std::chrono::steady_clock::now();
        queue_.push_back(Task{std::move(task), std::move(after), ticket});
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

void DriverWorker::loop() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_);
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
            running_ = true;
            since_ = std::chrono::steady_clock::now();
            allowance_ = {};
        }
        task.run();
        {
            std::lock_guard<std::mutex> lock(m_);
            task.ticket->done_ = true;
            running_ = false;
            // The stalled task, if there was one, has returned.
            stalled_ = false;
        }
        finished_.notify_all();
        if (task.after) task.after();
    }
}

}  // namespace zev
