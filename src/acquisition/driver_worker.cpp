#include "acquisition/driver_worker.h"

#include <future>
#include <memory>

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

bool DriverWorker::run(const std::function<void()>& task, std::chrono::milliseconds timeout) {
    // The task may outlive this call when it times out, so it shares what it needs.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stalled_ || quit_) return false;
        queue_.push_back([task, done] {
            task();
            done->set_value();
        });
    }
    wake_.notify_one();
    if (finished.wait_for(timeout) == std::future_status::ready) return true;
    std::lock_guard<std::mutex> lock(m_);
    // It may have finished just now; then it is no stall.
    if (finished.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return true;
    stalled_ = true;
    return false;
}

void DriverWorker::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_);
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
        std::lock_guard<std::mutex> lock(m_);
        stalled_ = false;
    }
}

}  // namespace zev
