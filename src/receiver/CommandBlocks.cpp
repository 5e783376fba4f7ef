/*
 * Records in the state what is about to be sent, shows the panel, tunes through the link and then
 * reports a lost receiver. NoteReachability must follow the link's call, since it judges by
 * Connected.
 */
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
    // Adds a single zero: "998000" becomes "0998000".
    if (st.frequencyText.size() < 7) st.frequencyText = "0" + st.frequencyText;

    platform::TuneRequest request;
    request.frequency = st.frequency;
    request.mode = st.mode;
    request.frequencyText = st.frequencyText;
    request.modeCode = static_cast<std::uint8_t>(st.modeCode);
    core::ShowPanel(ctx);  // the tuning waits: what the pass decided shows first
    Link(ctx).Tune(request);
    NoteReachability(ctx);
}

void NoteReachability(core::Context& ctx) {
    if (Link(ctx).Connected()) {
        ctx.receiverLost = false;
        return;
    }
    const double now = ctx.io.clock.Monotonic();
    // Told at 100.0 s, the operator hears nothing at 105 s and is told again from 110 s; a
    // connection in between makes the next loss show at once.
    if (ctx.receiverLost && now - ctx.receiverLostToldAt < kLostReminderSeconds) return;
    ctx.receiverLost = true;
    ctx.receiverLostToldAt = now;
    support::ShowMessage(ctx, "RECEIVER NOT CONNECTED");
}

}  // namespace receiver
