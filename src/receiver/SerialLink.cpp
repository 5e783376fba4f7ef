// Map: the wire digits; waiting for a port that takes no data; the four
// blocks; busy and level readings; the default link.
#include "receiver/SerialLink.h"

#include <algorithm>

#include "platform/CommandBlock.h"
#include "receiver/CommandBlocks.h"
#include "support/Input.h"
#include "support/Pause.h"

namespace receiver {

namespace {

// The seven digits that go on the line. A text that is not seven decimal
// digits (a fraction, 8 digits, below 10 MHz, a hand-edited value) would put
// non-decimal nibbles on the line; such a frequency is sent as the nearest
// value the layout can carry.
std::string WireDigits(const std::string& frequencyText, float frequency) {
    return platform::blocks::IsSevenDigits(frequencyText) ? frequencyText
                                                          : platform::blocks::SevenDigits(frequency);
}

// Waits until the port takes a block, for at most kWriteLimitSeconds, on the
// program's clock, so the window stays serviced and Esc still quits; the
// link leaves the panel alone.
bool AwaitWritable(core::Context& ctx) {
    auto& serial = ctx.io.serial;
    if (serial.Writable()) return true;
    auto& clock = ctx.io.clock;
    const double end = clock.Monotonic() + kWriteLimitSeconds;
    while (clock.Monotonic() < end) {
        support::QuitOnEsc(ctx);
        clock.Sleep(kWritableCheckSeconds);
        if (serial.Writable()) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> SerialLink::Open() {
    auto& serial = ctx_.io.serial;
    if (serial.Open(true)) return std::nullopt;
    std::string reason = serial.LastError();
    if (reason.empty()) reason = "cannot be opened";
    return "serial port " + serial.Name() + ": " + reason;
}

bool SerialLink::Tune(const platform::TuneRequest& request) {
    using platform::blocks::Block;
    const auto digits = platform::blocks::PackDigits(WireDigits(request.frequencyText, request.frequency));
    const Block frequencyBlock = platform::blocks::FrequencyBlock(digits);
    const Block modeBlock = platform::blocks::ModeBlock(request.modeCode, digits);

    auto& serial = ctx_.io.serial;
    // A receiver that did not take one block will not take the next: the
    // rest of the tuning sends nothing (its pauses keep the scan's pace), and
    // the next tuning tries again.
    bool written = true;
    auto send = [&](const Block& block, double pause) {
        if (written) {
            AwaitWritable(ctx_);
            written = serial.Write(block.data(), block.size());
        }
        PAUSE(ctx_, pause);
    };
    send(frequencyBlock, 0.05);
    send(modeBlock, 0.05);
    send(frequencyBlock, 0.05);
    send(modeBlock, 0.1);
    connected_ = written;
    return written;
}

bool SerialLink::ReadBusy() { return (ctx_.io.serial.ModemStatus() & 0x40) != 0; }

bool SerialLink::HasLevelSource() const {
    return ctx_.st.signalInput == "minix" || ctx_.st.signalInput == "joy";
}

// "minix": the first byte that arrives after the call, read on the open
// channel, with bit 6 cleared. Closing and reopening the channel for each
// reading would drop the receiver's line (and a pty refuses the reopen).
// "joy": the game port's joystick A x reading.
std::optional<float> SerialLink::ReadLevel() {
    if (ctx_.st.signalInput == "joy") return static_cast<float>(ctx_.io.gamePort.JoystickX());
    if (ctx_.st.signalInput != "minix") return std::nullopt;
    auto& port = ctx_.io.serial;
    port.DiscardInput();
    const std::optional<std::uint8_t> byte = port.ReadByte(kMinixTimeoutSeconds);
    if (!byte) return std::nullopt;
    return static_cast<float>(*byte & ~0x40);
}

double SerialLink::NextChange(double seconds) const {
    const double line = ctx_.io.serial.NextChange(seconds);
    if (ctx_.st.signalInput != "joy") return line;
    return std::min(line, ctx_.io.gamePort.NextChange(seconds));
}

int SerialLink::LevelOnScale(float reading) const {
    return ReceiverLink::LevelOnScale(ctx_.st.signalInput == "joy" ? reading / 4 : reading);
}

std::string SerialLink::Describe() const { return ctx_.io.serial.Name(); }

platform::ReceiverLink& Link(core::Context& ctx) {
    if (ctx.link) return *ctx.link;
    if (!ctx.ownLink) ctx.ownLink = std::make_unique<SerialLink>(ctx);
    return *ctx.ownLink;
}

}  // namespace receiver
