#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/RecordingSerialPort.h"
#include "platform/headless/Headless.h"
#include "support_fixture/Fixture.h"

namespace {

using headless::Headless;
using headless::Options;
using platform::DateTime;

headless::Script MustParse(const std::string& text) {
    std::string error;
    auto script = headless::ParseScript(text, error);
    EXPECT_TRUE(script) << error;
    return script ? *script : headless::Script{};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CalendarCase {
    DateTime start;
    double seconds;
    DateTime expected;
};

bool Same(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

TEST(HeadlessClock, CalendarCarriesAcrossDayMonthAndYearEnds) {
    const CalendarCase cases[] = {
        {{1994, 12, 21, 10, 6, 0}, 0, {1994, 12, 21, 10, 6, 0}},
        {{1994, 12, 21, 10, 6, 0}, 61.9, {1994, 12, 21, 10, 7, 1}},
        {{1994, 12, 21, 23, 59, 59}, 1, {1994, 12, 22, 0, 0, 0}},
        {{1995, 1, 31, 23, 59, 30}, 45, {1995, 2, 1, 0, 0, 15}},
        {{1995, 4, 30, 23, 0, 0}, 3600, {1995, 5, 1, 0, 0, 0}},
        {{1994, 12, 31, 23, 59, 59}, 1, {1995, 1, 1, 0, 0, 0}},
        {{1996, 2, 28, 23, 59, 59}, 1, {1996, 2, 29, 0, 0, 0}},
        {{1995, 2, 28, 23, 59, 59}, 1, {1995, 3, 1, 0, 0, 0}},
        {{1900, 2, 28, 12, 0, 0}, 86400, {1900, 3, 1, 12, 0, 0}},
        {{2000, 2, 28, 12, 0, 0}, 86400, {2000, 2, 29, 12, 0, 0}},
        {{1994, 12, 21, 10, 6, 0}, 400 * 86400.0, {1996, 1, 25, 10, 6, 0}},
    };
    for (const auto& c : cases) {
        Options o;
        o.clockStart = c.start;
        Headless h(std::move(o));
        platform::Clock& clock = h.Io().clock;
        EXPECT_EQ(clock.Monotonic(), 0);
        clock.Sleep(c.seconds);
        const DateTime now = clock.Now();
        EXPECT_TRUE(Same(now, c.expected))
            << c.start.year << "-" << c.start.month << "-" << c.start.day << " +" << c.seconds << "s gave "
            << now.year << "-" << now.month << "-" << now.day << " " << now.hour << ":" << now.minute << ":"
            << now.second;
    }
}

TEST(HeadlessClock, EveryPollTakesOneMillisecond) {
    Headless h;
    auto& io = h.Io();
    io.keyboard.Poll();
    io.mouse.Buttons();
    io.mouse.X();
    io.mouse.Y();
    EXPECT_NEAR(io.clock.Monotonic(), 0.004, 1e-12);
}

TEST(HeadlessClock, IdleEndsEarlyWhenAnInputLineIsDue) {
    Headless h;
    h.SetScript(MustParse("wait 0.005\nkey x\nwait 1\n"));
    auto& io = h.Io();
    io.clock.Idle(0.02);
    EXPECT_NEAR(h.Now(), 0.005, 1e-9);
    io.clock.Idle(0.02);  // nothing due now: the full wait
    EXPECT_NEAR(h.Now(), 0.025, 1e-9);
    EXPECT_EQ(io.keyboard.Poll(), "x");
}

TEST(HeadlessScript, KeysDueDuringASleepWaitInTheBuffer) {
    Headless h;
    h.SetScript(MustParse("wait 0.5\nkey F1\ntype ab\nwait 5\n"));
    auto& io = h.Io();
    io.clock.Sleep(2);
    EXPECT_NEAR(h.Now(), 2.0, 1e-9);
    EXPECT_EQ(io.keyboard.Poll(), keys::F(1));
    EXPECT_EQ(io.keyboard.Poll(), "a");
    EXPECT_EQ(io.keyboard.Poll(), "b");
    EXPECT_EQ(io.keyboard.Poll(), "");
}

TEST(HeadlessScript, DumpIsTakenAtItsDueTimeInsideAWait) {
    testing_support::TempDir dir;
    Headless h;
    h.SetScript(MustParse("wait 0.5\ndump first.txt\nwait 1\ndump second.txt\nwait 1\n"));
    auto& io = h.Io();
    io.screen.Locate(1, 1);
    io.screen.Print("A", false);
    io.clock.Sleep(1);  // first.txt due at 0.5
    io.screen.Locate(1, 1);
    io.screen.Print("B", false);
    io.clock.Sleep(1);  // second.txt due at 1.5
    EXPECT_EQ(ReadFile("first.txt").substr(0, 1), "A");
    EXPECT_EQ(ReadFile("second.txt").substr(0, 1), "B");
}

TEST(HeadlessScript, ClickPressesAtItsTimeAndReleasesATenthLater) {
    Headless h;
    h.SetScript(MustParse("wait 1\nclick 100 200\nkey a\nclick 5 6 right\nwait 1\n"));
    auto& io = h.Io();
    io.clock.Sleep(0.99);
    EXPECT_EQ(io.mouse.Buttons(), 0);
    io.clock.Sleep(0.05);
    EXPECT_EQ(io.mouse.Buttons(), 1);
    EXPECT_EQ(io.mouse.X(), 100);
    EXPECT_EQ(io.mouse.Y(), 200);
    EXPECT_EQ(io.keyboard.Poll(), "");  // the next line waits for the release
    io.clock.Sleep(0.06 - 0.004);       // to 1.1: release, key, right press
    EXPECT_EQ(io.keyboard.Poll(), "a");
    // This round takes in both presses, the left one already let go.
    EXPECT_EQ(io.mouse.Buttons(), 3);
    EXPECT_EQ(io.mouse.X(), 5);
    io.clock.Sleep(0.1);
    EXPECT_EQ(io.mouse.Buttons(), 3);  // until the round is over
    io.keyboard.Poll();
    EXPECT_EQ(io.mouse.Buttons(), 0);
}

TEST(HeadlessScript, PressHoldsUntilRelease) {
    Headless h;
    h.SetScript(MustParse("press 10 20\nwait 3\nrelease\nwait 1\n"));
    auto& io = h.Io();
    io.clock.Sleep(2.9);
    io.keyboard.Poll();
    EXPECT_EQ(io.mouse.Buttons(), 1);
    io.clock.Sleep(0.2);
    io.keyboard.Poll();
    EXPECT_EQ(io.mouse.Buttons(), 0);
}

TEST(HeadlessScript, NextPollAfterTheLastLineQuits) {
    Headless h;
    h.SetScript(MustParse("key a\nwait 0.01\n"));
    auto& io = h.Io();
    EXPECT_EQ(io.keyboard.Poll(), "a");
    int polls = 0;
    EXPECT_THROW(
        for (;;) {
            io.keyboard.Poll();
            ++polls;
        },
        platform::QuitRequest);
    EXPECT_EQ(polls, 9);  // 2 ms .. 10 ms; the poll after that quits
    EXPECT_THROW(io.mouse.Buttons(), platform::QuitRequest);
}

TEST(HeadlessScript, KeysLeftAtTheEndAreDeliveredBeforeTheQuit) {
    Headless h;
    h.SetScript(MustParse("type 12\nkey Enter\n"));
    auto& io = h.Io();
    EXPECT_EQ(io.mouse.Buttons(), 0);  // a mouse poll does not drop waiting keys
    EXPECT_EQ(io.keyboard.Poll(), "1");
    EXPECT_EQ(io.keyboard.Poll(), "2");
    EXPECT_EQ(io.keyboard.Poll(), keys::kEnter);
    EXPECT_THROW(io.keyboard.Poll(), platform::QuitRequest);
}

// The pass that took the last key goes on polling the mouse while it acts
// on it; the quit comes at the keyboard's next poll.
TEST(HeadlessScript, TheLastKeyIsActedOnBeforeTheQuit) {
    Headless h;
    h.SetScript(MustParse("wait 0.5\nkey F3\n"));
    auto& io = h.Io();
    while (io.keyboard.Poll().empty()) {
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(io.mouse.Buttons(), 0);
    EXPECT_THROW(io.keyboard.Poll(), platform::QuitRequest);
    EXPECT_THROW(io.mouse.Buttons(), platform::QuitRequest);
}

// Keys of every origin come out one at a time in the order they went in,
// extended codes whole, repeated lines as often as they say.
TEST(HeadlessScript, KeyRunsComeOutInOrder) {
    Headless h;
    h.PushKey(keys::kUp);
    h.TypeText("ok");
    h.SetScript(MustParse("key F2 3\ntype \xc3\xbcx\nkey Esc\n"));
    auto& io = h.Io();
    const std::vector<std::string> expected = {keys::kUp,  "o",    "k", keys::F(2), keys::F(2),
                                               keys::F(2), "\x81", "x", keys::kEsc};
    for (const auto& key : expected) EXPECT_EQ(io.keyboard.Poll(), key);
    EXPECT_THROW(io.keyboard.Poll(), platform::QuitRequest);
}

TEST(HeadlessScript, VeryLongScriptsAndSleepsDoNotWrapTheClock) {
    Headless h;
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "wait 10000000\n";  // far beyond the clock's range
    h.SetScript(MustParse(text + "key a\n"));
    auto& io = h.Io();
    EXPECT_EQ(io.keyboard.Poll(), "");  // the key is not due yet
    for (int i = 0; i < 20; ++i) io.clock.Sleep(1e12);
    EXPECT_GE(h.Now(), 1e9);  // held at the end of the range, not wrapped to the past
}

TEST(HeadlessScript, WithoutAScriptPollsNeverQuit) {
    Headless h;
    auto& io = h.Io();
    for (int i = 0; i < 5000; ++i) {
        io.keyboard.Poll();
        io.mouse.Buttons();
    }
    io.clock.Sleep(1e5);
    EXPECT_EQ(io.keyboard.Poll(), "");
}

TEST(HeadlessMouse, ResetLimitsAndPosition) {
    Headless h;
    auto& m = h.Io().mouse;
    EXPECT_TRUE(m.Reset());
    EXPECT_FALSE(h.PointerVisible());
    EXPECT_EQ(m.X(), 320);
    EXPECT_EQ(m.Y(), 240);
    m.Show();
    EXPECT_TRUE(h.PointerVisible());

    m.SetPos(700, -5);
    EXPECT_EQ(m.X(), 639);
    EXPECT_EQ(m.Y(), 0);
    m.SetLimits(100, 50, 200, 60);  // clamps the current position
    EXPECT_EQ(m.X(), 200);
    EXPECT_EQ(m.Y(), 50);
    h.MoveMouse(0, 479);
    EXPECT_EQ(m.X(), 100);
    EXPECT_EQ(m.Y(), 60);
    h.SetButtons(3);
    EXPECT_EQ(m.Buttons(), 3);

    EXPECT_TRUE(m.Reset());
    EXPECT_FALSE(h.PointerVisible());
    h.MoveMouse(639, 479);
    EXPECT_EQ(m.X(), 639);
    EXPECT_EQ(m.Y(), 479);

    Options none;
    none.mousePresent = false;
    Headless without(std::move(none));
    EXPECT_FALSE(without.Io().mouse.Reset());
}

TEST(HeadlessSpeaker, TonesAreRecordedAndTakeTheirTime) {
    Headless h;
    auto& io = h.Io();
    io.speaker.Tone(1300, 2);
    io.speaker.Silence(0.1);
    ASSERT_EQ(h.Tones().size(), 2u);
    EXPECT_EQ(h.Tones()[0].hz, 1300);
    EXPECT_EQ(h.Tones()[0].time, 0);
    EXPECT_EQ(h.Tones()[1].hz, 0);
    EXPECT_NEAR(h.Tones()[1].time, 2 / 18.2, 1e-9);
    EXPECT_NEAR(h.Now(), 2.1 / 18.2, 1e-9);
}

TEST(HeadlessSerial, WritesAreLoggedWithTheirTime) {
    testing_support::TempDir dir;
    Headless h;
    auto& io = h.Io();
    ASSERT_TRUE(io.serial.Open(true));
    const std::uint8_t block[] = {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D};
    io.clock.Sleep(12.345);
    io.serial.Write(block, sizeof block);
    io.clock.Sleep(0.05);
    const std::uint8_t mode[] = {0x16, 0x14, 0x50, 0x12, 0x50, 0x0D};
    io.serial.Write(mode, sizeof mode);
    EXPECT_EQ(h.SerialLog(), "12.345 0A 14 50 12 50 0D\n12.395 16 14 50 12 50 0D\n");
    ASSERT_EQ(h.Writes().size(), 2u);
    EXPECT_NEAR(h.Writes()[1].time, 12.395, 1e-9);
    EXPECT_EQ(h.Receiver()->TunedFrequency(), 1450125);

    // The same lines in a log file, written as they happen.
    sim::SimReceiver inner(io.clock, {});
    platform::RecordingSerialPort rec(inner, io.clock);
    ASSERT_FALSE(rec.OpenLog("serial.log"));
    rec.Open(true);
    io.clock.Sleep(0.25);
    rec.Write(block, 2);
    EXPECT_EQ(ReadFile("serial.log"), "0.250 0A 14\n");
}

TEST(HeadlessMachine, ShellDisplayAndGamePort) {
    Headless h;
    auto& io = h.Io();
    io.display.SetGraphicsMode();
    EXPECT_TRUE(h.GraphicsMode());
    EXPECT_EQ(io.shell.Run("ls -l"), 0);
    io.display.SetTextMode();
    EXPECT_FALSE(h.GraphicsMode());
    EXPECT_EQ(h.ShellCommands(), std::vector<std::string>{"ls -l"});

    ASSERT_NE(h.Receiver(), nullptr);
    h.Receiver()->ForceJoystick(77);
    EXPECT_EQ(io.gamePort.JoystickX(), 77);

    // A port of its own: no simulation, and a game port that reads 0.
    Options o;
    o.serial = std::make_unique<sim::SimReceiver>(io.clock, std::vector<sim::Station>{});
    Headless real(std::move(o));
    EXPECT_EQ(real.Receiver(), nullptr);
    EXPECT_EQ(real.Io().gamePort.JoystickX(), 0);
    EXPECT_EQ(real.Io().serial.Name(), "simulated receiver");
}

}  // namespace
