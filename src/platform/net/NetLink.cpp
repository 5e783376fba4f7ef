// Map: the shared state the worker owns; probing a new connection; the link
// calls (tune, busy, level), each one job on the worker.
#include "platform/net/NetLink.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/net/RigctlConnection.h"

namespace net {

namespace {

// A probe of a command the server may not know: rigctld answers an unknown
// long command with nothing at all, so the wait must be short.
constexpr double kProbeSeconds = 0.4;
// gqrx computes its level from the last 100 ms of samples every 100 ms: a
// reading sooner than about 0.21 s after a tune still belongs to the last
// channel.
constexpr double kGqrxSettleSeconds = 0.25;
// gqrx's squelch can be moved on its own panel; look again this often.
constexpr double kSquelchRefreshSeconds = 2.0;
// A level reading taken by the busy reading serves the level reading of the
// same pass.
constexpr double kLevelReuseSeconds = 0.05;

std::optional<double> Number(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    double value = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The value of an extended answer: its last line before "RPRT", either
// "Key: value" (get_dcd) or the bare value (get_level).
std::optional<double> ExtendedValue(const Reply& reply) {
    if (reply.lines.size() < 2) return std::nullopt;
    const std::string& last = reply.lines.back();
    auto colon = last.rfind(": ");
    return Number(colon == std::string::npos ? last : last.substr(colon + 2));
}

}  // namespace

struct NetLink::State {
    RigctlConnection connection;
    Capabilities caps;
    std::string host;
    int port = kDefaultPort;
    std::string lastMode;  // the mode word last set; resent after a reconnect
    double sqlDbfs = 0;
    double sqlReadAt = -1e9;
    std::optional<double> lastStrength;  // the rig's own scale
    double strengthAt = -1e9;
    std::string error;

    bool Connect(double timeout) {
        std::string why;
        if (!connection.Connect(host, port, timeout, why)) {
            error = why;
            return false;
        }
        lastMode.clear();
        return true;
    }

    // One value of a get, in whichever form the server speaks.
    std::optional<double> GetValue(const std::string& command, double timeout) {
        if (caps.extended) {
            Reply r = connection.Extended("+" + command, timeout);
            if (!r.ok()) return std::nullopt;
            return ExtendedValue(r);
        }
        Reply r = connection.Get(command, 1, timeout);
        if (!r.ok() || r.lines.empty()) return std::nullopt;
        return Number(r.lines.front());
    }

    bool SetCommand(const std::string& command, double timeout) {
        if (caps.extended) return connection.Extended("+" + command, timeout).ok();
        return connection.Set(command, timeout).ok();
    }

    // A probe that got no answer left the stream in doubt: start a new one.
    std::optional<Reply> Probe(const std::string& command, int lines) {
        if (!connection.IsOpen() && !Connect(1.0)) return std::nullopt;
        Reply r = command.front() == '+' ? connection.Extended(command, kProbeSeconds)
                                         : connection.Get(command, lines, kProbeSeconds);
        if (!r.answered) {
            connection.Close();
            return Reply{};
        }
        return r;
    }

    std::optional<std::string> Discover() {
        Reply freq = connection.Get("f", 1, 1.0);
        if (!freq.ok() || !Number(freq.lines.front()))
            return std::string("does not answer as a rigctl server (") +
                   (connection.Error().empty() ? "no frequency" : connection.Error()) + ")";
        auto probe = [&](const std::string& command, int lines) -> std::optional<Reply> {
            auto r = Probe(command, lines);
            if (!r) return std::nullopt;
            return r;
        };
        if (auto r = probe("+f", 0); r && r->ok() && !r->lines.empty() && r->lines.front().back() == ':')
            caps.extended = true;
        if (auto r = probe("\\get_dcd", 1); r && r->ok()) {
            auto v = Number(r->lines.front());
            caps.dcd = v && (*v == 0 || *v == 1);
        }
        if (auto r = probe("l STRENGTH", 1); r && r->ok())
            caps.strength = Number(r->lines.front()).has_value();
        if (auto r = probe("l SQL", 1); r && r->ok()) {
            if (auto v = Number(r->lines.front())) {
                caps.squelch = true;
                sqlDbfs = *v;
            }
        }
        // The mode list: rigctld follows it with "RPRT 0" (its extended form
        // frames it), gqrx does not.
        if (auto r = probe(caps.extended ? "+M ?" : "M ?", 1); r && r->ok() && !r->lines.empty()) {
            std::istringstream words(r->lines.back());
            std::string word;
            while (words >> word) caps.modes.push_back(word);
        }
        if (caps.extended && connection.IsOpen()) caps.rig = connection.ServedRig(1.0);
        if (!connection.IsOpen() && !Connect(1.0))
            return std::string("connection lost while asking what it can do");
        // rigctld answers carrier detect (or the extended form); gqrx has
        // levels but neither; SDR++'s server has no levels at all.
        if (caps.dcd || caps.extended)
            caps.kind = "rigctld";
        else if (caps.strength)
            caps.kind = "gqrx";
        else
            caps.kind = "rigctl server";
        return std::nullopt;
    }
};

NetLink::NetLink(platform::RigOptions options, platform::WaitPump pump)
    : options_(std::move(options)), pump_(std::move(pump)), state_(std::make_shared<State>()) {
    if (options_.rigFile.empty()) options_.rigFile = "localhost:" + std::to_string(kDefaultPort);
}

NetLink::~NetLink() = default;

bool NetLink::Call(const std::function<bool(State&)>& job, double extraSeconds) {
    auto state = state_;
    const double limit = options_.timeLimit;
    connected_ = worker_.Call(
        [state, job, limit] { return (state->connection.IsOpen() || state->Connect(limit)) && job(*state); },
        limit + extraSeconds, pump_);
    return connected_;
}

std::optional<std::string> NetLink::Open() {
    if (opened_) return std::nullopt;  // the app opens it before the window, to name it
    if (!platform::SplitHostPort(options_.rigFile, kDefaultPort, host_, port_))
        return "--rig-file " + options_.rigFile + ": not HOST:PORT";
    state_->host = host_;
    state_->port = port_;
    auto state = state_;
    auto error = std::make_shared<std::optional<std::string>>();
    const double limit = options_.timeLimit;
    // Probing asks up to six questions, some of which may go unanswered.
    bool finished = worker_.Run(
        [state, error, limit] {
            if (!state->Connect(std::max(limit, 1.0))) {
                *error = state->error;
                return;
            }
            *error = state->Discover();
        },
        std::max(limit, 1.0) + 6 * kProbeSeconds + 2.0, pump_);
    if (!finished) return "rigctl server at " + options_.rigFile + ": no answer";
    if (*error) return "rigctl server at " + options_.rigFile + ": " + **error;

    const Capabilities& caps = state_->caps;
    busy_ = options_.busy;
    if (busy_ == platform::BusySource::Auto)
        busy_ = caps.dcd        ? platform::BusySource::Dcd
                : caps.strength ? platform::BusySource::Level
                                : platform::BusySource::None;
    if (busy_ == platform::BusySource::Dcd && !caps.dcd)
        return caps.kind + " at " + options_.rigFile + ": --busy dcd, but it has no carrier detect";
    if (busy_ == platform::BusySource::Level && !caps.strength)
        return caps.kind + " at " + options_.rigFile + ": --busy level, but it reports no signal strength";
    if (!options_.settle) options_.settle = caps.kind == "gqrx" ? kGqrxSettleSeconds : 0.0;
    connected_ = true;
    opened_ = true;
    return std::nullopt;
}

const Capabilities& NetLink::capabilities() const { return state_->caps; }

std::string NetLink::LastError() const {
    return state_->connection.Error().empty() ? state_->error : state_->connection.Error();
}

bool NetLink::SensesBusy() const { return busy_ != platform::BusySource::None; }

std::string NetLink::Describe() const {
    const std::string& kind = state_->caps.kind.empty() ? std::string("rigctl server") : state_->caps.kind;
    const std::string rig = state_->caps.rig.empty() ? std::string() : " (" + state_->caps.rig + ")";
    return kind + rig + " at " + options_.rigFile;
}

bool NetLink::Tune(const platform::TuneRequest& request) {
    const double settle = options_.settle.value_or(0);
    const bool explicitWidth = state_->caps.kind == "gqrx" || state_->caps.kind == "rigctl server";
    const std::string mode = request.mode;
    const long long hz = std::llround(static_cast<double>(request.frequency) * 100.0);
    const double limit = options_.timeLimit;
    return Call(
        [=](State& s) {
            if (!s.SetCommand("F " + std::to_string(hz), limit)) return false;
            if (mode != s.lastMode) {
                if (auto rig = platform::RigModeFor(mode, s.caps.modes)) {
                    int width = rig->passbandHz;
                    if (explicitWidth || width < 0) width = platform::ExplicitPassbandHz(mode);
                    if (!s.SetCommand("M " + rig->name + " " + std::to_string(width), limit)) return false;
                }
                s.lastMode = mode;
            }
            s.lastStrength.reset();
            if (settle > 0) std::this_thread::sleep_for(std::chrono::duration<double>(settle));
            return true;
        },
        settle);
}

bool NetLink::ReadBusy() {
    if (busy_ == platform::BusySource::None) return false;
    auto busy = std::make_shared<bool>(false);
    const platform::BusySource source = busy_;
    const std::optional<double> squelch = options_.squelch;
    const double limit = options_.timeLimit;
    bool ok = Call([=](State& s) {
        if (source == platform::BusySource::Dcd) {
            auto v = s.GetValue("\\get_dcd", limit);
            if (!v) return false;
            *busy = *v != 0;
            return true;
        }
        auto strength = s.GetValue("l STRENGTH", limit);
        if (!strength) return false;
        s.lastStrength = strength;
        s.strengthAt = NowSeconds();
        double threshold = platform::kDefaultSquelchDb;
        if (squelch) {
            threshold = *squelch;
        } else if (s.caps.squelch) {
            if (NowSeconds() - s.sqlReadAt > kSquelchRefreshSeconds) {
                if (auto sql = s.GetValue("l SQL", limit)) s.sqlDbfs = *sql;
                s.sqlReadAt = NowSeconds();
            }
            threshold = s.sqlDbfs;
        }
        // gqrx reads exactly 0.0 before its first block of samples is in.
        *busy = *strength >= threshold && !(s.caps.kind == "gqrx" && *strength == 0.0);
        return true;
    });
    return ok && *busy;
}

bool NetLink::HasLevelSource() const { return state_->caps.strength; }

std::optional<float> NetLink::ReadLevel() {
    if (!state_->caps.strength) return std::nullopt;
    auto level = std::make_shared<std::optional<float>>();
    const bool dbfs = state_->caps.kind == "gqrx";
    const double limit = options_.timeLimit;
    bool ok = Call([=](State& s) {
        std::optional<double> strength;
        if (s.lastStrength && NowSeconds() - s.strengthAt < kLevelReuseSeconds)
            strength = s.lastStrength;
        else
            strength = s.GetValue("l STRENGTH", limit);
        if (!strength) return false;
        *level = dbfs ? platform::LevelFromDbfs(*strength) : platform::LevelFromStrengthDb(*strength);
        return true;
    });
    if (!ok) return std::nullopt;
    return *level;
}

}  // namespace net
