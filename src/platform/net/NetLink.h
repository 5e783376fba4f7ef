// The receiver link over the rigctl text protocol: rigctld (any Hamlib rig on
// any machine), gqrx's and SDR++'s remote control. What the server answers
// is found out once at connection and used: carrier detect, signal strength,
// gqrx's squelch, the extended protocol.
#pragma once

#include <memory>

#include "platform/LinkReadings.h"
#include "platform/LinkWorker.h"
#include "platform/ReceiverLink.h"
#include "platform/RigModes.h"

namespace net {

inline constexpr int kDefaultPort = 4532;

// What a server showed it can do.
struct Capabilities {
    bool extended = false;           // "+" commands answer "... RPRT n"
    bool dcd = false;                // \get_dcd
    bool strength = false;           // l STRENGTH
    bool squelch = false;            // l SQL (gqrx: dBFS)
    std::vector<std::string> modes;  // M ?
    std::string kind;                // "rigctld", "gqrx", "rigctl server"
    std::string rig;                 // the rig a rigctld serves ("Hamlib Dummy"), when it says
};

class NetLink : public platform::ReceiverLink {
public:
    NetLink(platform::RigOptions options, platform::WaitPump pump);
    ~NetLink() override;

    std::optional<std::string> Open() override;
    bool Tune(const platform::TuneRequest& request) override;
    bool ReadBusy() override;
    bool HasLevelSource() const override;
    std::optional<float> ReadLevel() override;
    std::string Describe() const override;
    bool Connected() const override { return connected_; }
    bool SensesBusy() const override;

    const Capabilities& capabilities() const;
    platform::BusySource busySource() const { return busy_; }

private:
    struct State;
    bool Call(const std::function<bool(State&)>& job, double extraSeconds = 0);
    // A reading job: busy and the level as the link senses them, kept.
    bool Read();

    platform::RigOptions options_;
    platform::WaitPump pump_;
    std::shared_ptr<State> state_;
    platform::LinkWorker worker_;
    platform::BusySource busy_ = platform::BusySource::None;
    platform::FreshReadings fresh_;
    bool connected_ = false;
    bool opened_ = false;
};

// Start-up asks a server what it can do within this time, however slowly it
// answers (or a longer --timeout).
inline constexpr double kOpenSeconds = 2.0;

}  // namespace net
