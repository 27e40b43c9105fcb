#include "acquisition/driver_worker.h"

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

bool DriverWorker::wait(const Ticket& t, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_);
    if (finished_.wait_for(lock, timeout, [&t] { return t.done_; })) return true;
    stalled_ = true;
    return false;
}

bool DriverWorker::overdue(const Ticket& t, std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(m_);
    if (t.done_ || std::chrono::steady_clock::now() - t.posted_ < timeout) return false;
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
