/*
 * Checks single signal readings and the scan's wait on a busy channel, both in virtual time. The
 * first tests force a status, level byte or joystick value on the simulated receiver and look at
 * the reading, its level and the range, which carries over between calls. The others swap in a
 * port whose busy line follows a list of time spans; the number of status reads and the time of
 * the closing tone then tell how long BusyWait stayed. Spans and scripted input must be set before
 * that call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "receiver/SignalSensing.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

// --- one reading, on the simulated receiver ---

class SenseSignal : public HeadlessTest {
protected:
    sim::SimReceiver& rx() { return *hl().Receiver(); }
};

// Bit 6 (0x40) alone decides: 0xF0 has it and reads busy, 0xB0 sets the other three upper bits and
// reads quiet. busyNow holds the bit's value, 64, not 1.
TEST_F(SenseSignal, BusyBitOfTheModemStatus) {
    const struct {
        std::uint8_t status;
        float busyNow;
        float level;
    } cases[] = {{0x40, 64, 20}, {0xF0, 64, 20}, {0xB0, 0, -1}, {0x00, 0, -1}};
    for (const auto& c : cases) {
        st.busySeen = 0;
        rx().ForceModemStatus(c.status);
        receiver::SenseSignal(ctx);
        EXPECT_EQ(st.busyNow, c.busyNow) << int(c.status);
        EXPECT_EQ(st.busySeen, c.busyNow == 64 ? 1 : 0) << int(c.status);
        EXPECT_EQ(st.signalLevel, c.level) << int(c.status);  // no level source: 20 or -1
        EXPECT_EQ(screen().Pixel(596, 106), c.busyNow == 64 ? 10 : 8);
    }
}

// Bit 6 is masked out and bit 7 stays: 0x45 is 69 and reads 5, 0xC5 is 197 and reads 133.
TEST_F(SenseSignal, MinixByteLosesBitSix) {
    st.signalInput = "minix";
    for (const auto& [byte, reading] : {std::pair{0x45, 5.0f}, std::pair{0xC5, 133.0f}}) {
        rx().ForceLevelByte(static_cast<std::uint8_t>(byte));
        receiver::SenseSignal(ctx);
        EXPECT_EQ(st.signalReading, reading) << byte;
        EXPECT_EQ(st.levelFromReading, 1);
    }
    EXPECT_EQ(st.signalLow, 5);
    EXPECT_EQ(st.signalHigh, 133);
    EXPECT_FLOAT_EQ(st.signalLevel, 15);
    EXPECT_TRUE(ctx.io.serial.IsOpen());  // back to the receiver channel
}

TEST_F(SenseSignal, SilentMinixKeepsReadingLevelAndRange) {
    st.signalInput = "minix";
    st.signalReading = 50;
    st.signalLevel = 7;
    st.signalHigh = 60;
    st.signalLow = 10;
    st.levelFromReading = 1;
    rx().SetLevelInterfaceSilent(true);
    const double start = hl().Now();
    receiver::SenseSignal(ctx);
    EXPECT_EQ(st.signalReading, 50);
    EXPECT_EQ(st.signalLevel, 7);
    EXPECT_EQ(st.signalHigh, 60);
    EXPECT_EQ(st.signalLow, 10);
    EXPECT_LT(hl().Now() - start, receiver::kMinixTimeoutSeconds + 0.05);  // the wait is bounded
    EXPECT_TRUE(ctx.io.serial.IsOpen());

    // A first reading that never came does not enter the range either.
    st.signalLow = 9000;
    // With 9000 and 0 the range is still empty; feeding the kept reading of 50 into it would turn
    // both ends into 50.
    st.signalHigh = 0;
    receiver::SenseSignal(ctx);
    EXPECT_EQ(st.signalLow, 9000);
    EXPECT_EQ(st.signalHigh, 0);
}

// The level runs from 0 to 15 over the range seen so far. With 10 to 40 one unit is 30 / 15 = 2,
// so 25 gives (25 - 10) / 2 = 7.5.
TEST_F(SenseSignal, JoystickAutoRanging) {
    st.signalInput = "joy";
    rx().ForceJoystick(10);
    receiver::SenseSignal(ctx);
    EXPECT_EQ(st.signalHigh, 10);
    EXPECT_EQ(st.signalLow, 10);
    EXPECT_EQ(st.signalLevel, 0);  // one value seen: no unit yet
    rx().ForceJoystick(40);
    receiver::SenseSignal(ctx);
    EXPECT_EQ(st.signalLevel, 15);
    EXPECT_EQ(screen().Pixel(620, 98), 12);  // the whole meter lights
    rx().ForceJoystick(25);
    receiver::SenseSignal(ctx);
    EXPECT_EQ(st.signalLevel, 7.5f);
}

// --- the busy wait, on a port whose busy line follows a timetable ---

class TimetablePort : public platform::SerialPort {
public:
    platform::Clock* clock = nullptr;
    std::vector<std::pair<double, double>> busy;  // [from, to) in virtual seconds
    int statusReads = 0;

    bool Open(bool) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
    std::optional<std::uint8_t> ReadByte(double) override { return std::nullopt; }
    std::uint8_t ModemStatus() override {
        ++statusReads;
        const double t = clock->Monotonic();
        for (const auto& [from, to] : busy) {
            if (t >= from && t < to) return 0x40;
        }
        return 0;
    }
    std::string Name() const override { return "timetable"; }

private:
    bool open_ = false;
};

// A base class listed ahead of HeadlessTest, so that port exists when WithPort runs for that
// constructor. As a fixture member it would be initialised afterwards, and its nullptr would wipe
// the stored pointer.
struct PortHolder {
    TimetablePort* port = nullptr;
    headless::Options WithPort() {
        auto p = std::make_unique<TimetablePort>();
        port = p.get();
        headless::Options o;
        o.serial = std::move(p);
        return o;
    }
};

class BusyWait : protected PortHolder, public HeadlessTest {
protected:
    BusyWait() : HeadlessTest(WithPort()) {
        port->clock = &ctx.io.clock;
        st.scanOn = -1;
    }
    // When the closing 1300 Hz tone began, or -1 when none sounded.
    double EntryToneTime() {
        const auto& tones = hl().Tones();
        return !tones.empty() && tones.back().hz == 1300 ? tones.back().time : -1;
    }
    void Script(double keyAt, bool click) {
        using K = headless::ScriptLine::Kind;
        headless::ScriptLine wait;
        wait.kind = K::Wait;
        wait.seconds = keyAt;
        headless::ScriptLine input;  // a key, or a press at x 70 of scope row 2
        input.kind = click ? K::Press : K::Key;
        input.keys = {"x"};
        input.x = 70;
        input.y = 401;
        headless::ScriptLine rest = wait;
        rest.seconds = 1000;
        hl().SetScript({wait, input, rest});
    }
};

// On a line that stays busy, a pause P gives the whole part of 13 * P, plus 1, readings after the
// first: 2 gives 26 + 1, 0.5 gives 6 + 1, and 0 still gives one. A pause of -1 gives none, yet
// sounds the closing tone, which 0 leaves out.
TEST_F(BusyWait, DwellCountsReadings) {
    port->busy = {{0, 1e9}};
    const struct {
        float pauseBusy;
        int readings;  // the first reading, then the dwell
        bool entryTone;
    } cases[] = {{0, 1 + 1, false}, {2, 1 + 27, true}, {0.5f, 1 + 7, true}, {-1, 1, true}};
    for (const auto& c : cases) {
        st.pauseBusy = c.pauseBusy;
        port->statusReads = 0;
        hl().ClearTones();
        receiver::BusyWait(ctx);
        EXPECT_EQ(port->statusReads, c.readings) << c.pauseBusy;
        EXPECT_EQ(hl().Tones().front().hz, 1000);  // the falling scale first
        EXPECT_EQ(EntryToneTime() >= 0, c.entryTone) << c.pauseBusy;
        EXPECT_EQ(st.scanOn, -1);
    }
}

TEST_F(BusyWait, DwellReadingIsAThirteenthOfASecond) {
    port->busy = {{0, 1e9}};
    st.pauseBusy = 2;
    receiver::BusyWait(ctx);
    // The dwell is timed from the end of the scale's eighth tone, which lasts 0.3 / 18.2 s; 27
    // readings then take about 2.08 s.
    const double scaleEnd = hl().Tones()[7].time + 0.3 / 18.2;
    EXPECT_NEAR(EntryToneTime() - scaleEnd, 27.0 / 13.0, 0.01);
}

// A pause of 1 holds while the signal lasts instead of counting a fixed dwell. The drop at 5.5 s
// puts the closing tone between 7.5 and 8.6 s.
TEST_F(BusyWait, HoldMovesOnTwoToThreeSecondsAfterTheDrop) {
    st.pauseBusy = 1;
    port->busy = {{0, 5.5}};
    receiver::BusyWait(ctx);
    EXPECT_GE(EntryToneTime() - 5.5, 2.0);
    EXPECT_LE(EntryToneTime() - 5.5, 3.1);
    EXPECT_EQ(st.scanOn, -1);
}

// The gap from 5.5 to 6.5 s is too short to end the hold, so the tone is due 2 to 3.1 s after the
// second drop, between 14 and 15.1 s.
TEST_F(BusyWait, SignalBackWithinTwoSecondsKeepsTheHold) {
    st.pauseBusy = 1;
    port->busy = {{0, 5.5}, {6.5, 12}};
    receiver::BusyWait(ctx);
    EXPECT_GE(EntryToneTime() - 12, 2.0);
    EXPECT_LE(EntryToneTime() - 12, 3.1);
    EXPECT_EQ(st.scanOn, -1);
}

// The line never drops, so the key at 3 s has to end the hold; the empty Poll shows it cannot act
// again as a command.
TEST_F(BusyWait, KeyDuringTheHoldStopsTheScanAndIsUsedUp) {
    st.pauseBusy = 1;
    port->busy = {{0, 1e9}};  // a station that never drops
    Script(3, false);
    receiver::BusyWait(ctx);
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_LT(hl().Now(), 5);
    EXPECT_GE(EntryToneTime(), 3);
    EXPECT_EQ(ctx.io.keyboard.Poll(), "");
}

TEST_F(BusyWait, LeftClickOnTheScopeDuringTheHoldTunesAndStops) {
    st.pauseBusy = 1;
    port->busy = {{0, 1e9}};
    Script(3, true);
    receiver::BusyWait(ctx);
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_EQ(st.frequency, 1445000);  // x 70 of scope row 2
    EXPECT_LT(hl().Now(), 5);
}

TEST_F(BusyWait, SilentWithoutSound) {
    st.soundSwitch = "soundoff";
    st.pauseBusy = 2;
    port->busy = {{0, 1e9}};
    receiver::BusyWait(ctx);
    EXPECT_TRUE(hl().Tones().empty());
}

}  // namespace
