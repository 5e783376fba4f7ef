// What the pass has decided the panel is to show and the screen does not
// show yet. The pass and the waits set a part due; display::Render draws
// each due part from the working state, once, in the order below. Every wait
// renders before time passes, so the screen shows a decision at the instant
// it is made, and a part the pass did not set due keeps what it showed.
#pragma once

#include <optional>
#include <string>

#include "platform/Platform.h"

namespace core {

struct PanelState {
    // The status display: fields 1-12, then, once the pointer has been read
    // for the MODE SCAN label, fields 13-20. The clock and the pointer as the
    // status took them.
    bool statusDue = false;
    bool statusRestDue = false;
    platform::DateTime statusTime{};
    int statusPointerX = 0;
    int statusPointerY = 0;

    // The priority frequency in red, as a look starts.
    bool priorityLookDue = false;

    // TIME and DATE alone, when a long wait finds the clock past what they
    // show; `clockShown` is what they show (nothing on a fresh panel).
    bool clockDue = false;
    std::optional<platform::DateTime> clockShown{};

    // The message line: `message` while its second lasts, then blank.
    bool messageDue = false;
    std::string message{};

    // The busy lamp, the meter and the band scope of the latest reading, and
    // the pointing readout of the pointer read after it.
    bool signalDue = false;
    bool readoutDue = false;
};

}  // namespace core
