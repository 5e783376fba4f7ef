// Map: the rig handle and its opening; mode words in Hamlib's terms; the
// link calls, each one job on the worker; the model list.
#include "platform/hamlib/HamlibLink.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/NetLink.h"
#include "platform/net/RigctlConnection.h"

namespace hamlib {

namespace {

// The network backend waits 10 s by default on a frozen rigctld.
constexpr const char* kNetTimeoutMs = "1000";

void Quiet() {
    static std::once_flag once;
    std::call_once(once, [] { rig_set_debug(RIG_DEBUG_NONE); });
}

// Hamlib's texts end in a line end.
std::string ErrorText(int code) {
    const char* text = rigerror2(code);
    std::string out = text ? text : "error " + std::to_string(code);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

struct HamlibLink::State {
    RIG* rig = nullptr;
    bool open = false;
    std::vector<std::string> modes;  // the rig's mode_list, in rigctl's names
    std::string lastMode;
    std::string error;  // why start-up failed
    // How the link senses, fixed once the rig is open.
    platform::BusySource busy = platform::BusySource::None;
    double squelch = platform::kDefaultSquelchDb;
    bool strength = false;

    ~State() {
        if (rig) {
            if (open) rig_close(rig);
            rig_cleanup(rig);
        }
    }

    bool Reopen() {
        if (open) rig_close(rig);
        open = false;
        int rc = rig_open(rig);
        if (rc != RIG_OK) {
            error = ErrorText(rc);
            return false;
        }
        open = true;
        lastMode.clear();
        return true;
    }

    bool SetMode(const std::string& word) {
        auto wanted = platform::RigModeFor(word, modes);
        if (!wanted) return true;  // not a mode word: the rig keeps its mode
        rmode_t mode = rig_parse_mode(wanted->name.c_str());
        pbwidth_t width = RIG_PASSBAND_NORMAL;
        if (wanted->passbandHz < 0) width = rig_passband_narrow(rig, mode);
        if (width == 0) width = RIG_PASSBAND_NORMAL;
        return rig_set_mode(rig, RIG_VFO_CURR, mode, width) == RIG_OK;
    }

    // Busy and the level now. A carrier detect other than off or on (a
    // rigctld that answers 2 or -1) is no answer.
    bool Read(platform::Readings& out) {
        if (busy == platform::BusySource::Dcd) {
            dcd_t dcd = RIG_DCD_OFF;
            if (rig_get_dcd(rig, RIG_VFO_CURR, &dcd) != RIG_OK) return false;
            // Hamlib stores what the rig said; an enum may not hold other values.
            int raw = 0;
            static_assert(sizeof raw == sizeof dcd);
            std::memcpy(&raw, &dcd, sizeof raw);
            if (raw != RIG_DCD_OFF && raw != RIG_DCD_ON) return false;
            out.busy = raw == RIG_DCD_ON;
        }
        if (busy != platform::BusySource::Level && !strength) return true;
        value_t value{};
        if (rig_get_level(rig, RIG_VFO_CURR, RIG_LEVEL_STRENGTH, &value) != RIG_OK) return false;
        if (busy == platform::BusySource::Level) out.busy = value.i >= squelch;
        if (strength) out.level = platform::LevelFromStrengthDb(value.i);
        return true;
    }
};

HamlibLink::HamlibLink(platform::RigOptions options, platform::WaitPump pump)
    : options_(std::move(options)), pump_(std::move(pump)), state_(std::make_shared<State>()) {}

HamlibLink::~HamlibLink() = default;

bool HamlibLink::Call(const std::function<bool(State&)>& job, double extraSeconds) {
    auto state = state_;
    connected_ = worker_.Call(
        [state, job] {
            if (!state->open && !state->Reopen()) return false;
            const bool ok = job(*state);
            // A rig that stopped answering is opened afresh at the next call.
            if (!ok && state->open) {
                rig_close(state->rig);
                state->open = false;
            }
            return ok;
        },
        options_.timeLimit + extraSeconds, pump_);
    return connected_;
}

std::optional<std::string> HamlibLink::Open() {
    if (opened_) return std::nullopt;  // the app opens it before the window, to name it
    Quiet();
    auto state = state_;
    auto error = std::make_shared<std::string>();
    auto description = std::make_shared<std::string>();
    auto hasDcd = std::make_shared<bool>(false);
    auto hasStrength = std::make_shared<bool>(false);
    auto dummy = std::make_shared<bool>(false);
    const platform::RigOptions options = options_;
    // What the program asks beyond Hamlib's own opening fits in this; the
    // opening itself is Hamlib's, each exchange within its timeout.
    const double bound = std::max(options_.timeLimit, net::kOpenSeconds);
    bool finished = worker_.Run(
        [=] {
            const double deadline = net::NowSeconds() + bound;
            State& s = *state;
            s.rig = rig_init(static_cast<rig_model_t>(options.model));
            if (!s.rig) {
                *error =
                    "Hamlib has no rig model " + std::to_string(options.model) + " (see mok --list-rigs)";
                return;
            }
            auto set = [&](const std::string& key, const std::string& value) {
                token_t token = rig_token_lookup(s.rig, key.c_str());
                if (token == RIG_CONF_END) {
                    *error = "--set-conf " + key + ": the rig has no such setting";
                    return false;
                }
                int rc = rig_set_conf(s.rig, token, value.c_str());
                if (rc != RIG_OK) {
                    *error = "--set-conf " + key + "=" + value + ": " + ErrorText(rc);
                    return false;
                }
                return true;
            };
            bool userTimeout = false, userRetry = false;
            for (const auto& [key, value] : options.conf) {
                userTimeout |= key == "timeout";
                userRetry |= key == "retry";
            }
            if (!options.rigFile.empty() && !set("rig_pathname", options.rigFile)) return;
            if (options.serialSpeed > 0 && !set("serial_speed", std::to_string(options.serialSpeed))) return;
            if (options.model == RIG_MODEL_NETRIGCTL) {
                if (!userTimeout && !set("timeout", kNetTimeoutMs)) return;
                if (!userRetry && !set("retry", "0")) return;
            }
            for (const auto& [key, value] : options.conf)
                if (!set(key, value)) return;
            if (!s.Reopen()) {
                *error = s.error;
                return;
            }
            // rig_open succeeds on a silent port: ask something real.
            freq_t freq = 0;
            int rc = rig_get_freq(s.rig, RIG_VFO_CURR, &freq);
            if (rc != RIG_OK) {
                *error = "the rig does not answer (" + ErrorText(rc) + ")";
                return;
            }
            const rig_caps* caps = s.rig->caps;
            *description = std::string(caps->mfg_name) + " " + caps->model_name;
            // Through rigctld the rig is the one it serves, not the network
            // backend; asked only while start-up has time left.
            const double left = std::min(1.0, deadline - net::NowSeconds());
            if (options.model == RIG_MODEL_NETRIGCTL && left > 0) {
                std::string host, error;
                int port = 0;
                net::RigctlConnection c;
                if (platform::SplitHostPort(options.rigFile.empty() ? "localhost" : options.rigFile, 4532,
                                            host, port) &&
                    c.Connect(host, port, left, error)) {
                    const std::string served = c.ServedRig(deadline - net::NowSeconds());
                    if (!served.empty()) *description = served;
                }
            }
            *dummy = platform::IsHamlibDummy(*description);
            if (!options.rigFile.empty()) *description += " on " + options.rigFile;
            *hasDcd = caps->get_dcd != nullptr;
            *hasStrength = rig_has_get_level(s.rig, RIG_LEVEL_STRENGTH) != 0;
            for (rmode_t m = 1; m != 0 && m <= RIG_MODE_ALL; m <<= 1)
                if (s.rig->state.mode_list & m) s.modes.emplace_back(rig_strrmode(m));
        },
        std::max(options_.timeLimit, 1.0) * 5 + 2.0, pump_);
    const std::string who = "Hamlib model " + std::to_string(options_.model);
    if (!finished) return who + ": no answer";
    if (!error->empty()) return who + ": " + *error;
    description_ = *description;
    hasStrength_ = *hasStrength;

    busy_ = options_.busy;
    // Hamlib's dummy rig turns its carrier detect over at every read.
    if (busy_ == platform::BusySource::Auto)
        busy_ = *hasDcd && !*dummy ? platform::BusySource::Dcd
                : *hasStrength     ? platform::BusySource::Level
                                   : platform::BusySource::None;
    if (busy_ == platform::BusySource::Dcd && !*hasDcd)
        return description_ + ": --busy dcd, but it has no carrier detect";
    if (busy_ == platform::BusySource::Level && !*hasStrength)
        return description_ + ": --busy level, but it reports no signal strength";
    // Read by the worker from now on, never changed again.
    state_->busy = busy_;
    state_->squelch = options_.squelch.value_or(platform::kDefaultSquelchDb);
    state_->strength = hasStrength_;
    connected_ = true;
    opened_ = true;
    return std::nullopt;
}

// One job: tune, settle, then the busy and level readings of the pass.
bool HamlibLink::Tune(const platform::TuneRequest& request) {
    const double settle = options_.settle.value_or(0);
    const std::string mode = request.mode;
    const freq_t hz = std::round(static_cast<double>(request.frequency) * 100.0);
    auto readings = std::make_shared<platform::Readings>();
    const bool tuned = Call(
        [=](State& s) {
            if (rig_set_freq(s.rig, RIG_VFO_CURR, hz) != RIG_OK) return false;
            if (mode != s.lastMode) {
                if (!s.SetMode(mode)) return false;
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

bool HamlibLink::Read() {
    auto readings = std::make_shared<platform::Readings>();
    const bool ok = Call([=](State& s) { return s.Read(*readings); });
    if (ok) fresh_.Keep(*readings);
    return ok;
}

bool HamlibLink::ReadBusy() {
    if (busy_ == platform::BusySource::None) return false;
    if (auto busy = fresh_.TakeBusy()) return *busy;
    if (!Read()) return false;
    return fresh_.TakeBusy().value_or(false);
}

bool HamlibLink::HasLevelSource() const { return hasStrength_; }

std::optional<float> HamlibLink::ReadLevel() {
    if (!hasStrength_) return std::nullopt;
    if (auto level = fresh_.TakeLevel()) return level;
    if (!Read()) return std::nullopt;
    return fresh_.TakeLevel();
}

namespace {

int AddModel(const rig_caps* caps, rig_ptr_t data) {
    static_cast<std::vector<const rig_caps*>*>(data)->push_back(caps);
    return 1;  // go on
}

}  // namespace

void ListRigs(std::ostream& out) {
    Quiet();
    rig_load_all_backends();
    std::vector<const rig_caps*> models;
    rig_list_foreach(AddModel, &models);
    std::sort(models.begin(), models.end(),
              [](const rig_caps* a, const rig_caps* b) { return a->rig_model < b->rig_model; });
    char line[160];
    std::snprintf(line, sizeof line,
                  " Rig #  Mfg                    Model                   Version         Status\n");
    out << line;
    for (const rig_caps* c : models) {
        std::snprintf(line, sizeof line, "%6u  %-22s %-23s %-15s %s\n", static_cast<unsigned>(c->rig_model),
                      c->mfg_name, c->model_name, c->version, rig_strstatus(c->status));
        out << line;
    }
}

}  // namespace hamlib
