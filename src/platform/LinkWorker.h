// One thread that owns a receiver handle (a Hamlib rig, a socket) and runs
// the calls of the main thread on it, each with a time limit, so a stalled
// receiver never freezes the panel.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/ReceiverLink.h"

namespace platform {

class LinkWorker {
public:
    LinkWorker();
    ~LinkWorker();
    LinkWorker(const LinkWorker&) = delete;
    LinkWorker& operator=(const LinkWorker&) = delete;

    // Run `job` on the worker and wait for it at most `limitSeconds`,
    // pumping about every 10 ms meanwhile and telling the pump the time
    // waited. False when it did not end
    // in time: it goes on, anything it writes must outlive this call (share
    // it), and calls made before it ends fail at once.
    bool Run(std::function<void()> job, double limitSeconds, const WaitPump& pump);
    // A call of a link: `job` ends its own waits by `limitSeconds`, and the
    // worker waits a little longer so the job can still report. True when
    // it ended in time and succeeded.
    bool Call(std::function<bool()> job, double limitSeconds, const WaitPump& pump);

private:
    // Shared with the thread, which a call stuck for good outlives the worker with.
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace platform
