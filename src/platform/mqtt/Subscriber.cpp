/*
 * Runs one MQTT client on the calling thread, from connecting to the stop flag. A Session on
 * Subscribe's stack carries the caller's options and callbacks into the library's callbacks, which
 * run inside mosquitto_loop and so need no lock. OnConnect leaves its result there for the loop to
 * judge, and OnMessage passes each message on. A failed loop call leads back to the reconnect
 * branch.
 */
#include "platform/mqtt/Subscriber.h"

#include <mosquitto.h>
#include <unistd.h>

#include <mutex>

namespace mqtt {

namespace {

struct Session {
    const SubscriberOptions* options;
    const MessageHandler* handler;
    const std::function<void(const std::string&)>* notice;
    int connectResult = -1;
    bool subscribed = false;
    bool wasConnected = false;
};

void OnConnect(mosquitto* mosq, void* data, int rc) {
    auto& s = *static_cast<Session*>(data);
    // Kept for Subscribe, which can end the run; a callback cannot.
    s.connectResult = rc;
    if (rc != 0) return;
    // A clean session forgets subscriptions: each connection subscribes again.
    mosquitto_subscribe(mosq, nullptr, s.options->filter.c_str(), 1);
    if (s.wasConnected) (*s.notice)("connected again to " + s.options->broker.Describe());
    s.wasConnected = true;
}

void OnMessage(mosquitto*, void* data, const mosquitto_message* message) {
    auto& s = *static_cast<Session*>(data);
    if (message->topic == nullptr) return;
    // The length comes from payloadlen, so zero bytes inside a payload survive; a message without
    // a payload reaches the handler as an empty string.
    std::string payload(static_cast<const char*>(message->payload),
                        message->payload == nullptr ? 0 : static_cast<std::size_t>(message->payloadlen));
    (*s.handler)(message->topic, payload);
}

}  // namespace

std::string Subscribe(const SubscriberOptions& options, const MessageHandler& handler,
                      const std::atomic<bool>& stop, const std::function<void(const std::string&)>& notice) {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
    Session session{&options, &handler, &notice};
    mosquitto* mosq = mosquitto_new(options.clientId.c_str(), true, &session);
    if (mosq == nullptr) return "cannot make an MQTT client";
    // Frees the client on each return below. It is declared after `session`, so it goes first and
    // the client never outlives the data its callbacks point to.
    struct Destroy {
        mosquitto* m;
        ~Destroy() { mosquitto_destroy(m); }
    } destroy{mosq};
    mosquitto_connect_callback_set(mosq, OnConnect);
    mosquitto_message_callback_set(mosq, OnMessage);
    const auto& b = options.broker;
    if (!b.user.empty())
        mosquitto_username_pw_set(mosq, b.user.c_str(), b.hasPassword ? b.password.c_str() : nullptr);
    if (b.tls) {
        const char* caFile = options.caFile.empty() ? nullptr : options.caFile.c_str();
        const char* caPath = options.caFile.empty() ? "/etc/ssl/certs" : nullptr;
        if (mosquitto_tls_set(mosq, caFile, caPath, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS)
            return "cannot use the CA certificate " + options.caFile;
    }
    bool told = false;
    bool connected = mosquitto_connect(mosq, b.host.c_str(), b.port, 30) == MOSQ_ERR_SUCCESS;
    while (!stop) {
        if (!connected) {
            if (!told) {
                notice("waiting for the broker at " + b.Describe());
                told = true;
            }
            // One second between attempts, slept in tenths so that a stop is noticed within about
            // 0.1 s.
            for (int i = 0; i < 10 && !stop; ++i) usleep(100000);
            if (stop) break;
            connected = mosquitto_reconnect(mosq) == MOSQ_ERR_SUCCESS;
            continue;
        }
        // Waits at most 1000 ms for traffic, which bounds how long a stop goes unseen on a quiet
        // connection.
        const int rc = mosquitto_loop(mosq, 1000, 1);
        // CONNACK codes 4 (bad user name or password) and 5 (not authorised) would come back at
        // each retry, so they end the run. This is tested before `rc`, since a refusal may also
        // end the connection.
        if (session.connectResult == 4 || session.connectResult == 5)
            return "the broker at " + b.Describe() + " refused the login";
        if (rc != MOSQ_ERR_SUCCESS) {
            connected = false;
            // Each new outage is announced once.
            told = false;
        }
    }
    mosquitto_disconnect(mosq);
    return {};
}

}  // namespace mqtt
