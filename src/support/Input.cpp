#include "support/Input.h"

#include "platform/KeyCodes.h"
#include "support/Mouse.h"

namespace support {

void IdleRound(core::Context& ctx, double seconds) { ctx.io.clock.Idle(seconds); }

std::string WaitForKey(core::Context& ctx) {
    return WaitForInput(ctx, [&]() -> std::optional<std::string> {
        std::string key = ctx.io.keyboard.Poll();
        if (key.empty()) return std::nullopt;
        return key;
    });
}

void WaitForRelease(core::Context& ctx, double roundSeconds, const std::function<void()>& whileHeld) {
    WaitForInput(
        ctx,
        [&]() -> std::optional<bool> {
            if (MouseButtons(ctx) != 1) return true;
            if (whileHeld) whileHeld();
            return std::nullopt;
        },
        roundSeconds);
}

bool KeyOrClick(core::Context& ctx) {
    const bool click = MouseButtons(ctx) == 1;
    const std::string key = ctx.io.keyboard.Poll();
    if (key == keys::kEsc) throw platform::QuitRequest{};
    return click || !key.empty();
}

void IdleRestOfPass(core::Context& ctx, double passStart, bool still, bool watched, double quietUntil) {
    auto& clock = ctx.io.clock;
    const double rest = still ? kIdleSeconds : kIdleSeconds - (clock.Monotonic() - passStart);
    if (!(rest > 0)) return;
    if (still && !watched) {
        clock.IdleRepeating(rest, quietUntil);
    } else {
        clock.Idle(rest);
    }
}

}  // namespace support
