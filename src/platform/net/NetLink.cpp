// Map: the shared state the worker owns, its readings; probing a new
// connection within a bound; the link calls: a tune is one job that also
// takes the pass's readings, which busy and level then answer at once.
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
    // How the link senses, fixed once the server is known.
    platform::BusySource busy = platform::BusySource::None;
    std::optional<double> squelch;
    double sqlDbfs = 0;
    double sqlReadAt = -1e9;
    std::string error;    // why start-up failed
    double deadline = 0;  // of the job running

    // What is left of the job's time for one exchange.
    double Left() const { return deadline - NowSeconds(); }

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
    std::optional<double> GetValue(const std::string& command) {
        const double timeout = Left();
        if (caps.extended) {
            Reply r = connection.Extended("+" + command, timeout);
            if (!r.ok()) return std::nullopt;
            return ExtendedValue(r);
        }
        Reply r = connection.Get(command, 1, timeout);
        if (!r.ok() || r.lines.empty()) return std::nullopt;
        return Number(r.lines.front());
    }

    bool SetCommand(const std::string& command) {
        const double timeout = Left();
        if (caps.extended) return connection.Extended("+" + command, timeout).ok();
        return connection.Set(command, timeout).ok();
    }

    // Busy and the level now. A carrier detect other than 0 or 1 is no answer.
    bool Read(platform::Readings& out) {
        if (busy == platform::BusySource::Dcd) {
            auto v = GetValue("\\get_dcd");
            if (!v || (*v != 0 && *v != 1)) return false;
            out.busy = *v == 1;
        }
        if (busy != platform::BusySource::Level && !caps.strength) return true;
        auto strength = GetValue("l STRENGTH");
        if (!strength) return false;
        const bool gqrx = caps.kind == "gqrx";
        if (busy == platform::BusySource::Level) {
            double threshold = platform::kDefaultSquelchDb;
            if (squelch) {
                threshold = *squelch;
            } else if (gqrx && caps.squelch) {
                // gqrx's squelch can be moved on its own panel.
                if (NowSeconds() - sqlReadAt > kSquelchRefreshSeconds) {
                    if (auto sql = GetValue("l SQL")) sqlDbfs = *sql;
                    sqlReadAt = NowSeconds();
                }
                threshold = sqlDbfs;
            }
            // gqrx reads exactly 0.0 before its first block of samples is in.
            out.busy = *strength >= threshold && !(gqrx && *strength == 0.0);
        }
        if (caps.strength)
            out.level = gqrx ? platform::LevelFromDbfs(*strength) : platform::LevelFromStrengthDb(*strength);
        return true;
    }

    // A probe that got no answer left the stream in doubt: start a new one.
    std::optional<Reply> Probe(const std::string& command, int lines, double left) {
        const double wait = std::min(kProbeSeconds, left);
        if (wait <= 0) return std::nullopt;
        if (!connection.IsOpen() && !Connect(wait)) return std::nullopt;
        Reply r = command.front() == '+' ? connection.Extended(command, wait)
                                         : connection.Get(command, lines, wait);
        if (!r.answered) {
            connection.Close();
            return Reply{};
        }
        return r;
    }

    // What the server can do, asked within `deadline`: a probe that does not
    // fit in it counts as unanswered.
    std::optional<std::string> Discover(double deadline) {
        auto left = [deadline] { return deadline - NowSeconds(); };
        Reply freq = connection.Get("f", 1, std::min(1.0, left()));
        if (!freq.ok() || !Number(freq.lines.front()))
            return std::string("does not answer as a rigctl server (") +
                   (connection.Error().empty() ? "no frequency" : connection.Error()) + ")";
        auto probe = [&](const std::string& command, int lines) { return Probe(command, lines, left()); };
        if (auto r = probe("+f", 0); r && r->ok()) caps.extended = true;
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
        if (caps.extended && connection.IsOpen() && left() > 0) caps.rig = connection.ServedRig(left());
        // Out of time, the first call connects again.
        if (!connection.IsOpen() && left() > 0 && !Connect(left()))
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
    const double budget = limit + extraSeconds;
    fresh_.Forget();
    connected_ = worker_.Call(
        [state, job, budget] {
            state->deadline = NowSeconds() + budget;
            // A server that went away (restarted) is reached again at once.
            if (state->connection.IsOpen()) state->connection.Drain();
            return (state->connection.IsOpen() || state->Connect(state->Left())) && job(*state);
        },
        budget, pump_);
    return connected_;
}

std::optional<std::string> NetLink::Open() {
    if (opened_) return std::nullopt;  // the app opens it before the window, to name it
    std::string host;
    int port = kDefaultPort;
    if (!platform::SplitHostPort(options_.rigFile, kDefaultPort, host, port))
        return "--rig-file " + options_.rigFile + ": not HOST:PORT";
    state_->host = host;
    state_->port = port;
    auto state = state_;
    auto error = std::make_shared<std::optional<std::string>>();
    const double bound = std::max(options_.timeLimit, kOpenSeconds);
    bool finished = worker_.Run(
        [state, error, bound] {
            const double deadline = NowSeconds() + bound;
            if (!state->Connect(bound)) {
                *error = state->error;
                return;
            }
            *error = state->Discover(deadline);
        },
        bound + 0.2, pump_);
    if (!finished) return "rigctl server at " + options_.rigFile + ": no answer";
    if (*error) return "rigctl server at " + options_.rigFile + ": " + **error;

    const Capabilities& caps = state_->caps;
    busy_ = options_.busy;
    // Hamlib's dummy rig turns its carrier detect over at every read.
    if (busy_ == platform::BusySource::Auto)
        busy_ = caps.dcd && !platform::IsHamlibDummy(caps.rig) ? platform::BusySource::Dcd
                : caps.strength                                ? platform::BusySource::Level
                                                               : platform::BusySource::None;
    if (busy_ == platform::BusySource::Dcd && !caps.dcd)
        return caps.kind + " at " + options_.rigFile + ": --busy dcd, but it has no carrier detect";
    if (busy_ == platform::BusySource::Level && !caps.strength)
        return caps.kind + " at " + options_.rigFile + ": --busy level, but it reports no signal strength";
    if (!options_.settle) options_.settle = caps.kind == "gqrx" ? kGqrxSettleSeconds : 0.0;
    // Read by the worker from now on, never changed again.
    state_->busy = busy_;
    state_->squelch = options_.squelch;
    connected_ = true;
    opened_ = true;
    return std::nullopt;
}

const Capabilities& NetLink::capabilities() const { return state_->caps; }

bool NetLink::SensesBusy() const { return busy_ != platform::BusySource::None; }

std::string NetLink::Describe() const {
    const std::string& kind = state_->caps.kind.empty() ? std::string("rigctl server") : state_->caps.kind;
    const std::string rig = state_->caps.rig.empty() ? std::string() : " (" + state_->caps.rig + ")";
    return kind + rig + " at " + options_.rigFile;
}

// One job: tune, settle, then the busy and level readings of the pass.
bool NetLink::Tune(const platform::TuneRequest& request) {
    const double settle = options_.settle.value_or(0);
    const bool explicitWidth = state_->caps.kind == "gqrx" || state_->caps.kind == "rigctl server";
    const std::string mode = request.mode;
    const long long hz = std::llround(static_cast<double>(request.frequency) * 100.0);
    auto readings = std::make_shared<platform::Readings>();
    const bool tuned = Call(
        [=](State& s) {
            if (!s.SetCommand("F " + std::to_string(hz))) return false;
            if (mode != s.lastMode) {
                if (auto rig = platform::RigModeFor(mode, s.caps.modes)) {
                    int width = rig->passbandHz;
                    if (explicitWidth || width < 0) width = platform::ExplicitPassbandHz(mode);
                    if (!s.SetCommand("M " + rig->name + " " + std::to_string(width))) return false;
                }
                s.lastMode = mode;
            }
            if (settle > 0) std::this_thread::sleep_for(std::chrono::duration<double>(settle));
            // A reading that fails here is taken again by the pass.
            platform::Readings r;
            if (s.Read(r)) *readings = r;
            return true;
        },
        settle);
    if (tuned) fresh_.Keep(*readings);
    return tuned;
}

bool NetLink::Read() {
    auto readings = std::make_shared<platform::Readings>();
    const bool ok = Call([=](State& s) { return s.Read(*readings); });
    if (ok) fresh_.Keep(*readings);
    return ok;
}

bool NetLink::ReadBusy() {
    if (busy_ == platform::BusySource::None) return false;
    if (auto busy = fresh_.TakeBusy()) return *busy;
    if (!Read()) return false;
    return fresh_.TakeBusy().value_or(false);
}

bool NetLink::HasLevelSource() const { return state_->caps.strength; }

std::optional<float> NetLink::ReadLevel() {
    if (!state_->caps.strength) return std::nullopt;
    if (auto level = fresh_.TakeLevel()) return level;
    if (!Read()) return std::nullopt;
    return fresh_.TakeLevel();
}

}  // namespace net
