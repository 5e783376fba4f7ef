#include "receiver/CommandBlocks.h"

#include "display/MessageLine.h"
#include "log/HitRecorder.h"
#include "platform/Modes.h"
#include "receiver/SerialLink.h"

namespace receiver {

std::array<std::uint8_t, 4> FrequencyBytes(const std::string& digits) {
    auto d = [&](std::size_t i) { return static_cast<std::uint8_t>(digits[i] - '0'); };
    return {static_cast<std::uint8_t>(d(0) * 16 + d(1)), static_cast<std::uint8_t>(d(2) * 16 + d(3)),
            static_cast<std::uint8_t>(d(4) * 16 + d(5)), static_cast<std::uint8_t>(d(6) * 16)};
}

Block FrequencyBlock(const std::array<std::uint8_t, 4>& bytes) {
    return {0x0A, bytes[0], bytes[1], bytes[2], bytes[3], 0x0D};
}

Block ModeBlock(std::uint8_t code, const std::array<std::uint8_t, 4>& bytes) {
    return {code, bytes[0], bytes[1], bytes[2], bytes[3], 0x0D};
}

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
    const bool written = Link(ctx).Tune(request);

    // Tell the operator once when the receiver goes away; every later command
    // tries again, and the first one that gets through ends the silence.
    if (!written && !ctx.receiverLost) {
        ctx.receiverLost = true;
        // The caller may have a message of its own waiting (the wrong key).
        const std::string callersMessage = st.message;
        st.message = "RECEIVER NOT CONNECTED";
        display::ShowMessage(ctx);
        st.message = callersMessage;
    } else if (written) {
        ctx.receiverLost = false;
    }
}

}  // namespace receiver
