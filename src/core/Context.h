// The working state together with the machine's services: what every
// routine of the program takes.
#pragma once

#include <memory>

#include "core/WorkingState.h"
#include "platform/Platform.h"
#include "platform/ReceiverLink.h"

namespace hitlog {
class Recorder;
}

namespace core {

struct Context {
    WorkingState st;
    platform::Platform& io;
    // The last receiver command could not be written (device unplugged); the
    // operator is told once, and every command tries again.
    bool receiverLost = false;
    // The run's hit log; nullptr when it is off.
    hitlog::Recorder* hitLog = nullptr;
    // The receiver, as the app chose it; without one, the serial
    // command-block link over io.serial (receiver::Link makes it).
    platform::ReceiverLink* link = nullptr;
    std::unique_ptr<platform::ReceiverLink> ownLink{};
};

// Where the scan/monitor step carries on after a key handler.
enum class ScanEntry { Step, Advance, Retune };

// How a scan/monitor step ended: normally, or asking the main loop to carry
// out the Up or Down step again (a marked memory was met while stepping).
enum class StepResult { Done, RepeatUp, RepeatDown };

}  // namespace core
