// A hit opening and closing as one small typed event, and the listeners that
// act on it (the hit log's row, a recording, a network output). The pass only
// reports readings; what follows from a hit lives in the listeners.
#pragma once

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

class HitListener {
public:
    virtual ~HitListener() = default;
    // On the main thread, in the order the listeners were added; must not
    // block. A listener may fill in what later ones take (the recording's
    // file for the log's row).
    virtual void OnHit(HitEvent& event) = 0;
};

class HitEvents {
public:
    void Add(HitListener& listener) { listeners_.push_back(&listener); }
    void Publish(HitEvent& event) const {
        for (HitListener* listener : listeners_) listener->OnHit(event);
    }

private:
    std::vector<HitListener*> listeners_;
};

}  // namespace hitlog
