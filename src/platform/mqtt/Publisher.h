// Publishing to an MQTT broker without ever holding up the caller: one
// worker owns the connection; the caller's events wait in a bounded queue
// until the broker has acknowledged them (QoS 1), across lost connections,
// which the worker makes again by itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/EventOutput.h"
#include "platform/mqtt/BrokerAddress.h"

struct mosquitto;

namespace mqtt {

struct PublisherOptions {
    BrokerAddress broker;
    std::string caFile;  // mqtts: the CA to trust; empty: the system's store
    std::string clientId;
    std::string hitTopic;      // where the events go
    std::string stateTopic;    // the retained state, and the last will
    std::string offlineState;  // the will's payload, also sent on a clean end
    std::size_t queueLimit = 10000;
    int keepAliveSeconds = 30;
};

struct PublisherStats {
    std::uint64_t published = 0;  // acknowledged by the broker
    std::uint64_t dropped = 0;    // pushed out of a full queue, or left when the run ended
    bool connected = false;
    bool loginRefused = false;
};

class Publisher : public platform::EventOutput {
public:
    explicit Publisher(PublisherOptions options);
    ~Publisher() override;
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Never waits on the network. A full queue drops its oldest event.
    void Publish(std::string payload) override;
    // Retained; only the latest state waits to be sent.
    void SetState(std::string payload) override;
    // Sends what is queued for up to `seconds`, then the offline state, and
    // disconnects; what is left is counted as dropped. Called by the destructor.
    void Stop(double seconds = 2.0);
    void Finish() override { Stop(); }

    // A line for the message line, each kind once a run.
    std::optional<std::string> TakeMessage() override;
    std::optional<std::string> Summary() const override;
    PublisherStats Stats() const;

private:
    struct Item {
        std::string payload;
        std::uint64_t seq = 0;
        int mid = -1;  // in flight under this message id; -1: waiting
    };

    void Run();
    bool Connect();
    void Lost(double retryAfter);
    void SendWaiting();
    void Wake();

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);

    const PublisherOptions options_;
    mutable std::mutex mutex_;
    std::deque<Item> queue_;
    std::uint64_t nextSeq_ = 0;
    std::string state_;
    bool stateWaiting_ = false;
    int stateMid_ = -1;
    bool stopping_ = false;
    double stopDeadline_ = 0;
    PublisherStats stats_;
    bool dropTold_ = false, refusedTold_ = false;
    bool dropPending_ = false;

    // The worker's own.
    mosquitto* mosq_ = nullptr;
    bool connacked_ = false;
    double connectStarted_ = 0;
    double nextAttempt_ = 0;
    double backoff_ = 1;
    int wakeFd_ = -1;
    std::thread worker_;
};

}  // namespace mqtt
