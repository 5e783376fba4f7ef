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

// Which listeners take an event: a closing may reach those bound to the
// hit's real end (a recording's cut, timed by the audio) before the others
// (its row and the network outputs, which wait for a find's name).
enum class Listeners { All, Timely, Others };

class HitEvents {
public:
    // `timely`: told of a closing at once, even while the others wait. Add
    // these first, so that the order is the same either way.
    void Add(HitListener& listener, bool timely = false) { listeners_.push_back({&listener, timely}); }
    void Publish(HitEvent& event, Listeners which = Listeners::All) const {
        for (const Entry& entry : listeners_)
            if (which == Listeners::All || entry.timely == (which == Listeners::Timely))
                entry.listener->OnHit(event);
    }
    void State(const PanelState& state, const std::string& receiver) const {
        for (const Entry& entry : listeners_) entry.listener->OnState(state, receiver);
    }
    std::optional<std::string> TakeMessage() const {
        for (const Entry& entry : listeners_)
            if (auto message = entry.listener->TakeMessage()) return message;
        return std::nullopt;
    }

private:
    struct Entry {
        HitListener* listener;
        bool timely;
    };
    std::vector<Entry> listeners_;
};

}  // namespace hitlog
