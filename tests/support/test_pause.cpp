/*
 * Checks that a pause lasts as long as asked on the headless clock, even when the time of day
 * wraps to zero.
 */
#include <gtest/gtest.h>

#include "support_fixture/Fixture.h"
#include "support/Pause.h"

namespace {

class PauseTest : public testing_support::HeadlessTest {
protected:
    PauseTest() : HeadlessTest(AtMidnight()) {}
    static headless::Options AtMidnight() {
        headless::Options o;
        // One second before the new year, so the first pause of 2 s already crosses midnight and
        // the year.
        o.clockStart = {1994, 12, 31, 23, 59, 59};
        return o;
    }
};

TEST_F(PauseTest, WaitsTheRequestedTimeAcrossMidnight) {
    for (double seconds : {2.0, 1.0, 0.05, 0.1}) {
        const double start = hl().Now();
        PAUSE(ctx, seconds);
        EXPECT_NEAR(hl().Now() - start, seconds, 1e-9);
    }
    const auto now = ctx.io.clock.Now();
    EXPECT_EQ(now.year, 1995);
    EXPECT_EQ(now.hour, 0);
}

TEST_F(PauseTest, NothingForZeroOrLess) {
    const double start = hl().Now();
    PAUSE(ctx, 0);
    PAUSE(ctx, -1);
    EXPECT_EQ(hl().Now(), start);
}

}  // namespace
