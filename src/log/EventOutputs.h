// The hit events and the panel's state as JSON, handed to every output the
// run has (a broker, JSON lines); one listener of the hit events among others.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "log/HitEvents.h"
#include "platform/EventOutput.h"

namespace hitlog {

class EventOutputs : public HitListener {
public:
    explicit EventOutputs(std::string station) : station_(std::move(station)) {}
    void Add(platform::EventOutput& output) { outputs_.push_back(&output); }
    bool Empty() const { return outputs_.empty(); }

    void OnHit(HitEvent& event) override;
    void OnState(const PanelState& state, const std::string& receiver) override;
    std::optional<std::string> TakeMessage() override;

    // The end of the run: what is queued goes out (for a moment at most);
    // a line for each output that could not deliver everything.
    std::vector<std::string> Finish();

private:
    std::string station_;
    std::vector<platform::EventOutput*> outputs_;
};

}  // namespace hitlog
