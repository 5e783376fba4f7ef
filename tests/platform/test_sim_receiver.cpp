/*
 * Drives a simulated radio receiver through the byte stream and line states a program would use
 * with a real one. Written blocks set the frequency and mode; the station plan and the clock then
 * decide whether the tuned frequency is busy, and the modem status, joystick reading and level
 * byte follow from that. The receiver shares the headless machine's clock, so waiting means moving
 * that clock on. The last tests cover the station plan itself, both as parsed text and as the
 * built-in default.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/headless/Headless.h"
#include "platform/sim/SimReceiver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::SimReceiver;
using sim::Station;

// A block is a code byte, four bytes of two decimal digits each, and 0x0D as its end. The digits
// 14 50 12 50 read as 14501250, ten times the frequency kept: 1450125, in units of 100 Hz.
const Bytes kTune1450125 = {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D};
// The same digits under another code byte: such a block sets the mode code to 0x16 and leaves the
// frequency alone.
const Bytes kModeFmN = {0x16, 0x14, 0x50, 0x12, 0x50, 0x0D};

class SimReceiverTest : public ::testing::Test {
protected:
    headless::Headless machine;
    // Members are built in the order they are declared, so machine must stay above clock, and
    // clock above rx, which takes it in its constructor.
    platform::Clock& clock = machine.Io().clock;
    // Each station is frequency, level, seconds on and seconds off. The first, with both times 0,
    // is on all the time.
    SimReceiver rx{clock, {{1450125, 45, 0, 0}, {1450000, 30, 20, 40}}};

    void Send(const std::vector<Bytes>& writes) {
        for (const Bytes& w : writes) rx.Write(w.data(), w.size());
    }
};

TEST_F(SimReceiverTest, DecodesBlocksFromTheByteStream) {
    struct Case {
        const char* what;
        std::vector<Bytes> writes;
        float frequency;
        int mode;
    };
    // A frequency or mode of 0 means that no valid block for it has come in. A stray 0x0D closes
    // whatever noise came before it, so the block that follows is read from its start.
    const Case cases[] = {
        {"one block", {kTune1450125}, 1450125, 0},
        {"split over writes", {{0x0A, 0x14}, {0x50, 0x12, 0x50}, {0x0D}}, 1450125, 0},
        {"the four blocks of a tuning", {kTune1450125, kModeFmN, kTune1450125, kModeFmN}, 1450125, 0x16},
        {"60 MHz LSB",
         {{0x0A, 0x06, 0x00, 0x00, 0x00, 0x0D, 0x10, 0x06, 0x00, 0x00, 0x00, 0x0D}},
         600000,
         0x10},
        {"a block too short", {{0x0A, 0x14, 0x50, 0x12, 0x0D}}, 0, 0},
        {"a block too long", {{0x0A, 0x14, 0x50, 0x12, 0x50, 0x50, 0x0D}}, 0, 0},
        {"a nibble not a digit", {{0x0A, 0x14, 0x5A, 0x12, 0x50, 0x0D}}, 0, 0},
        {"an unknown code byte", {{0x12, 0x14, 0x50, 0x12, 0x50, 0x0D}}, 0, 0},
        {"noise before a block", {{0xFF, 0x0D}, kTune1450125}, 1450125, 0},
        {"an unfinished block", {{0x0A, 0x14, 0x50, 0x12, 0x50}}, 0, 0},
        {"a mode block alone", {kModeFmN}, 0, 0x16},
    };
    // A new receiver for each case, since a tuned frequency persists. Write reports success even
    // for a malformed block; the block just has no effect.
    for (const Case& c : cases) {
        SimReceiver fresh(clock, {});
        fresh.Open(true);
        for (const Bytes& w : c.writes) EXPECT_TRUE(fresh.Write(w.data(), w.size()));
        EXPECT_EQ(fresh.TunedFrequency(), c.frequency) << c.what;
        EXPECT_EQ(fresh.TunedModeCode(), c.mode) << c.what;
    }
}

TEST_F(SimReceiverTest, BusyLineWhileTunedToAnActiveStation) {
    rx.Open(true);
    EXPECT_EQ(rx.ModemStatus(), 0);
    Send({kTune1450125, kModeFmN});
    EXPECT_EQ(rx.ModemStatus(), 0x40);
    // The joystick reading is four times the station's level, here 180; the top level of 63 gives
    // 252.
    EXPECT_EQ(rx.JoystickReading(), 45 * 4);
    Send({{0x0A, 0x14, 0x50, 0x25, 0x00, 0x0D}});  // 1450250: nothing there
    EXPECT_EQ(rx.ModemStatus(), 0);
    EXPECT_EQ(rx.JoystickReading(), 0);

    // A forced status replaces the computed one until nullopt is given, after which the tuned
    // frequency decides again.
    rx.ForceModemStatus(0xF0);
    EXPECT_EQ(rx.ModemStatus(), 0xF0);
    rx.ForceModemStatus(std::nullopt);
    EXPECT_EQ(rx.ModemStatus(), 0);
}

TEST_F(SimReceiverTest, StationFollowsItsOnOffCycle) {
    rx.Open(true);
    Send({{0x0A, 0x14, 0x50, 0x00, 0x00, 0x0D}});  // 1450000: 20 s on, 40 s off
    // The cycle repeats every 60 s: 60.1 is 0.1 s into the second round and so on, while 80.1 is
    // 20.1 s into it and off.
    const std::pair<double, int> timeline[] = {
        {0, 0x40}, {19.9, 0x40}, {20.1, 0}, {59.9, 0}, {60.1, 0x40}, {80.1, 0},
    };
    for (const auto& [t, status] : timeline) {
        // Sleeps only the difference to the next point, so the times in the table count from the
        // start of the clock and must rise.
        clock.Sleep(t - clock.Monotonic());
        EXPECT_EQ(rx.ModemStatus(), status) << "at " << t << " s";
    }
}

TEST_F(SimReceiverTest, LevelBytesTakeTheirTimeOnTheLine) {
    rx.Open(true);
    Send({kTune1450125});
    rx.Close();
    ASSERT_TRUE(rx.Open(false));  // the level read opens for input only
    const double t0 = clock.Monotonic();
    EXPECT_EQ(rx.ReadByte(1.0), 45);
    // A byte takes 1/480 s, about 2 ms, and the read returns then instead of using up its 1 s
    // limit.
    EXPECT_NEAR(clock.Monotonic() - t0, 1.0 / 480, 1e-9);
    // Open(false) allows reading only, so this write is refused.
    EXPECT_FALSE(rx.Write(kTune1450125.data(), kTune1450125.size()));
    EXPECT_EQ(rx.TunedFrequency(), 1450125);  // kept over close and reopen

    rx.ForceLevelByte(0xC5);
    EXPECT_EQ(rx.ReadByte(1.0), 0xC5);
    rx.ForceLevelByte(std::nullopt);

    rx.SetLevelInterfaceSilent(true);
    const double t1 = clock.Monotonic();
    EXPECT_EQ(rx.ReadByte(0.5), std::nullopt);
    // With no byte coming, the read waits out its full limit on the clock before it gives up.
    EXPECT_NEAR(clock.Monotonic() - t1, 0.5, 1e-9);

    rx.SetLevelInterfaceSilent(false);
    rx.Close();
    EXPECT_EQ(rx.ReadByte(0.5), std::nullopt);
}

TEST(SimStations, ParsesPlansAndNamesBadLines) {
    std::string error;
    const auto plan = sim::ParseStations(
        "# the demo\n"
        "1450000\n"
        "\n"
        "1442500, 30   # weak\r\n"
        "1458000,60,20,40\n",
        error);
    ASSERT_TRUE(plan) << error;
    ASSERT_EQ(plan->size(), 3u);
    EXPECT_EQ((*plan)[0].frequency, 1450000);
    // The line gives no level, so the default of 40 applies.
    EXPECT_EQ((*plan)[0].level, 40);
    EXPECT_EQ((*plan)[0].onSeconds, 0);
    EXPECT_EQ((*plan)[1].level, 30);
    EXPECT_EQ((*plan)[2].onSeconds, 20);
    EXPECT_EQ((*plan)[2].offSeconds, 40);

    // An empty level after a comma is an error, not the default, and an on time needs its off time
    // beside it.
    const std::pair<const char*, const char*> bad[] = {
        {"1450000\nabc\n", "stations line 2: bad frequency 'abc'"},
        {"1450000,64", "stations line 1: level must be a whole number from 0 to 63"},
        {"1450000,-1", "stations line 1: level must be a whole number from 0 to 63"},
        {"1450000,2.5", "stations line 1: level must be a whole number from 0 to 63"},
        {"1450000,40,20", "stations line 1: expected frequency[,level[,onSeconds,offSeconds]]"},
        {"1450000,", "stations line 1: level must be a whole number from 0 to 63"},
        {"1450000,40,x,5", "stations line 1: on and off times must be seconds, 0 or more"},
        {"1450000,40,0,5", "stations line 1: a station with an off time needs an on time"},
        {"-5", "stations line 1: bad frequency '-5'"},
    };
    for (const auto& [text, expected] : bad) {
        std::string err;
        EXPECT_FALSE(sim::ParseStations(text, err)) << text;
        EXPECT_EQ(err, expected) << text;
    }
}

TEST(SimStations, DefaultPlanLiesOnTheDemoBandGrid) {
    const auto plan = sim::DefaultStations();
    ASSERT_GE(plan.size(), 3u);
    bool alwaysOn = false, cycling = false;
    for (const Station& s : plan) {
        EXPECT_GE(s.frequency, 1440000);
        EXPECT_LE(s.frequency, 1460000);
        // The grid step is 125 from 1440000. Whole numbers of this size are exact in a float, so
        // comparing the remainder with 0 is sound.
        EXPECT_EQ(std::fmod(s.frequency - 1440000, 125.0f), 0) << s.frequency;
        EXPECT_NE(s.frequency, 1455000) << "the start frequency stays quiet";
        EXPECT_GE(s.level, 0);
        EXPECT_LE(s.level, 63);
        // Gathered over the whole plan, because it must hold at least one constant station and one
        // that goes on and off.
        alwaysOn |= s.offSeconds == 0;
        cycling |= s.offSeconds > 0;
    }
    EXPECT_TRUE(alwaysOn);
    EXPECT_TRUE(cycling);
}

}  // namespace
