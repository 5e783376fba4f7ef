// The working state together with the machine's services: what every
// routine of the program takes.
#pragma once

#include <functional>
#include <memory>

#include "platform/Platform.h"
#include "platform/ReceiverLink.h"
#include "state/PanelState.h"
#include "state/WorkingState.h"

namespace core {

// A run-wide object that a higher layer keeps in the context (the hit log, the
// memory file as last read). The context holds it without knowing its kind;
// only the layer that made it looks at it again (AttachedAs).
class Attached {
public:
    Attached() = default;
    Attached(const Attached&) = default;
    Attached(Attached&&) = default;
    Attached& operator=(const Attached&) = default;
    Attached& operator=(Attached&&) = default;
    virtual ~Attached() = default;
};

// The object behind `attached` when it is a T, else nullptr.
template <typename T>
T* AttachedAs(Attached* attached) {
    return dynamic_cast<T*>(attached);
}

struct Context {
    WorkingState st;
    platform::Platform& io;
    // What the panel is to show next; the panel's render (display::Render,
    // installed by start-up) draws it, and every wait calls it first.
    PanelState panel{};
    std::function<void(Context&)> render{};
    // The last call to the receiver did not get through (device unplugged,
    // server gone); every call tries again, the first that gets through
    // clears it. The operator is told at once and again while it lasts.
    bool receiverLost = false;
    double receiverLostToldAt = 0;  // monotonic seconds
    // The run's hit log (a hitlog::Recorder); nullptr when it is off.
    Attached* hitLog = nullptr;
    // The receiver, as the app chose it; without one, the serial
    // command-block link over io.serial (receiver::Link makes it).
    platform::ReceiverLink* link = nullptr;
    std::unique_ptr<platform::ReceiverLink> ownLink{};
    // The memory file as last read (a memories::MemoryFileCache); memories::
    // fills it on the first read.
    std::shared_ptr<Attached> memoryFile{};
};

// Brings the screen up to what `panel` holds (ctx.render). Every wait calls
// it before time passes, so a decision shows at the instant it is made.
inline void ShowPanel(Context& ctx) {
    if (ctx.render) ctx.render(ctx);
}

// Where the scan/monitor step carries on after a key handler.
enum class ScanEntry { Step, Advance, Retune };

// How a scan/monitor step ended: normally, or asking the main loop to carry
// out the Up or Down step again (a marked memory was met while stepping).
enum class StepResult { Done, RepeatUp, RepeatDown };

}  // namespace core
