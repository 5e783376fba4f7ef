#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/net/NetLink.h"
#include "receiver/CommandBlocks.h"
#include "receiver/SignalSensing.h"
#include "support/Input.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Rigctld.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SendFrequencyAndModeTest : public testing_support::HeadlessTest {
protected:
    // The bytes of every write since the last call, and their times.
    std::vector<headless::SerialWrite> Sent() {
        auto writes = hl().Writes();
        hl().ClearWrites();
        return writes;
    }
};

TEST_F(SendFrequencyAndModeTest, SendsFourBlocksWithTheirPauses) {
    struct Case {
        float frequency;
        const char* text;
        const char* mode;
        Bytes frequencyBlock;
        Bytes modeBlock;
        const char* textAfter;
    } cases[] = {
        {1450125,
         "1450125",
         "FM-N",
         {0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D},
         {0x16, 0x14, 0x50, 0x12, 0x50, 0x0D},
         "1450125"},
        {600000,
         "600000",
         "LSB",
         {0x0A, 0x06, 0x00, 0x00, 0x00, 0x0D},
         {0x10, 0x06, 0x00, 0x00, 0x00, 0x0D},
         "0600000"},
    };
    for (const auto& c : cases) {
        st.frequency = c.frequency;
        st.frequencyText = c.text;
        st.mode = c.mode;
        hl().ClearWrites();
        const double start = hl().Now();
        receiver::SendFrequencyAndMode(ctx);
        auto writes = Sent();
        ASSERT_EQ(writes.size(), 4u);
        EXPECT_EQ(writes[0].bytes, c.frequencyBlock);
        EXPECT_EQ(writes[1].bytes, c.modeBlock);
        EXPECT_EQ(writes[2].bytes, c.frequencyBlock);
        EXPECT_EQ(writes[3].bytes, c.modeBlock);
        EXPECT_NEAR(writes[1].time - writes[0].time, 0.05, 1e-6);
        EXPECT_NEAR(writes[2].time - writes[1].time, 0.05, 1e-6);
        EXPECT_NEAR(writes[3].time - writes[2].time, 0.05, 1e-6);
        EXPECT_NEAR(hl().Now() - writes[3].time, 0.1, 1e-6);
        EXPECT_NEAR(writes[0].time, start, 1e-6);
        EXPECT_EQ(st.frequencyText, c.textAfter);
        EXPECT_EQ(st.lastSentFrequency, c.frequency);
        EXPECT_EQ(st.lastSentMode, c.mode);
    }
}

TEST_F(SendFrequencyAndModeTest, UnknownModeKeepsThePreviousCode) {
    st.frequency = 1450125;
    st.frequencyText = "1450125";
    st.mode = "CW";  // from a hand-edited memory file
    receiver::SendFrequencyAndMode(ctx);
    auto writes = Sent();
    ASSERT_EQ(writes.size(), 4u);
    // Nothing recognised since start-up: the mode block looks like a frequency block.
    EXPECT_EQ(writes[1].bytes, (Bytes{0x0A, 0x14, 0x50, 0x12, 0x50, 0x0D}));
    EXPECT_EQ(st.lastSentMode, "CW");

    st.mode = "AM-W";
    receiver::SendFrequencyAndMode(ctx);
    st.mode = "CW";
    receiver::SendFrequencyAndMode(ctx);
    writes = Sent();
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[5].bytes[0], 0x15);
    EXPECT_EQ(st.modeCode, 0x15);
}

TEST_F(SendFrequencyAndModeTest, FmWideRewindsTheModeCycle) {
    st.modeCursor = 4;
    st.mode = "USB";
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(st.modeCursor, 4);
    st.mode = "FM-W";
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(st.modeCursor, 0);
    EXPECT_EQ(Sent().back().bytes[0], 0x17);
}

// Values whose text does not fit seven digits never put a non-decimal
// nibble on the line: they go out as the nearest whole 100 Hz value the
// layout can carry.
TEST_F(SendFrequencyAndModeTest, OddFrequenciesStayDecimal) {
    struct Case {
        float frequency;
        const char* text;
        Bytes bytes;
    } cases[] = {
        {1450125.5f, "1450125.5", {0x14, 0x50, 0x12, 0x60}},  // fraction: rounded
        {99999, "99999", {0x00, 0x99, 0x99, 0x90}},           // below 10 MHz
        {12345678, "12345678", {0x99, 0x99, 0x99, 0x90}},     // 8 digits: the top of the layout
        {-5, "-5", {0x00, 0x00, 0x00, 0x00}},
        {1455000, "14x5000", {0x14, 0x55, 0x00, 0x00}},  // text not digits: from the value
    };
    for (const auto& c : cases) {
        st.frequency = c.frequency;
        st.frequencyText = c.text;
        st.mode = "FM-N";
        receiver::SendFrequencyAndMode(ctx);
        auto writes = Sent();
        ASSERT_EQ(writes.size(), 4u);
        for (const auto& w : writes) {
            EXPECT_EQ(Bytes(w.bytes.begin() + 1, w.bytes.begin() + 5), c.bytes) << c.text;
            for (int i = 1; i <= 4; ++i) {
                EXPECT_LE(w.bytes[i] >> 4, 9) << c.text;
                EXPECT_LE(w.bytes[i] & 15, 9) << c.text;
            }
        }
    }
}

TEST_F(SendFrequencyAndModeTest, UnchangedValuesStillSendAllFourBlocks) {
    receiver::SendFrequencyAndMode(ctx);
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(Sent().size(), 8u);
}

}  // namespace

namespace {

int MessageBeeps(headless::Headless& machine) {
    int n = 0;
    for (const auto& t : machine.Tones()) n += t.hz == 2300;
    return n;
}

// An unplugged receiver: the operator is told at once and again every
// 10 s while it stays away; every command tries again, and the first one
// that gets through ends it.
TEST_F(SendFrequencyAndModeTest, LostReceiverIsToldAtOnceAndAgainWhileItLasts) {
    ctx.io.serial.Close();
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_TRUE(ctx.receiverLost);
    EXPECT_EQ(MessageBeeps(hl()), 1);
    EXPECT_EQ(CellText(7, 36, 25), std::string(25, ' '));  // shown, then wiped
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(MessageBeeps(hl()), 1);
    EXPECT_EQ(Sent().size(), 2u);  // each tuning tried its first block, and gave up the rest
    ctx.io.clock.Sleep(receiver::kLostReminderSeconds);
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(MessageBeeps(hl()), 2);
    // Monitoring, nothing tuned: the readings remind as the tunings do.
    ctx.io.clock.Sleep(receiver::kLostReminderSeconds);
    receiver::ReadSignal(ctx);
    EXPECT_EQ(MessageBeeps(hl()), 3);

    ctx.io.serial.Open(true);
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_FALSE(ctx.receiverLost);
    ctx.io.clock.Sleep(receiver::kLostReminderSeconds);
    receiver::ReadSignal(ctx);
    EXPECT_EQ(MessageBeeps(hl()), 3);
    ctx.io.serial.Close();
    receiver::SendFrequencyAndMode(ctx);
    EXPECT_EQ(MessageBeeps(hl()), 4);  // lost again: told at once
}

// A rigctl server that stops answering while the panel only monitors: the
// readings find it lost, remind while it lasts, and the first reading that
// gets through ends it.
TEST_F(SendFrequencyAndModeTest, ALinkLostBetweenTuningsIsToldByTheReadings) {
    std::atomic<bool> silent{false};
    testing_support::FakeRigctlServer server([&](const std::string& l) {
        return silent ? std::string() : testing_support::RigctldAnswer(l, 0, -40);
    });
    platform::RigOptions o;
    o.rigFile = server.Address();
    o.timeLimit = 0.05;
    net::NetLink link(o, {});
    ASSERT_EQ(link.Open(), std::nullopt);
    ctx.link = &link;
    receiver::SendFrequencyAndMode(ctx);
    silent = true;
    const double start = ctx.io.clock.Monotonic();
    while (ctx.io.clock.Monotonic() < start + 2.5 * receiver::kLostReminderSeconds) {
        receiver::ReadSignal(ctx);  // a reading every 2 s
        ctx.io.clock.Sleep(2);
    }
    EXPECT_TRUE(ctx.receiverLost);
    EXPECT_EQ(MessageBeeps(hl()), 3);  // at once, and twice more 10 s apart
    silent = false;
    receiver::ReadSignal(ctx);
    EXPECT_FALSE(ctx.receiverLost);
    ctx.link = nullptr;
}

}  // namespace

namespace {

// A receiver that stops taking data for a while (a hung adapter, a full
// output buffer): the port is not writable before `takesDataFrom`.
class StallingPort : public platform::SerialPort {
public:
    platform::Clock* clock = nullptr;
    double takesDataFrom = 1e9;
    int writeChecks = 0;

    bool Open(bool) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool Writable() override {
        ++writeChecks;
        return clock->Monotonic() >= takesDataFrom;
    }
    bool Write(const std::uint8_t*, std::size_t) override { return Writable(); }
    std::optional<std::uint8_t> ReadByte(double) override { return std::nullopt; }
    std::uint8_t ModemStatus() override { return 0; }
    std::string Name() const override { return "stalling"; }
};

struct StallHolder {
    StallingPort* port = nullptr;
    headless::Options WithPort() {
        auto p = std::make_unique<StallingPort>();
        port = p.get();
        headless::Options o;
        o.serial = std::move(p);
        return o;
    }
};

class StalledReceiver : protected StallHolder, public testing_support::HeadlessTest {
protected:
    StalledReceiver() : HeadlessTest(WithPort()) { port->clock = &ctx.io.clock; }
    // One tuning: how long it held the program, and the blocks it tried.
    std::pair<double, std::size_t> Tune() {
        hl().ClearWrites();
        const double start = hl().Now();
        receiver::SendFrequencyAndMode(ctx);
        return {hl().Now() - start, hl().Writes().size()};
    }
};

// One wait per tuning, never one per block: after the first block timed
// out, the rest of the tuning sends nothing; the operator is told once and
// later tunings try again.
TEST_F(StalledReceiver, OneWaitPerTuningAndLaterTuningsTryAgain) {
    port->takesDataFrom = 6;
    auto [held, tried] = Tune();
    EXPECT_NEAR(held, receiver::kWriteLimitSeconds + 0.25 + 2 / 18.2 + 1, 0.02);  // + the message
    EXPECT_EQ(tried, 1u);
    EXPECT_TRUE(ctx.receiverLost);
    std::tie(held, tried) = Tune();
    EXPECT_NEAR(held, receiver::kWriteLimitSeconds + 0.25, 0.02);  // told once only
    EXPECT_EQ(tried, 1u);
    // It takes data again at 6 s, while the next tuning waits: all four go.
    std::tie(held, tried) = Tune();
    EXPECT_EQ(tried, 4u);
    EXPECT_FALSE(ctx.receiverLost);
    std::tie(held, tried) = Tune();
    EXPECT_NEAR(held, 0.25, 1e-6);
    EXPECT_EQ(tried, 4u);
}

// The link leaves the panel alone while it waits: the minute that turns
// meanwhile shows at the next look at the operator, not from the link.
TEST_F(StalledReceiver, TheWaitLeavesThePanel) {
    ctx.io.clock.Sleep(59.5);
    support::LookAtOperator(ctx);
    EXPECT_EQ(CellText(21, 67, 5), "10:06");
    Tune();
    EXPECT_EQ(ctx.io.clock.Now().minute, 7);
    EXPECT_EQ(CellText(21, 67, 5), "10:06");
    support::LookAtOperator(ctx);
    EXPECT_EQ(CellText(21, 67, 5), "10:07");
}

// The wait for the receiver still sees the operator: Esc quits within half a second.
TEST_F(StalledReceiver, EscDuringTheWaitQuits) {
    hl().PushKey(keys::kEsc);
    const double start = hl().Now();
    EXPECT_THROW(receiver::SendFrequencyAndMode(ctx), platform::QuitRequest);
    EXPECT_LT(hl().Now() - start, 0.5);
}

}  // namespace
