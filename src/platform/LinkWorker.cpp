#include "platform/LinkWorker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct LinkWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void()> job;
    bool running = false;
    bool stop = false;
    unsigned long long finished = 0;

    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || job; });
            if (!job) return;
            auto next = std::move(job);
            job = nullptr;
            running = true;
            lock.unlock();
            next();
            lock.lock();
            running = false;
            ++finished;
            done.notify_all();
            if (stop) return;
        }
    }
};

LinkWorker::LinkWorker() : shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([shared = shared_] { shared->Loop(); });
}

LinkWorker::~LinkWorker() {
    bool stuck = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        stuck = shared_->running || shared_->job;
    }
    shared_->wake.notify_all();
    // A call stuck in a library that never returns must not hold up the
    // program's end; the thread keeps what it shares alive by itself.
    if (stuck)
        thread_.detach();
    else
        thread_.join();
}

bool LinkWorker::Call(std::function<bool()> job, double limitSeconds, const WaitPump& pump) {
    // How long after its own limit a job may take to come back with its failure.
    constexpr double kReportMargin = 0.1;
    // Shared: a job that runs out of time still writes its answer somewhere.
    auto result = std::make_shared<bool>(false);
    const bool finished =
        Run([result, job = std::move(job)] { *result = job(); }, limitSeconds + kReportMargin, pump);
    return finished && *result;
}

bool LinkWorker::Busy() {
    std::lock_guard lock(shared_->mutex);
    return shared_->running || shared_->job;
}

bool LinkWorker::Run(std::function<void()> job, double limitSeconds, const WaitPump& pump) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (s.running || s.job) return false;
    s.job = std::move(job);
    const unsigned long long ticket = s.finished + 1;
    s.wake.notify_all();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(limitSeconds));
    while (s.finished < ticket) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        const Clock::duration slice =
            std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10));
        s.done.wait_for(lock, slice);
        if (s.finished >= ticket) break;
        if (pump) {
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    return true;
}

}  // namespace platform
