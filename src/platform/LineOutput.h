// Events as JSON lines, to standard output or appended to a file, written by
// a worker from a bounded queue so that a slow reader never holds the caller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/EventOutput.h"

namespace platform {

class LineOutput : public EventOutput {
public:
    // `path` "-" is standard output; anything else a file appended to as the hit log is.
    explicit LineOutput(std::string path, std::size_t queueLimit = 10000);
    ~LineOutput() override;

    void Publish(std::string payload) override;
    void SetState(std::string) override {}
    std::optional<std::string> TakeMessage() override;
    void Finish() override;
    std::optional<std::string> Summary() const override;

private:
    void Run();
    bool WriteLine(const std::string& line);

    const std::string path_;
    const std::size_t queueLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool stopping_ = false;
    std::uint64_t dropped_ = 0, failed_ = 0;
    std::string lastError_;
    bool told_ = false;
    std::thread worker_;
};

}  // namespace platform
