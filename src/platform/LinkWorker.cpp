#include "platform/LinkWorker.h"

#include <algorithm>
#include <chrono>

namespace platform {

LinkWorker::LinkWorker() : thread_([this] { Loop(); }) {}

LinkWorker::~LinkWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A call stuck in a library that never returns must not hold up the
    // program's end.
    if (Busy())
        thread_.detach();
    else
        thread_.join();
}

bool LinkWorker::Busy() {
    std::lock_guard lock(mutex_);
    return running_ || job_;
}

bool LinkWorker::Run(std::function<void()> job, double limitSeconds, const WaitPump& pump) {
    std::unique_lock lock(mutex_);
    if (running_ || job_) return false;
    job_ = std::move(job);
    const unsigned long long ticket = finished_ + 1;
    wake_.notify_all();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(limitSeconds));
    while (finished_ < ticket) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        const Clock::duration slice =
            std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10));
        done_.wait_for(lock, slice);
        if (finished_ >= ticket) break;
        if (pump) {
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    return true;
}

void LinkWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_; });
        if (!job_) return;
        auto job = std::move(job_);
        job_ = nullptr;
        running_ = true;
        lock.unlock();
        job();
        lock.lock();
        running_ = false;
        ++finished_;
        done_.notify_all();
        if (stop_) return;
    }
}

}  // namespace platform
