/*
 * Queues finished lines under a mutex and lets one worker thread write them, so a caller waits for
 * the lock but not for the output. Publish adds at the back and wakes Run, which takes from the
 * front and hands each line to WriteLine. Lines lost to a full queue or a failed write are
 * counted, and TakeMessage and Summary report from those counts. Finish lets the worker drain the
 * queue for a limited time, then joins it.
 */
#include "platform/LineOutput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/AppendLog.h"

namespace platform {

namespace {
constexpr auto kFinishLimit = std::chrono::seconds(2);
}

LineOutput::LineOutput(std::string path, std::size_t queueLimit)
    : path_(std::move(path)), queueLimit_(queueLimit) {
    worker_ = std::thread([this] { Run(); });
}

LineOutput::~LineOutput() { Finish(); }

void LineOutput::Publish(std::string payload) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (queue_.size() >= queueLimit_) {
            queue_.pop_front();
            ++dropped_;
        }
        payload += '\n';
        queue_.push_back(std::move(payload));
    }
    wake_.notify_one();
}

std::optional<std::string> LineOutput::TakeMessage() {
    std::lock_guard lock(mutex_);
    if ((dropped_ == 0 && failed_ == 0) || told_) return std::nullopt;
    // Stays set, so later losses raise no second message; Summary still counts them.
    told_ = true;
    return std::string("EVENTS NOT WRITTEN");
}

std::optional<std::string> LineOutput::Summary() const {
    std::lock_guard lock(mutex_);
    if (dropped_ == 0 && failed_ == 0) return std::nullopt;
    std::string line = "events " + (path_ == "-" ? std::string("to standard output") : path_) + ": ";
    line += std::to_string(dropped_ + failed_) + " not written";
    if (!lastError_.empty()) line += " (" + lastError_ + ")";
    return line;
}

void LineOutput::Finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The joinable test lets the destructor call Finish again after an explicit call.
    if (worker_.joinable()) worker_.join();
}

bool LineOutput::WriteLine(const std::string& line) {
    if (path_ != "-") {
        const auto result = AppendLogLine(path_, "", line);
        if (result.outcome == AppendOutcome::Written) return true;
        lastError_ = result.error;
        return false;
    }
    // A pipe takes a line of up to PIPE_BUF bytes whole; a longer one in parts.
    // A reader that stopped reading holds the line only until the run ends.
    std::size_t done = 0;
    // The maximum stands for "no limit yet"; the clock starts at the first timed-out poll after
    // stopping_ is set.
    std::chrono::steady_clock::time_point giveUpAt = std::chrono::steady_clock::time_point::max();
    while (done < line.size()) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        // Waiting in 100 ms slices lets a blocked worker notice stopping_.
        if (::poll(&out, 1, 100) == 0) {
            std::lock_guard lock(mutex_);
            if (stopping_ && giveUpAt == std::chrono::steady_clock::time_point::max())
                giveUpAt = std::chrono::steady_clock::now() + kFinishLimit;
            if (std::chrono::steady_clock::now() > giveUpAt) {
                lastError_ = "the reader took nothing";
                return false;
            }
            continue;
        }
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lastError_ = std::strerror(errno);
            return false;
        }
        // A write may take only part: after 4096 of 6000 bytes, the next round sends the remaining
        // 1904.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void LineOutput::Run() {
    std::unique_lock lock(mutex_);
    std::chrono::steady_clock::time_point finishBy{};
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_ && finishBy == std::chrono::steady_clock::time_point{})
            finishBy = std::chrono::steady_clock::now() + kFinishLimit;
        // The wait ends with an empty queue only when stopping, so this is the normal way out.
        if (queue_.empty()) break;
        if (stopping_ && std::chrono::steady_clock::now() > finishBy) {
            dropped_ += queue_.size();
            queue_.clear();
            break;
        }
        std::string line = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while writing, or Publish would block behind a slow reader.
        lock.unlock();
        const bool written = WriteLine(line);
        lock.lock();
        if (!written) ++failed_;
    }
}

}  // namespace platform
