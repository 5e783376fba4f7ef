/*
 * Turns each hit event or panel state into JSON once and hands that same text to every output in
 * the order added; with no outputs, no JSON is built.
 */
#include "log/EventOutputs.h"

#include "log/HitJson.h"

namespace hitlog {

void EventOutputs::OnHit(HitEvent& event) {
    if (outputs_.empty()) return;
    const std::string json = EventJson(event, station_);
    for (auto* output : outputs_) output->Publish(json);
}

void EventOutputs::OnState(const PanelState& state, const std::string& receiver) {
    if (outputs_.empty()) return;
    const std::string json = StateJson(state, station_, receiver);
    for (auto* output : outputs_) output->SetState(json);
}

std::optional<std::string> EventOutputs::TakeMessage() {
    // The first message found ends the search; later outputs are asked on another call.
    for (auto* output : outputs_)
        if (auto message = output->TakeMessage()) return message;
    return std::nullopt;
}

std::vector<std::string> EventOutputs::Finish() {
    std::vector<std::string> lines;
    for (auto* output : outputs_) {
        // Finish comes before Summary, so the summary can count what the last flush did.
        output->Finish();
        if (auto line = output->Summary()) lines.push_back(*line);
    }
    return lines;
}

}  // namespace hitlog
