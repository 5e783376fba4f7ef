#include "platform/LinkWorker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Each side looks for the other before it sleeps: the caller for the
// answer of a receiver that answers at once (a server on this machine, a
// few exchanges), the worker for the next call of a scan (a pass's work).
// Neither then waits to be woken; a slow receiver costs a moment of a core.
constexpr auto kCallerSpin = std::chrono::microseconds(300);
constexpr auto kWorkerSpin = std::chrono::microseconds(100);

template <typename Done>
bool SpinFor(std::chrono::microseconds spin, const Done& done) {
    const Clock::time_point end = Clock::now() + spin;
    for (int round = 0;; ++round) {
        if (done()) return true;
        if (round % 64 == 63 && Clock::now() >= end) return false;
    }
}

}  // namespace

struct LinkWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::function<void()> job;
    bool running = false;
    bool stop = false;
    // Counted under the mutex, read without it while spinning.
    std::atomic<unsigned long long> posted{0};
    std::atomic<unsigned long long> finished{0};

    void Loop() {
        for (;;) {
            const unsigned long long taken = finished.load();
            SpinFor(kWorkerSpin, [&] { return posted.load() > taken; });
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stop || job; });
            if (!job) return;
            auto next = std::move(job);
            job = nullptr;
            running = true;
            lock.unlock();
            next();
            lock.lock();
            running = false;
            finished.fetch_add(1);
            const bool stopping = stop;
            lock.unlock();
            done.notify_all();
            if (stopping) return;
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

bool LinkWorker::Run(std::function<void()> job, double limitSeconds, const WaitPump& pump) {
    Clock::time_point reported = Clock::now();
    auto report = [&] {
        if (!pump.waited) return;
        const Clock::time_point now = Clock::now();
        pump.waited(std::chrono::duration<double>(now - reported).count());
        reported = now;
    };
    const Clock::time_point deadline =
        reported + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    if (s.running || s.job) return false;
    s.job = std::move(job);
    const unsigned long long ticket = s.finished.load() + 1;
    s.posted.fetch_add(1);
    lock.unlock();
    s.wake.notify_all();
    bool finished = SpinFor(kCallerSpin, [&] { return s.finished.load() >= ticket; });
    lock.lock();
    while (!finished && s.finished.load() < ticket) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) break;
        const Clock::duration slice =
            std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10));
        s.done.wait_for(lock, slice);
        if (s.finished.load() >= ticket) break;
        lock.unlock();
        report();
        if (pump.live) pump.live();
        lock.lock();
    }
    finished = s.finished.load() >= ticket;
    lock.unlock();
    report();
    return finished;
}

}  // namespace platform
