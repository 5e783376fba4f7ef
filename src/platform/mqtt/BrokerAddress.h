// Where hits are published or collected from: mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC
// (mqtts:// for TLS). The password is a secret: no text made from an
// address carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mqtt {

struct BrokerAddress {
    bool tls = false;
    std::string user;
    std::string password;
    bool hasPassword = false;
    std::string host;
    int port = 1883;
    std::string topic;  // without a leading or trailing '/'

    // "mqtt://user@host:1883/topic": for messages, never with the password.
    std::string Describe() const;
};

// An error text (that never repeats the password) when `url` is not an address.
std::optional<BrokerAddress> ParseBrokerAddress(std::string_view url, std::string& error);

// A station name as a topic level: no '/', '+', '#' or control bytes, not empty.
bool IsTopicLevel(std::string_view name);

}  // namespace mqtt
