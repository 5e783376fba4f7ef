#include "receiver/CommandBlocks.h"

#include <cmath>
#include <cstdio>

#include "display/MessageLine.h"
#include "log/HitRecorder.h"
#include "support/Pause.h"

namespace receiver {

namespace {

struct ModeWord {
    const char* word;
    std::uint8_t code;
};

// In the order they are compared.
constexpr ModeWord kModes[] = {{"FM-W", 0x17}, {"FM-N", 0x16}, {"AM-W", 0x15},
                               {"AM-N", 0x14}, {"USB", 0x11},  {"LSB", 0x10}};

bool SevenDecimalDigits(const std::string& text) {
    if (text.size() != 7) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The seven digits that go on the line. A text that is not seven decimal
// digits (a fraction, 8 digits, below 10 MHz, a hand-edited value) would put
// non-decimal nibbles on the line; such a frequency is sent as its nearest
// whole 100 Hz value within what the layout can carry (0 to 999.9999 MHz).
std::string WireDigits(const std::string& frequencyText, float frequency) {
    if (SevenDecimalDigits(frequencyText)) return frequencyText;
    double units = std::isfinite(frequency) ? std::nearbyint(static_cast<double>(frequency)) : 0.0;
    if (units < 0) units = 0;
    if (units > 9999999) units = 9999999;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07ld", static_cast<long>(units));
    return digits;
}

// Waits until the port takes a block, for at most kWriteLimitSeconds, on the
// program's clock so the window stays live and Esc still quits.
bool AwaitWritable(core::Context& ctx) {
    auto& serial = ctx.io.serial;
    if (serial.Writable()) return true;
    auto& clock = ctx.io.clock;
    const double end = clock.Monotonic() + kWriteLimitSeconds;
    while (clock.Monotonic() < end) {
        support::LookAtOperator(ctx);
        clock.Sleep(kWritableCheckSeconds);
        if (serial.Writable()) return true;
    }
    return false;
}

}  // namespace

std::optional<std::uint8_t> ModeCode(const std::string& mode) {
    for (const auto& m : kModes)
        if (mode == m.word) return m.code;
    return std::nullopt;
}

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
    if (auto code = ModeCode(st.mode)) {
        st.modeCode = *code;
        if (st.mode == "FM-W") st.modeCursor = 0;
    }
    st.lastSentMode = st.mode;
    st.lastSentFrequency = st.frequency;
    if (st.frequencyText.size() < 7) st.frequencyText = "0" + st.frequencyText;

    const auto bytes = FrequencyBytes(WireDigits(st.frequencyText, st.frequency));
    const Block frequencyBlock = FrequencyBlock(bytes);
    const Block modeBlock = ModeBlock(static_cast<std::uint8_t>(st.modeCode), bytes);

    auto& serial = ctx.io.serial;
    // A receiver that did not take one block will not take the next: the
    // rest of the tuning sends nothing (its pauses keep the scan's pace), and
    // the next tuning tries again.
    bool written = true;
    auto send = [&](const Block& block, double pause) {
        if (written) {
            AwaitWritable(ctx);
            written = serial.Write(block.data(), block.size());
        }
        PAUSE(ctx, pause);
    };
    send(frequencyBlock, 0.05);
    send(modeBlock, 0.05);
    send(frequencyBlock, 0.05);
    send(modeBlock, 0.1);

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
