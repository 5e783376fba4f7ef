// The receiver link through libhamlib: any rig Hamlib knows, on a serial
// port, USB or the network (model 2 talks to a rigctld). One worker thread
// owns the rig handle; Hamlib has no lock of its own.
#pragma once

#include <memory>
#include <ostream>

#include "platform/LinkReadings.h"
#include "platform/LinkWorker.h"
#include "platform/ReceiverLink.h"
#include "platform/RigModes.h"

namespace hamlib {

class HamlibLink : public platform::ReceiverLink {
public:
    HamlibLink(platform::RigOptions options, platform::WaitPump pump);
    ~HamlibLink() override;

    std::optional<std::string> Open() override;
    bool Tune(const platform::TuneRequest& request) override;
    bool ReadBusy() override;
    bool HasLevelSource() const override;
    std::optional<float> ReadLevel() override;
    std::string Describe() const override { return description_; }
    bool Connected() const override { return connected_; }
    bool SensesBusy() const override { return busy_ != platform::BusySource::None; }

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
    std::string description_;
    bool hasStrength_ = false;
};

// Every model Hamlib knows, one a line, as rigctl -l lists them.
void ListRigs(std::ostream& out);

}  // namespace hamlib
