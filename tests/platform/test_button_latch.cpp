// The button latch by rounds: keyboard poll, looks at the buttons, the end of
// the round (the next poll, or an idle wait).
#include <gtest/gtest.h>

#include "platform/ButtonLatch.h"

namespace {

TEST(ButtonLatch, AShortPressShowsToTheWholeNextRoundOnly) {
    platform::ButtonLatch latch;
    latch.Pressed(1);             // pressed and let go while the program was busy
    EXPECT_EQ(latch.Look(0), 0);  // a look before the round: as they are
    latch.KeyboardPolled();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(latch.Look(0), 1);
    latch.KeyboardPolled();
    EXPECT_EQ(latch.Look(0), 0);
}

TEST(ButtonLatch, AnIdleWaitEndsTheRoundAndAHeldButtonShowsAsItIs) {
    platform::ButtonLatch latch;
    latch.Pressed(1);
    latch.KeyboardPolled();
    EXPECT_EQ(latch.Look(1), 1);
    latch.Idled();  // a wait for the release
    EXPECT_EQ(latch.Look(1), 1);
    EXPECT_EQ(latch.Look(0), 0);
}

TEST(ButtonLatch, APressDuringARoundWaitsForTheNext) {
    platform::ButtonLatch latch;
    latch.KeyboardPolled();
    EXPECT_EQ(latch.Look(0), 0);  // this round's take-in has been
    latch.Pressed(2);
    EXPECT_EQ(latch.Look(0), 0);
    latch.KeyboardPolled();
    EXPECT_EQ(latch.Look(0), 2);
    latch.Pressed(1);  // both buttons in one round: seen together
    latch.Pressed(2);
    latch.KeyboardPolled();
    EXPECT_EQ(latch.Look(0), 3);
    latch.Clear();  // a driver reset forgets them
    latch.Pressed(1);
    latch.Clear();
    latch.KeyboardPolled();
    EXPECT_EQ(latch.Look(0), 0);
}

}  // namespace
