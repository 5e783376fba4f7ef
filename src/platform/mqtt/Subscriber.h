// Receiving from an MQTT broker until told to stop: every message on the
// topic filter handed to the caller, the connection made again when lost.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/mqtt/BrokerAddress.h"

namespace mqtt {

struct SubscriberOptions {
    BrokerAddress broker;
    std::string caFile;
    std::string clientId;
    std::string filter;  // "TOPIC/+/hit"
};

using MessageHandler = std::function<void(const std::string& topic, const std::string& payload)>;

// Runs on the caller's thread until `stop` is set. An error line when the
// broker refuses the login or the address cannot be used at all; a broker
// that is down is waited for.
std::string Subscribe(const SubscriberOptions& options, const MessageHandler& handler,
                      const std::atomic<bool>& stop, const std::function<void(const std::string&)>& notice);

}  // namespace mqtt
