/*
 * Checks how the input helpers spend idle time and use up keys. Keys and buttons are pushed before
 * the call, and waits are measured on the headless clock, which is exact enough to compare to 1e-9
 * s.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/KeyCodes.h"
#include "support/Input.h"
#include "support_fixture/Fixture.h"

namespace {

class InputTest : public testing_support::HeadlessTest {};

TEST_F(InputTest, TheEndOfAPassWaitsOutItsRound) {
    const struct {
        const char* what;
        bool still;
        bool watched;
        double spent;  // of the pass so far
        double waited;
    } cases[] = {
        {"still panel: a whole round", true, false, 0.015, 0.02},
        {"still, priority watched: a whole round", true, true, 0.015, 0.02},
        {"busy pass: the rest of its round", false, false, 0.015, 0.005},
        {"busy pass past its round: nothing", false, false, 0.03, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double start = hl().Now();
        // The second argument is when the pass began. A busy pass 0.015 s old waits 0.02 - 0.015 =
        // 0.005 s; one 0.03 s old is past its round and waits nothing.
        support::IdleRestOfPass(ctx, start - c.spent, c.still, c.watched);
        EXPECT_NEAR(hl().Now() - start, c.waited, 1e-9);
    }
}

TEST_F(InputTest, EveryRoundWithoutInputIdlesOnce) {
    int rounds = 0;
    const double start = hl().Now();
    // The fourth call returns a value at once, so four rounds cost three idles.
    const int found = support::WaitForInput(ctx, [&]() -> std::optional<int> {
        if (++rounds < 4) return std::nullopt;
        return rounds;
    });
    EXPECT_EQ(found, 4);
    EXPECT_NEAR(hl().Now() - start, 3 * support::kIdleSeconds, 1e-9);
}

TEST_F(InputTest, WaitForKeyTakesTheKeyWaiting) {
    hl().PushKey(keys::F(2));
    hl().PushKey("a");
    EXPECT_EQ(support::WaitForKey(ctx), keys::F(2));
    EXPECT_EQ(support::WaitForKey(ctx), "a");
}

TEST_F(InputTest, KeyOrClickUsesTheKeyAndQuitsOnEsc) {
    EXPECT_FALSE(support::KeyOrClick(ctx));
    hl().PushKey("x");
    EXPECT_TRUE(support::KeyOrClick(ctx));
    EXPECT_FALSE(support::KeyOrClick(ctx));  // used up
    // A held button counts like a key, but Esc throws instead of returning true.
    hl().SetButtons(1);
    EXPECT_TRUE(support::KeyOrClick(ctx));
    hl().SetButtons(0);
    hl().PushKey(keys::kEsc);
    EXPECT_THROW(support::KeyOrClick(ctx), platform::QuitRequest);
}

}  // namespace
