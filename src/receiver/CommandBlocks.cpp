#include "receiver/CommandBlocks.h"

#include "log/HitRecorder.h"
#include "platform/Modes.h"
#include "receiver/SerialLink.h"
#include "support/Message.h"

namespace receiver {

void SendFrequencyAndMode(core::Context& ctx) {
    auto& st = ctx.st;
    hitlog::NoteRetune(ctx);
    if (const platform::Mode* mode = platform::FindMode(st.mode)) {
        st.modeCode = mode->code;
        if (st.mode == "FM-W") st.modeCursor = 0;
    }
    st.lastSentMode = st.mode;
    st.lastSentFrequency = st.frequency;
    if (st.frequencyText.size() < 7) st.frequencyText = "0" + st.frequencyText;

    platform::TuneRequest request;
    request.frequency = st.frequency;
    request.mode = st.mode;
    request.frequencyText = st.frequencyText;
    request.modeCode = static_cast<std::uint8_t>(st.modeCode);
    core::ShowPanel(ctx);  // the tuning waits: what the pass decided shows first
    const bool written = Link(ctx).Tune(request);

    // Tell the operator once when the receiver goes away; every later command
    // tries again, and the first one that gets through ends the silence.
    if (!written && !ctx.receiverLost) {
        ctx.receiverLost = true;
        support::ShowMessage(ctx, "RECEIVER NOT CONNECTED");
    } else if (written) {
        ctx.receiverLost = false;
    }
}

}  // namespace receiver
