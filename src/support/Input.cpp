/*
 * Builds the program's waits from looks at the keyboard and mouse and idles on the platform clock.
 * Key and release waits run through WaitForInput, which calls IdleRound after each look that found
 * nothing. Long panel waits are cut into slices with LookAtOperator between them, where Esc leaves
 * by exception, so callers must be ready to unwind.
 */
#include "support/Input.h"

#include <algorithm>

#include "platform/KeyCodes.h"
#include "support/Mouse.h"
#include "support/Pause.h"

namespace support {

void IdleRound(core::Context& ctx, double seconds) {
    core::ShowPanel(ctx);
    ctx.io.clock.Idle(seconds);
}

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
            // Both buttons together, or no mouse at all, read as something other than 1 and end
            // the wait.
            if (MouseButtons(ctx) != 1) return true;
            if (whileHeld) whileHeld();
            return std::nullopt;
        },
        roundSeconds);
}

bool KeyOrClick(core::Context& ctx) {
    const bool click = MouseButtons(ctx) == 1;
    // Polled even after a click, so Esc still quits and a key pressed along with the click is used
    // up.
    const std::string key = ctx.io.keyboard.Poll();
    if (key == keys::kEsc) throw platform::QuitRequest{};
    return click || !key.empty();
}

void QuitOnEsc(core::Context& ctx) {
    if (ctx.io.keyboard.Peek() == keys::kEsc) throw platform::QuitRequest{};
}

void LookAtOperator(core::Context& ctx) {
    QuitOnEsc(ctx);
    const platform::DateTime now = ctx.io.clock.Now();
    const auto& shown = ctx.panel.clockShown;
    // Seconds are left out, so the clock falls due once a minute at most; an empty clockShown
    // counts as different.
    const bool same = shown && shown->minute == now.minute && shown->hour == now.hour &&
                      shown->day == now.day && shown->month == now.month && shown->year == now.year;
    if (!same) ctx.panel.clockDue = true;
    core::ShowPanel(ctx);
}

void PanelPause(core::Context& ctx, double seconds) {
    if (!(seconds > kLongWaitSeconds)) {
        PAUSE(ctx, seconds);
        return;
    }
    auto& clock = ctx.io.clock;
    const double end = clock.Monotonic() + seconds;
    LookAtOperator(ctx);
    for (double now = clock.Monotonic(); now < end; now = clock.Monotonic()) {
        // A wait of 0.6 s sleeps about 0.25, 0.25 and 0.1, the last slice cut to what remains.
        clock.Sleep(std::min(end - now, kLookSeconds));
        LookAtOperator(ctx);
    }
}

std::int64_t IdleRestOfPass(core::Context& ctx, double passStart, bool still, bool watched, double quietUntil,
                            std::int64_t maxRounds) {
    auto& clock = ctx.io.clock;
    // A pass that took 0.015 s idles 0.005 more; one that took 0.03 returns at once.
    const double rest = still ? kIdleSeconds : kIdleSeconds - (clock.Monotonic() - passStart);
    if (!(rest > 0)) return 0;
    core::ShowPanel(ctx);
    if (still && !watched) return clock.IdleRepeating(rest, quietUntil, maxRounds);
    clock.Idle(rest);
    return 0;
}

}  // namespace support
