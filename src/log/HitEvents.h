// A hit opening and closing as one small typed event, and the listeners that
// act on it (the hit log's row, a recording, a network output). The pass only
// reports readings; what follows from a hit lives in the listeners.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "log/HitLog.h"

namespace hitlog {

enum class HitPhase { Open, Close };

struct HitEvent {
    HitPhase phase = HitPhase::Open;
    // At Open: the start, tuning, name, group and kind (end == start, no
    // level yet). At Close: the whole hit.
    Hit hit;
    std::string receiver;  // the link's word, as the log's column has it
};

// What the panel shows of the receiver, for outputs that keep a state.
struct PanelState {
    long long frequencyHz = 0;
    std::string mode;  // code page 437, as the panel holds it
    bool scanning = false;
    bool connected = true;
    bool operator==(const PanelState&) const = default;
};

class HitListener {
public:
    virtual ~HitListener() = default;
    // On the main thread, in the order the listeners were added; must not
    // block. A listener may fill in what later ones take (the recording's
    // file for the log's row).
    virtual void OnHit(HitEvent& event) = 0;
    // The panel's state changed (told once at the start, then on each change).
    virtual void OnState(const PanelState&, const std::string& /*receiver*/) {}
    // A line for the operator's message line, when the listener has one.
    virtual std::optional<std::string> TakeMessage() { return std::nullopt; }
};

class HitEvents {
public:
    void Add(HitListener& listener) { listeners_.push_back(&listener); }
    void Publish(HitEvent& event) const {
        for (HitListener* listener : listeners_) listener->OnHit(event);
    }
    void State(const PanelState& state, const std::string& receiver) const {
        for (HitListener* listener : listeners_) listener->OnState(state, receiver);
    }
    std::optional<std::string> TakeMessage() const {
        for (HitListener* listener : listeners_)
            if (auto message = listener->TakeMessage()) return message;
        return std::nullopt;
    }

private:
    std::vector<HitListener*> listeners_;
};

}  // namespace hitlog
