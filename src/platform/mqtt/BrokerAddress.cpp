#include "platform/mqtt/BrokerAddress.h"

#include <cctype>
#include <cstdlib>

namespace mqtt {

namespace {

// %XX in the user and password, so that '@', ':' and '/' can stand there.
std::optional<std::string> Unescaped(std::string_view text) {
    // A '%' needs two hex digits after it: "p%40ss" gives "p@ss", while "50%" and "%4g" are
    // refused. Other bytes pass unchanged, '+' included.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const std::string hex(text.substr(i + 1, 2));
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return std::nullopt;
        out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
        i += 2;
    }
    return out;
}

// Checks level by level, so "a//b" fails on its empty middle level and "/a" on its empty first
// one.
bool TopicIsPlain(std::string_view topic) {
    if (topic.empty()) return false;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = topic.find('/', begin);
        const std::string_view level = topic.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (!IsTopicLevel(level)) return false;
        if (end == std::string_view::npos) return true;
        begin = end + 1;
    }
}

}  // namespace

bool IsTopicLevel(std::string_view name) {
    if (name.empty()) return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would count
    // as below 0x20.
    for (unsigned char c : name)
        if (c == '/' || c == '+' || c == '#' || c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string BrokerAddress::Describe() const {
    // Appends only: GCC 12 misreads joined temporaries here (-Wrestrict).
    std::string text = tls ? "mqtts://" : "mqtt://";
    if (!user.empty()) text.append(user).append("@");
    // A host with a colon is an IPv6 address, held without its brackets. They are put back so that
    // the port can be told from the address.
    const bool bracketed = host.find(':') != std::string::npos;
    if (bracketed) text.append("[");
    text.append(host);
    if (bracketed) text.append("]");
    text.append(":").append(std::to_string(port)).append("/").append(topic);
    return text;
}

std::optional<BrokerAddress> ParseBrokerAddress(std::string_view url, std::string& error) {
    BrokerAddress address;
    std::string_view rest = url;
    if (rest.substr(0, 7) == "mqtt://") {
        rest.remove_prefix(7);
    } else if (rest.substr(0, 8) == "mqtts://") {
        rest.remove_prefix(8);
        address.tls = true;
        address.port = 8883;
    } else {
        error = "wants mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC (or mqtts://)";
        return std::nullopt;
    }
    // The first '/' ends the host part, so a '/' in a password has to be written %2F.
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        error = "names no topic: mqtt://HOST[:PORT]/TOPIC";
        return std::nullopt;
    }
    std::string_view authority = rest.substr(0, slash);
    std::string_view topic = rest.substr(slash + 1);
    while (!topic.empty() && topic.back() == '/') topic.remove_suffix(1);
    if (!TopicIsPlain(topic)) {
        error = "wants a topic of plain levels (no empty level, '+', '#' or control characters)";
        return std::nullopt;
    }
    address.topic = std::string(topic);

    // The user part ends at the last '@': a password may hold one only escaped, but be lenient.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        // The first ':' divides the two: "u:a:b" is user "u" with password "a:b", and a ':' in the
        // user name has to be written %3A. With no ':' the whole text is the user name.
        const std::size_t colon = credentials.find(':');
        auto user = Unescaped(credentials.substr(0, colon));
        if (!user || user->empty()) {
            error = "has an empty or badly escaped user name";
            return std::nullopt;
        }
        address.user = *user;
        if (colon != std::string_view::npos) {
            auto password = Unescaped(credentials.substr(colon + 1));
            if (!password) {
                error = "has a badly escaped password";
                return std::nullopt;
            }
            address.password = *password;
            // Keeps "user:@host", an empty password, apart from "user@host", none at all.
            address.hasPassword = true;
        }
    }
    std::string_view host = authority;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            error = "has an unclosed [ in the host";
            return std::nullopt;
        }
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') {
                error = "wants HOST[:PORT]";
                return std::nullopt;
            }
            port = host.substr(close + 2);
        }
        // For "[::1]:1884" the bracket closes at index 4, so the port is "1884" and the host the
        // three characters "::1".
        host = host.substr(1, close - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty()) {
        error = "names no host";
        return std::nullopt;
    }
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7f || c == '/' || c == '@') {
            error = "has a host name with characters no host name has";
            return std::nullopt;
        }
    address.host = std::string(host);
    // Without a port the scheme's default stays, 1883 or 8883. "host:" has an empty port too, but
    // its last ':' brings it in here to be refused. The authority cannot be empty, since the host
    // is not.
    if (!port.empty() || authority.back() == ':') {
        const std::string digits(port);
        char* end = nullptr;
        const long n = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || n < 1 || n > 65535) {
            error = "wants a port from 1 to 65535";
            return std::nullopt;
        }
        address.port = static_cast<int>(n);
    }
    return address;
}

}  // namespace mqtt
