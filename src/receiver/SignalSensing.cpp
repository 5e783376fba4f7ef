// The busy line and the level with its auto-ranging.
#include "receiver/SignalSensing.h"

#include <algorithm>
#include <optional>

#include "log/HitRecorder.h"
#include "receiver/CommandBlocks.h"
#include "receiver/SerialLink.h"

namespace receiver {

// A look at the link may wait (a level byte, a rig's answer): the panel is
// shown first, as before every wait.
bool ReadBusyLine(core::Context& ctx) {
    core::ShowPanel(ctx);
    return Link(ctx).ReadBusy();
}

void ReadSignal(core::Context& ctx) {
    auto& st = ctx.st;
    auto& link = Link(ctx);
    st.busyNow = ReadBusyLine(ctx);
    // A receiver that is lost while nothing is tuned is told of here.
    NoteReachability(ctx);
    if (st.busyNow) st.busySeen = 1;
    hitlog::NoteBusyLine(ctx, st.busyNow);

    if (!link.HasLevelSource()) {
        st.signalLevel = st.busyNow ? 20 : -1;
        return;
    }
    // A silent source keeps the last reading and level as they were.
    const std::optional<float> value = link.ReadLevel();
    if (!value) return;
    st.levelFromReading = 1;
    st.signalReading = *value;
    st.signalHigh = std::max(st.signalHigh, st.signalReading);
    st.signalLow = std::min(st.signalLow, st.signalReading);
    const float unit = (st.signalHigh - st.signalLow) / 15;
    if (unit != 0 && st.levelFromReading == 1) st.signalLevel = (st.signalReading - st.signalLow) / unit;
    hitlog::NoteLevel(ctx, link, st.signalReading);
}

}  // namespace receiver
