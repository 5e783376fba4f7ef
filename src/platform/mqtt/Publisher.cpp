// Map: the library's one-time set-up; the caller's side (queue, state,
// messages); the worker: connect, its poll loop, what is sent when, the end.
#include "platform/mqtt/Publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace mqtt {

namespace {

// Serves both as the library's own limit and as how far into the queue SendWaiting looks.
constexpr int kMaxInFlight = 100;
constexpr double kConnackLimit = 10;  // seconds for the broker to answer a connect
constexpr double kRefusedRetry = 60;  // a refused login is tried again this seldom
constexpr double kMaxBackoff = 30;

// Steady time, so that setting the system clock moves no deadline or retry.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The library's set-up is global, so it runs once however many publishers are made.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

Publisher::Publisher(PublisherOptions options) : options_(std::move(options)) {
    InitLibrary();
    // Made before the thread starts, because the worker polls it. Non-blocking, so the worker can
    // read it after a poll that merely timed out.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    worker_ = std::thread([this] { Run(); });
}

Publisher::~Publisher() {
    // Joins the worker first: it must not poll a descriptor that is already closed.
    Stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Wakes that come close together add up in the eventfd's counter, and one read clears them all. A
// failed write can be ignored: a counter too full to add to is readable already.
void Publisher::Wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

void Publisher::Publish(std::string payload) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // A full queue gives up its oldest event: with a limit of 3, a b c and a new d become b c
        // d. The victim may already be in flight, in which case OnPublish finds no item for its
        // acknowledgement. With a limit of 0 the queue still holds one event.
        if (queue_.size() >= options_.queueLimit && !queue_.empty()) {
            queue_.pop_front();
            ++stats_.dropped;
            dropPending_ = true;
        }
        // The sequence number finds the item again after the lock was released; a mid of -1 means
        // it has not been handed to the library on this connection.
        queue_.push_back({std::move(payload), nextSeq_++, -1});
    }
    Wake();
}

void Publisher::SetState(std::string payload) {
    {
        std::lock_guard lock(mutex_);
        // A repeated state is not sent again. Only the latest state is kept, so one replaced
        // before it was sent never goes out.
        if (stopping_ || payload == state_) return;
        state_ = std::move(payload);
        stateWaiting_ = true;
    }
    Wake();
}

// Gives each message once in the publisher's life, one a call, the refused login first.
std::optional<std::string> Publisher::TakeMessage() {
    std::lock_guard lock(mutex_);
    if (stats_.loginRefused && !refusedTold_) {
        refusedTold_ = true;
        return std::string("BROKER REFUSED LOGIN");
    }
    if (dropPending_ && !dropTold_) {
        dropTold_ = true;
        return std::string("HITS NOT PUBLISHED");
    }
    return std::nullopt;
}

// Nothing when there is no trouble to tell. Events still queued count as dropped only after the
// worker has ended, so the full number is there after Stop.
std::optional<std::string> Publisher::Summary() const {
    std::lock_guard lock(mutex_);
    std::string line = "publish to " + options_.broker.Describe() + ": ";
    if (stats_.loginRefused) return line + "the broker refused the login";
    if (stats_.dropped == 0) return std::nullopt;
    return line + std::to_string(stats_.dropped) + " events not published";
}

PublisherStats Publisher::Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void Publisher::Stop(double seconds) {
    {
        std::lock_guard lock(mutex_);
        // The first call sets the deadline; a later one, such as the destructor's, cannot extend
        // it and finds the worker already joined.
        if (!stopping_) {
            stopping_ = true;
            stopDeadline_ = Now() + seconds;
        }
    }
    Wake();
    if (worker_.joinable()) worker_.join();
}

// --- the worker ---

void Publisher::OnConnect(mosquitto*, void* self, int rc) {
    auto& p = *static_cast<Publisher*>(self);
    std::lock_guard lock(p.mutex_);
    p.connacked_ = true;
    if (rc == 0) {
        p.stats_.connected = true;
        p.backoff_ = 1;
        // The broker may have sent the will since: the state goes out again.
        if (!p.state_.empty()) p.stateWaiting_ = true;
    } else if (rc == 4 || rc == 5) {  // bad user name or password; not authorised
        p.stats_.loginRefused = true;
    }
}

// Only stops further sending. The handle and the message ids are cleared by Lost, once a loop call
// reports the failure.
void Publisher::OnDisconnect(mosquitto*, void* self, int) {
    auto& p = *static_cast<Publisher*>(self);
    std::lock_guard lock(p.mutex_);
    p.stats_.connected = false;
}

void Publisher::OnPublish(mosquitto*, void* self, int mid) {
    auto& p = *static_cast<Publisher*>(self);
    std::lock_guard lock(p.mutex_);
    if (mid == p.stateMid_) {
        p.stateMid_ = -1;
        return;
    }
    // Acknowledgements come in order, so the one sought is near the front.
    const auto it =
        std::find_if(p.queue_.begin(), p.queue_.end(), [mid](const Item& i) { return i.mid == mid; });
    if (it == p.queue_.end()) return;  // dropped from a full queue meanwhile
    // An event leaves the queue only here, when acknowledged, or when dropped; until then it can
    // be sent again.
    p.queue_.erase(it);
    ++p.stats_.published;
}

// On false the handle may be left half set up; the caller passes on to Lost, which destroys it.
bool Publisher::Connect() {
    mosq_ = mosquitto_new(options_.clientId.c_str(), true, this);
    if (mosq_ == nullptr) return false;
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_publish_callback_set(mosq_, OnPublish);
    mosquitto_max_inflight_messages_set(mosq_, kMaxInFlight);
    const auto& b = options_.broker;
    if (!b.user.empty())
        mosquitto_username_pw_set(mosq_, b.user.c_str(), b.hasPassword ? b.password.c_str() : nullptr);
    // The will has to be set before connecting, as it travels in the connect request. It is
    // retained, like the state it replaces.
    if (!options_.stateTopic.empty())
        mosquitto_will_set(mosq_, options_.stateTopic.c_str(), static_cast<int>(options_.offlineState.size()),
                           options_.offlineState.data(), 1, true);
    if (b.tls) {
        const char* caFile = options_.caFile.empty() ? nullptr : options_.caFile.c_str();
        const char* caPath = options_.caFile.empty() ? "/etc/ssl/certs" : nullptr;
        if (mosquitto_tls_set(mosq_, caFile, caPath, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS)
            return false;
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared for each attempt, so that an earlier refusal, which stays in the stats, does not
        // end this one before the broker answers.
        connacked_ = false;
    }
    connectStarted_ = Now();
    // Without waiting: the socket connects while the worker polls it.
    return mosquitto_connect_async(mosq_, b.host.c_str(), b.port, options_.keepAliveSeconds) ==
           MOSQ_ERR_SUCCESS;
}

void Publisher::Lost(double retryAfter) {
    if (mosq_ != nullptr) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    std::lock_guard lock(mutex_);
    stats_.connected = false;
    // What was in flight is sent again on the next connection: the broker
    // may see an event twice, never lose one (QoS 1).
    for (auto& item : queue_) item.mid = -1;
    // A state without its acknowledgement may not have arrived, so it waits to be sent again.
    if (stateMid_ != -1) {
        stateMid_ = -1;
        stateWaiting_ = true;
    }
    nextAttempt_ = Now() + retryAfter;
}

// The library may call back while it writes (a connection found lost), and
// the callbacks take the lock: nothing is published under it.
void Publisher::SendWaiting() {
    std::string state;
    std::vector<std::pair<std::uint64_t, std::string>> send;
    {
        // Picks the work under the lock and copies it, since Publish may drop items while the
        // library sends.
        std::lock_guard lock(mutex_);
        if (!stats_.connected) return;
        // One state at a time: a newer one waits for the acknowledgement of the last, so stateMid_
        // never has to hold two ids.
        if (stateWaiting_ && stateMid_ == -1) {
            state = state_;
            stateWaiting_ = false;
        }
        int inFlight = 0;
        for (auto& item : queue_) {
            // Counts items already sent as well: with 30 of the first 100 in flight, the other 70
            // go now, and each acknowledgement lets one more in.
            if (inFlight++ >= kMaxInFlight) break;
            if (item.mid == -1) send.emplace_back(item.seq, item.payload);
        }
    }
    if (!state.empty()) {
        int mid = -1;
        const bool sent =
            mosquitto_publish(mosq_, &mid, options_.stateTopic.c_str(), static_cast<int>(state.size()),
                              state.data(), 1, true) == MOSQ_ERR_SUCCESS;
        std::lock_guard lock(mutex_);
        if (sent)
            stateMid_ = mid;
        else
            stateWaiting_ = true;
    }
    for (const auto& [seq, payload] : send) {
        int mid = -1;
        // After a failure the rest keep their mid of -1 and are tried in the same order on a later
        // round.
        if (mosquitto_publish(mosq_, &mid, options_.hitTopic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), 1, false) != MOSQ_ERR_SUCCESS)
            break;
        std::lock_guard lock(mutex_);
        // Acknowledgements are read on this thread only, so none came yet.
        for (auto& item : queue_)
            if (item.seq == seq) {
                item.mid = mid;
                break;
            }
    }
}

void Publisher::Run() {
    while (true) {
        bool stopping = false, idle = false;
        double deadline = 0;
        {
            std::lock_guard lock(mutex_);
            stopping = stopping_;
            deadline = stopDeadline_;
            // Items stay queued until acknowledged, so idle means that the broker has confirmed
            // everything, not just that it was sent.
            idle = queue_.empty() && !stateWaiting_ && stateMid_ == -1;
        }
        const double now = Now();
        if (stopping && (idle || now >= deadline)) break;

        if (mosq_ == nullptr) {
            if (now >= nextAttempt_) {
                if (Connect()) continue;
                Lost(backoff_);
                // Repeated failures to start a connection wait 1, 2, 4, 8, 16 and then 30 seconds;
                // a successful login sets it back to 1.
                backoff_ = std::min(backoff_ * 2, kMaxBackoff);
                continue;
            }
            if (stopping) break;  // nothing can be sent before the end
            pollfd wake{wakeFd_, POLLIN, 0};
            // The extra millisecond rounds up: with 0.4 ms left the timeout would be 0 and the
            // loop would spin until the attempt is due.
            poll(&wake, 1, static_cast<int>((nextAttempt_ - now) * 1000) + 1);
            std::uint64_t n;
            (void)!read(wakeFd_, &n, sizeof n);
            continue;
        }

        bool refused = false, answered = false;
        {
            std::lock_guard lock(mutex_);
            refused = stats_.loginRefused && connacked_ && !stats_.connected;
            answered = connacked_;
        }
        if (refused) {
            Lost(kRefusedRetry);
            continue;
        }
        // Ends an attempt whose connection is never made or whose broker never answers.
        if (!answered && now - connectStarted_ > kConnackLimit) {
            Lost(backoff_);
            continue;
        }
        SendWaiting();

        pollfd fds[2] = {{mosquitto_socket(mosq_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (mosquitto_want_write(mosq_)) fds[0].events |= POLLOUT;
        // Keep-alive pings are due every few seconds at most; nothing else
        // wakes an idle connection.
        const int timeout = stopping ? 50 : (answered ? 5000 : 1000);
        poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            std::uint64_t n;
            (void)!read(wakeFd_, &n, sizeof n);
        }
        int rc = MOSQ_ERR_SUCCESS;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq_)) rc = mosquitto_loop_write(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
        // Any error ends the connection; what was not acknowledged goes out on the next one.
        if (rc != MOSQ_ERR_SUCCESS) Lost(backoff_);
    }

    // The end: a clean goodbye sets the state the will would have set.
    if (mosq_ != nullptr) {
        bool connected = false;
        {
            std::lock_guard lock(mutex_);
            connected = stats_.connected;
        }
        // After a proper disconnect the broker discards the will, so the offline state has to be
        // published here.
        if (connected && !options_.stateTopic.empty()) {
            int mid = -1;
            mosquitto_publish(mosq_, &mid, options_.stateTopic.c_str(),
                              static_cast<int>(options_.offlineState.size()), options_.offlineState.data(), 1,
                              true);
            {
                std::lock_guard lock(mutex_);
                stateMid_ = mid;
            }
            // Waits at most half a second for OnPublish to reset stateMid_. If the publish failed,
            // the id is still -1 and the wait ends at once.
            const double until = Now() + 0.5;
            while (Now() < until) {
                {
                    std::lock_guard lock(mutex_);
                    if (stateMid_ == -1) break;
                }
                if (mosquitto_loop(mosq_, 20, 1) != MOSQ_ERR_SUCCESS) break;
            }
            mosquitto_disconnect(mosq_);
            mosquitto_loop(mosq_, 20, 1);
        }
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    std::lock_guard lock(mutex_);
    // What is left was never acknowledged, though some may have been sent; it counts as dropped
    // for Summary.
    stats_.dropped += queue_.size();
    queue_.clear();
    stats_.connected = false;
}

}  // namespace mqtt
