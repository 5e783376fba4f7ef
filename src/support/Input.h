// The one way the program waits: rounds that look at the keyboard and
// mouse, each followed by an idle that new input ends at once, so a wait
// costs no CPU; and the panel's long waits, which keep an eye on the
// operator. Every wait shows the panel first (core::ShowPanel). The order of looks and idles is part of what
// a press shows to (platform::ButtonLatch) and of what the headless clock may pass at once
// (Clock::IdleRepeating); keep it as each caller has it.
#pragma once

#include <cstdint>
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

// A wait of the panel longer than this looks at the operator while it runs ...
inline constexpr double kLongWaitSeconds = 0.5;
// ... this often.
inline constexpr double kLookSeconds = 0.25;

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

// An Esc first in the keyboard buffer (the next key the panel would read)
// ends the program as QUIT does, by platform::QuitRequest, which the main
// loop answers with QUIT's ending; the keys before it stay where they are.
// The peek keeps the window live (and sees it closed).
void QuitOnEsc(core::Context& ctx);

// What a long wait at the panel does while it runs: QuitOnEsc, and the
// panel's TIME and DATE turned when the clock has passed what they show.
void LookAtOperator(core::Context& ctx);

// A wait of the panel (the pacing delay, the busy hold, the priority look):
// PAUSE, and when it is longer than half a second, LookAtOperator before,
// between slices and after.
void PanelPause(core::Context& ctx, double seconds);

// The end of a main-loop pass that had no key: the pass is stretched to one
// round from its start, or waits a whole round when the panel is still (no
// button held, no scan). A still pass with nothing `watched` (no priority
// look due) changes nothing that the next would not see the same until the
// receiver's readings can change (`quietUntil`, monotonic), so the clock may
// pass such rounds at once (virtual) or sleep through them (real), at most
// `maxRounds` of them; returns how many it passed.
std::int64_t IdleRestOfPass(core::Context& ctx, double passStart, bool still, bool watched,
                            double quietUntil = std::numeric_limits<double>::infinity(),
                            std::int64_t maxRounds = platform::Clock::kAnyRounds);

}  // namespace support
