#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/StatusDisplay.h"
#include "platform/KeyCodes.h"
#include "receiver/SerialLink.h"
#include "receiver/SignalSensing.h"
#include "scan/Pacing.h"
#include "scan/ScanEngine.h"
#include "scan/Sensing.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

// --- one reading, on the simulated receiver ---

class SenseSignal : public HeadlessTest {
protected:
    sim::SimReceiver& rx() { return *hl().Receiver(); }
};

TEST_F(SenseSignal, BusyBitOfTheModemStatus) {
    const struct {
        std::uint8_t status;
        bool busyNow;
        float level;
    } cases[] = {{0x40, true, 20}, {0xF0, true, 20}, {0xB0, false, -1}, {0x00, false, -1}};
    for (const auto& c : cases) {
        st.busySeen = 0;
        rx().ForceModemStatus(c.status);
        scan::SenseSignal(ctx);
        EXPECT_EQ(st.busyNow, c.busyNow) << int(c.status);
        EXPECT_EQ(st.busySeen, c.busyNow ? 1 : 0) << int(c.status);
        EXPECT_EQ(st.signalLevel, c.level) << int(c.status);  // no level source: 20 or -1
        EXPECT_EQ(screen().Pixel(596, 106), c.busyNow ? 10 : 8);
    }
}

TEST_F(SenseSignal, MinixByteLosesBitSix) {
    st.signalInput = "minix";
    for (const auto& [byte, reading] : {std::pair{0x45, 5.0f}, std::pair{0xC5, 133.0f}}) {
        rx().ForceLevelByte(static_cast<std::uint8_t>(byte));
        scan::SenseSignal(ctx);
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
    scan::SenseSignal(ctx);
    EXPECT_EQ(st.signalReading, 50);
    EXPECT_EQ(st.signalLevel, 7);
    EXPECT_EQ(st.signalHigh, 60);
    EXPECT_EQ(st.signalLow, 10);
    EXPECT_LT(hl().Now() - start, receiver::kMinixTimeoutSeconds + 0.05);  // the wait is bounded
    EXPECT_TRUE(ctx.io.serial.IsOpen());

    // A first reading that never came does not enter the range either.
    st.signalLow = 9000;
    st.signalHigh = 0;
    scan::SenseSignal(ctx);
    EXPECT_EQ(st.signalLow, 9000);
    EXPECT_EQ(st.signalHigh, 0);
}

TEST_F(SenseSignal, JoystickAutoRanging) {
    st.signalInput = "joy";
    rx().ForceJoystick(10);
    scan::SenseSignal(ctx);
    EXPECT_EQ(st.signalHigh, 10);
    EXPECT_EQ(st.signalLow, 10);
    EXPECT_EQ(st.signalLevel, 0);  // one value seen: no unit yet
    rx().ForceJoystick(40);
    scan::SenseSignal(ctx);
    EXPECT_EQ(st.signalLevel, 15);
    EXPECT_EQ(screen().Pixel(620, 98), 12);  // the whole meter lights
    rx().ForceJoystick(25);
    scan::SenseSignal(ctx);
    EXPECT_EQ(st.signalLevel, 7.5f);
}

// --- the busy wait, on a port whose busy line follows a timetable ---

class TimetablePort : public platform::SerialPort {
public:
    platform::Clock* clock = nullptr;
    std::vector<std::pair<double, double>> busy;  // [from, to) in virtual seconds
    int statusReads = 0;
    int opens = 0, closes = 0, discards = 0;
    std::function<void()> onStatusRead;

    bool Open(bool) override {
        ++opens;
        return open_ = true;
    }
    void Close() override {
        ++closes;
        open_ = false;
    }
    void DiscardInput() override { ++discards; }
    bool IsOpen() const override { return open_; }
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
    std::optional<std::uint8_t> ReadByte(double) override { return std::nullopt; }
    std::uint8_t ModemStatus() override {
        ++statusReads;
        if (onStatusRead) onStatusRead();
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
        scan::BusyWait(ctx);
        EXPECT_EQ(port->statusReads, c.readings) << c.pauseBusy;
        EXPECT_EQ(hl().Tones().front().hz, 1000);  // the falling scale first
        EXPECT_EQ(EntryToneTime() >= 0, c.entryTone) << c.pauseBusy;
        EXPECT_EQ(st.scanOn, -1);
    }
}

TEST_F(BusyWait, DwellReadingIsAThirteenthOfASecond) {
    port->busy = {{0, 1e9}};
    st.pauseBusy = 2;
    scan::BusyWait(ctx);
    const double scaleEnd = hl().Tones()[7].time + 0.3 / 18.2;
    EXPECT_NEAR(EntryToneTime() - scaleEnd, 27.0 / 13.0, 0.01);
}

TEST_F(BusyWait, HoldMovesOnTwoToThreeSecondsAfterTheDrop) {
    st.pauseBusy = 1;
    port->busy = {{0, 5.5}};
    scan::BusyWait(ctx);
    EXPECT_GE(EntryToneTime() - 5.5, 2.0);
    EXPECT_LE(EntryToneTime() - 5.5, 3.1);
    EXPECT_EQ(st.scanOn, -1);
}

TEST_F(BusyWait, SignalBackWithinTwoSecondsKeepsTheHold) {
    st.pauseBusy = 1;
    port->busy = {{0, 5.5}, {6.5, 12}};
    scan::BusyWait(ctx);
    EXPECT_GE(EntryToneTime() - 12, 2.0);
    EXPECT_LE(EntryToneTime() - 12, 3.1);
    EXPECT_EQ(st.scanOn, -1);
}

TEST_F(BusyWait, KeyDuringTheHoldStopsTheScanAndIsUsedUp) {
    st.pauseBusy = 1;
    port->busy = {{0, 1e9}};  // a station that never drops
    Script(3, false);
    scan::BusyWait(ctx);
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_LT(hl().Now(), 5);
    EXPECT_GE(EntryToneTime(), 3);
    EXPECT_EQ(ctx.io.keyboard.Poll(), "");
}

TEST_F(BusyWait, LeftClickOnTheScopeDuringTheHoldTunesAndStops) {
    st.pauseBusy = 1;
    port->busy = {{0, 1e9}};
    Script(3, true);
    const float before = st.frequency;
    EXPECT_EQ(scan::BusyWait(ctx), 1445000);  // x 70 of scope row 2
    EXPECT_EQ(st.scanOn, 0);
    EXPECT_EQ(st.frequency, before);  // the pass moves there when it ends
    EXPECT_LT(hl().Now(), 5);
}

TEST_F(BusyWait, SilentWithoutSound) {
    st.soundSwitch = "soundoff";
    st.pauseBusy = 2;
    port->busy = {{0, 1e9}};
    scan::BusyWait(ctx);
    EXPECT_TRUE(hl().Tones().empty());
}

// The "minix" level byte is read on the line that is open: a fresh byte
// (what came before is dropped), and the receiver's channel is never closed.
TEST_F(BusyWait, MinixReadsOnTheOpenLine) {
    st.signalInput = "minix";
    ctx.io.serial.Open(true);
    const int opens = port->opens, closes = port->closes;
    for (int i = 0; i < 3; ++i) scan::SenseSignal(ctx);
    EXPECT_EQ(port->opens, opens);
    EXPECT_EQ(port->closes, closes);
    EXPECT_EQ(port->discards, 3);
    EXPECT_TRUE(ctx.io.serial.IsOpen());
}

// Keys due at given virtual times, then a long wait.
void KeysAt(headless::Headless& h, const std::vector<std::pair<double, std::string>>& keys) {
    using K = headless::ScriptLine::Kind;
    headless::Script script;
    double t = 0;
    for (const auto& [at, key] : keys) {
        headless::ScriptLine wait;
        wait.kind = K::Wait;
        wait.seconds = at - t;
        t = at;
        headless::ScriptLine line;
        line.kind = K::Key;
        line.keys = {key};
        script.push_back(wait);
        script.push_back(line);
    }
    headless::ScriptLine rest;
    rest.kind = K::Wait;
    rest.seconds = 1e6;
    script.push_back(rest);
    h.SetScript(script);
}

// Every wait of the panel longer than half a second quits on Esc within
// half a second, whatever PAUSE BUSY or PAUSE SCAN hold it for.
TEST_F(BusyWait, EscQuitsLongWaitsWithinHalfASecond) {
    port->busy = {{0, 1e9}};
    const struct {
        const char* name;
        float pauseBusy;
        float pauseScan;
        bool pacing;
    } cases[] = {
        {"hold", 1, 0, false},              // hours on a station that never drops
        {"dwell", 100000, 0, false},        // 28 hours of readings
        {"pacing delay", 0, 100000, true},  // 1000 s
    };
    for (const auto& c : cases) {
        st.pauseBusy = c.pauseBusy;
        st.pauseScan = c.pauseScan;
        const double start = hl().Now();
        KeysAt(hl(), {{7.3, keys::kEsc}});
        EXPECT_THROW(c.pacing ? scan::PacingDelay(ctx) : (void)scan::BusyWait(ctx), platform::QuitRequest)
            << c.name;
        EXPECT_GE(hl().Now() - start, 7.3) << c.name;
        EXPECT_LE(hl().Now() - start, 7.8) << c.name;
        ctx.io.keyboard.Poll();  // the Esc the quit left behind
    }
}

// During a dwell or the pacing delay keys wait in the buffer for the main
// loop, in their order; an Esc behind another key waits its turn with it.
TEST_F(BusyWait, OtherKeysWaitForTheMainLoop) {
    port->busy = {{0, 1e9}};
    st.pauseBusy = 3;
    KeysAt(hl(), {{1, "a"}, {1.5, keys::kEsc}});
    scan::BusyWait(ctx);
    EXPECT_GT(hl().Now(), 3);
    EXPECT_EQ(st.scanOn, -1);
    EXPECT_EQ(ctx.io.keyboard.Poll(), "a");
    EXPECT_EQ(ctx.io.keyboard.Poll(), keys::kEsc);

    st.pauseScan = 100;  // about a second
    KeysAt(hl(), {{0.2, "b"}});
    const double start = hl().Now();
    scan::PacingDelay(ctx);
    EXPECT_NEAR(hl().Now() - start, 8001 * 125e-6, 1e-6);
    EXPECT_EQ(ctx.io.keyboard.Poll(), "b");
}

// Short waits are left as they were: an Esc waits for the main loop.
TEST_F(BusyWait, ShortWaitsDoNotLookAtTheKeyboard) {
    port->busy = {{0, 1e9}};
    st.pauseScan = 1;
    hl().PushKey(keys::kEsc);
    EXPECT_NO_THROW(scan::PacingDelay(ctx));
    st.pauseBusy = 0;
    EXPECT_NO_THROW(scan::BusyWait(ctx));
    EXPECT_EQ(ctx.io.keyboard.Poll(), keys::kEsc);
}

class PanelClock : protected PortHolder, public HeadlessTest {
protected:
    static headless::Options At(platform::DateTime start, PortHolder& holder) {
        headless::Options o = holder.WithPort();
        o.clockStart = start;
        return o;
    }
    PanelClock() : HeadlessTest(At({1994, 12, 31, 23, 58, 30}, *this)) {
        port->clock = &ctx.io.clock;
        st.scanOn = -1;
    }
    std::string Shown() { return CellText(21, 67, 5) + " " + CellText(22, 67, 10); }
    void ShowStatus() {
        scan::TakeStatus(ctx);
        core::ShowPanel(ctx);
    }
    std::string Expected(const platform::DateTime& d) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d %02d-%02d-%04d", d.hour, d.minute, d.day, d.month,
                      d.year);
        return text;
    }
};

// While the scan holds on a busy channel the TIME and DATE fields follow the
// clock, over a minute and a day, in ShowStatus's colour; the rest of the
// panel and the text cursor and colour are left alone.
TEST_F(PanelClock, FollowsTheClockDuringAHold) {
    ShowStatus();
    EXPECT_EQ(Shown(), "23:58 31-12-1994");
    std::vector<std::string> seen;
    port->onStatusRead = [&] {
        seen.push_back(Shown());
        // Read right after a look: it shows the clock's minute and day.
        EXPECT_EQ(Shown(), Expected(ctx.io.clock.Now())) << hl().Now();
    };
    port->busy = {{0, 150}};
    st.pauseBusy = 1;
    const std::string frequencyField = CellText(2, 14, 15);
    scan::BusyWait(ctx);
    EXPECT_EQ(Shown(), Expected(ctx.io.clock.Now()));
    EXPECT_EQ(CellColour(21, 67), 10);
    EXPECT_EQ(CellColour(22, 76), 10);
    EXPECT_EQ(CellText(2, 14, 15), frequencyField);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "23:59 31-12-1994"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "00:00 01-01-1995"), seen.end());
    EXPECT_EQ(Shown(), "00:01 01-01-1995");
}

TEST_F(PanelClock, RedrawLeavesTheTextCursorAndColour) {
    ShowStatus();
    hl().Io().clock.Sleep(40);
    screen().SetColour(4);
    screen().Locate(9, 9);
    display::RefreshPanelClock(ctx);
    EXPECT_EQ(Shown(), "23:59 31-12-1994");
    EXPECT_EQ(screen().Colour(), 4);
    EXPECT_EQ(screen().CursorRow(), 9);
    EXPECT_EQ(screen().CursorCol(), 9);
}

TEST_F(PanelClock, FollowsTheClockDuringALongPacingDelay) {
    ShowStatus();
    st.pauseScan = 1500;  // 15 s
    scan::PacingDelay(ctx);
    EXPECT_EQ(Shown(), Expected(ctx.io.clock.Now()));
    EXPECT_EQ(Shown(), "23:58 31-12-1994");
    st.pauseScan = 100000;  // 1000 s
    scan::PacingDelay(ctx);
    EXPECT_EQ(Shown(), "00:15 01-01-1995");
}

}  // namespace
