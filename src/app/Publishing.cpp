// Map: the secret's check; the station's name; the outputs of a run; mok collect.
#include "app/Publishing.h"

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "log/CollectedHit.h"
#include "log/HitJson.h"
#include "platform/AppendLog.h"
#include "platform/LineOutput.h"
#include "platform/TerminalText.h"
#include "platform/mqtt/BrokerAddress.h"
#ifdef MOK_HAVE_MQTT
#include "platform/mqtt/Publisher.h"
#include "platform/mqtt/Subscriber.h"
#endif

namespace app {

// Gives an error text only when the address came from the options file, it holds a password and
// the file's mode lets others read it. An address typed on the command line is passed over, as its
// secret is not in the file. One that does not parse is passed over too, since Start reports it.
std::optional<std::string> CheckPublishSecret(const Options& o, const std::string& confFile) {
    if (o.publish.empty() || o.given.count("publish") != 0) return std::nullopt;
    std::string error;
    const auto address = mqtt::ParseBrokerAddress(o.publish, error);
    if (!address || !address->hasPassword) return std::nullopt;
    struct stat sb {};
    if (stat(confFile.c_str(), &sb) != 0) return std::nullopt;
    // Mode 0644 leaves 0044 here and is refused; 0600 leaves 0 and passes.
    if ((sb.st_mode & (S_IRGRP | S_IROTH)) == 0) return std::nullopt;
    return confFile + ": publish= holds a password and others may read " + confFile + " (chmod 600 " +
           confFile + ")";
}

// The name becomes one level of an MQTT topic, so the level separator, the two wildcards and
// control characters turn into '_': "shack/1" gives "shack_1". The zeroed last byte ends the
// string even if a long host name is cut short.
std::string DefaultStation() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "mok";
    std::string station(name);
    for (char& c : station)
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return station.substr(0, 64);
}

// With neither publish nor events set, outputs_ stays empty and Finish does nothing. Otherwise the
// outputs are built under one station name, and the first problem comes back as an error text.
std::optional<std::string> Publishing::Start(const Options& o) {
    if (o.publish.empty() && o.events.empty()) return std::nullopt;
    const std::string station = o.station.empty() ? DefaultStation() : o.station;
    outputs_.emplace(station);
    if (!o.publish.empty()) {
        std::string error;
        const auto address = mqtt::ParseBrokerAddress(o.publish, error);
        if (!address) return "--publish " + error;
#ifdef MOK_HAVE_MQTT
        if (!o.mqttCa.empty() && access(o.mqttCa.c_str(), R_OK) != 0)
            return o.mqttCa + ": cannot be read: " + std::strerror(errno);
        mqtt::PublisherOptions options;
        options.broker = *address;
        options.caFile = o.mqttCa;
        // A broker drops the older connection when a client id is used twice, so the process id
        // keeps two runs on one machine apart.
        options.clientId = "mok-" + station + "-" + std::to_string(getpid());
        // Topic "radio" and station "attic" give radio/attic/hit, which the filter in RunCollect
        // matches.
        options.hitTopic = address->topic + "/" + station + "/hit";
        options.stateTopic = address->topic + "/" + station + "/state";
        options.offlineState = hitlog::OfflineJson(station);
        broker_ = std::make_unique<mqtt::Publisher>(std::move(options));
        outputs_->Add(*broker_);
#else
        return std::string("--publish: this build has no MQTT support (libmosquitto)");
#endif
    }
    if (!o.events.empty()) {
        lines_ = std::make_unique<platform::LineOutput>(o.events);
        outputs_->Add(*lines_);
    }
    return std::nullopt;
}

void Publishing::Listen(hitlog::Recorder& recorder) {
    if (Active()) recorder.Listen(*outputs_);
}

void Publishing::Finish(std::ostream& err) {
    // The flag makes a second call harmless: the closing lines are fetched and printed once.
    if (!outputs_ || finished_) return;
    finished_ = true;
    for (const auto& line : outputs_->Finish()) err << "mok: " << platform::TerminalSafe(line) << "\n";
}

// --- mok collect ---

namespace {

constexpr int kRefused = 2;
// Bounds the memory of a long run; a repeat that comes after this many newer hits counts as new.
constexpr std::size_t kRememberedHits = 100000;  // for telling a second delivery

// Atomic because the signal handler sets it while Subscribe is running.
std::atomic<bool> collectStop{false};
extern "C" void StopCollect(int) { collectStop = true; }

const char* const kCollectUsage =
    "Usage: mok collect mqtt://[USER[:PASSWORD]@]HOST[:PORT]/TOPIC --hit-log FILE [--mqtt-ca FILE]\n"
    "Appends the hits of every station that publishes under TOPIC to FILE, a hit log with the\n"
    "station last, until stopped (Ctrl-C).\n";

}  // namespace

int RunCollect(int argc, char** argv, std::ostream& out, std::ostream& err) {
    auto refuse = [&err](const std::string& line) {
        err << "mok collect: " << platform::TerminalSafe(line) << "\n";
        return kRefused;
    };
    // Starts above any character code, so the long options cannot clash with 'h' or ':'.
    enum { kLog = 1000, kCa };
    static const option longOptions[] = {
        {"hit-log", required_argument, nullptr, kLog},
        {"mqtt-ca", required_argument, nullptr, kCa},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string logPath, caFile;
    // Silences getopt's own messages, as refuse words them here. The scan position is global to
    // the process, so it is set back before this argument list is read.
    opterr = 0;
    optind = 1;
    int c;
    // The leading ':' makes a missing value return ':' instead of '?', which gives it its own
    // message.
    while ((c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        switch (c) {
            case kLog:
                logPath = optarg;
                break;
            case kCa:
                caFile = optarg;
                break;
            case 'h':
                out << kCollectUsage;
                return 0;
            case ':':
                return refuse(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return refuse(std::string("unknown option ") + argv[optind - 1] +
                              " (see mok collect --help)");
        }
    }
    // GNU getopt moves operands behind the options, so exactly one must be left: with argc 4 and
    // one --hit-log pair, optind ends at 3.
    if (optind + 1 != argc) return refuse("wants one broker address (see mok collect --help)");
    if (logPath.empty()) return refuse("wants --hit-log FILE");
    std::string error;
    const auto address = mqtt::ParseBrokerAddress(argv[optind], error);
    if (!address) return refuse("the address " + error);
#ifdef MOK_HAVE_MQTT
    const std::string header = hitlog::CollectedHeader();
    // A log that is not a collected one is refused before anything is received.
    {
        struct stat sb {};
        // A missing or empty log has no header to disagree with, so it is not probed.
        if (stat(logPath.c_str(), &sb) == 0 && sb.st_size > 0) {
            const auto probe = platform::AppendLogLine(logPath, header, "");
            if (probe.outcome != platform::AppendOutcome::Written)
                return refuse(logPath + ": " + probe.error);
        }
    }
    // Cleared before the handlers go in; clearing it afterwards could lose an early Ctrl-C.
    collectStop = false;
    struct sigaction action {};
    action.sa_handler = StopCollect;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // Both hold the same keys: the set finds a repeat, the queue knows which key is oldest.
    std::unordered_set<std::string> seen;
    std::deque<std::string> order;
    std::size_t rows = 0, refused = 0;
    std::string writeError;
    const std::string prefix = address->topic + "/";
    mqtt::SubscriberOptions options;
    options.broker = *address;
    options.caFile = caFile;
    options.clientId = "mok-collect-" + DefaultStation() + "-" + std::to_string(getpid());
    // The '+' stands for exactly one level, the station, so state messages and deeper topics stay
    // out.
    options.filter = prefix + "+/hit";
    // Relies on the filter for the topic's shape: with prefix "radio/", radio/attic/hit has 15
    // characters, and 15 - 6 - 4 leaves the 5 of "attic", the 4 being "/hit".
    auto handler = [&](const std::string& topic, const std::string& payload) {
        // TOPIC/STATION/hit: the broker's topic names the station.
        const std::string station = topic.substr(prefix.size(), topic.size() - prefix.size() - 4);
        std::string why;
        const auto hit = hitlog::CollectHit(payload, station, why);
        if (!hit) {
            // Every refusal is counted for the summary, but only the first ten are printed, so a
            // faulty station cannot flood the terminal.
            if (refused++ < 10)
                err << "mok collect: " << platform::TerminalSafe(topic) << ": refused: " << why << "\n";
            return;
        }
        // Leaves before the key is remembered, so an event that is not a close never makes a later
        // close look like a repeat.
        if (!hit->isClose) return;
        if (!seen.insert(hit->key).second) return;  // QoS 1 may deliver twice
        order.push_back(hit->key);
        if (order.size() > kRememberedHits) {
            seen.erase(order.front());
            order.pop_front();
        }
        const auto result = platform::AppendLogLine(logPath, header, hit->row);
        if (result.outcome == platform::AppendOutcome::Written) {
            ++rows;
        } else if (result.error != writeError) {
            // Remembered so that a lasting failure, such as a full disk, is printed once and not
            // for each hit.
            writeError = result.error;
            err << "mok collect: " << platform::TerminalSafe(logPath) << ": not written: " << writeError
                << "\n";
        }
    };
    auto notice = [&err](const std::string& line) {
        err << "mok collect: " << platform::TerminalSafe(line) << "\n";
    };
    // The handler uses this function's locals by reference, so they must live until this call
    // returns. An empty text is the normal end.
    const std::string failure = mqtt::Subscribe(options, handler, collectStop, notice);
    if (!failure.empty()) return refuse(failure);
    err << "mok collect: " << rows << " hits collected"
        << (refused ? ", " + std::to_string(refused) + " refused" : "") << "\n";
    return 0;
#else
    return refuse("this build has no MQTT support (libmosquitto)");
#endif
}

}  // namespace app
