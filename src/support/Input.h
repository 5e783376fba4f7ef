// The one way the program waits for the operator: rounds that look at the
// keyboard and mouse, each followed by an idle that new input ends at once,
// so a wait costs no CPU. The order of looks and idles is part of what a
// press shows to (platform::ButtonLatch) and of what the headless clock may
// pass at once (Clock::IdleRepeating); keep it as each caller has it.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "state/Context.h"

namespace support {

// A round of waiting: up to this long, ended by a key or a click.
inline constexpr double kIdleSeconds = 0.02;

// One idle between two looks at the operator.
void IdleRound(core::Context& ctx, double seconds = kIdleSeconds);

// Waits in rounds until `look` (one look at the keyboard and mouse, as the
// caller needs it) returns a value, idling after every round that found none.
template <class Look>
auto WaitForInput(core::Context& ctx, Look&& look, double roundSeconds = kIdleSeconds) {
    for (;;) {
        if (auto found = look()) return *std::move(found);
        IdleRound(ctx, roundSeconds);
    }
}

// The next key: the keyboard polled every round.
std::string WaitForKey(core::Context& ctx);

// Rounds while the left button alone is held; `whileHeld` runs in each round
// that found it held, before the idle.
void WaitForRelease(core::Context& ctx, double roundSeconds = kIdleSeconds,
                    const std::function<void()>& whileHeld = {});

// A key or a left click (button alone) seen by one look, buttons first (they
// show the press the pass's readings took in), then the keyboard, whose key
// is used up. Esc ends the program as QUIT does (platform::QuitRequest).
bool KeyOrClick(core::Context& ctx);

// The end of a main-loop pass that had no key: the pass is stretched to one
// round from its start, or waits a whole round when the panel is still (no
// button held, no scan). A still pass with nothing `watched` (no priority
// look) changes nothing that the next would not see the same until the
// receiver's readings can change (`quietUntil`, monotonic), so the clock may
// pass such rounds at once (virtual) or sleep through them (real).
void IdleRestOfPass(core::Context& ctx, double passStart, bool still, bool watched,
                    double quietUntil = std::numeric_limits<double>::infinity());

}  // namespace support
