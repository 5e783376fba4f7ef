// Frequencies of a run of steps: start + n x step, never the last rounded
// frequency plus a step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/StatusDisplay.h"
#include "platform/CommandBlock.h"
#include "scan/ScanEngine.h"
#include "scan/StepRun.h"
#include "support_fixture/Fixture.h"

namespace {

headless::Options Quiet() {
    headless::Options options;
    options.stations = {};
    return options;
}

TEST(StepRun, StaysOnItsRunUntilTheFrequencyOrTheStepIsAnotherOne) {
    core::StepRun run;
    float f = 1180000;
    for (int i = 0; i < 3; ++i) f = scan::StepOn(run, f, 83.33f, 1);
    EXPECT_EQ(run.start, 1180000);
    EXPECT_EQ(run.steps, 3);
    f = scan::StepOn(run, f, 83.33f, -1);
    f = scan::StepOn(run, f, 83.33f, -1);
    f = scan::StepOn(run, f, 83.33f, -1);
    EXPECT_EQ(f, 1180000);  // back exactly where the run began

    // A frequency set otherwise (typed, clicked, folded) starts a new run.
    f = scan::StepOn(run, 1450000, 83.33f, 1);
    EXPECT_EQ(run.start, 1450000);
    EXPECT_EQ(run.steps, 1);
    // So does another step.
    f = scan::StepOn(run, f, 125, 1);
    EXPECT_EQ(run.start, static_cast<float>(1450000 + 83.33f));
    EXPECT_EQ(run.steps, 1);
}

// 2,280 steps of 8.33 kHz across the airband land on the channel the steps
// name, to the unit; adding each step to the rounded last one drifted by
// more than a channel.
TEST(StepRun, ALongRunDoesNotDrift) {
    core::StepRun run;
    float f = 1180000;
    for (int i = 0; i < 2280; ++i) f = scan::StepOn(run, f, 83.33f, 1);
    EXPECT_EQ(platform::blocks::SevenDigits(f), "1369992");  // 1180000 + 2280 x 83.33 = 1369992.4
    EXPECT_NEAR(f, 1180000.0 + 2280 * 83.33, 0.125);

    float added = 1180000;
    for (int i = 0; i < 2280; ++i) added += 83.33f;
    EXPECT_GT(std::abs(added - f), 83.33f) << "the old way no longer drifts: the fixture shows nothing";
}

// What the old rule (add the step to the frequency, fold into the limits)
// sent and showed for the usual channel steps, the new rule sends and shows
// too: every frequency of two whole sweeps of the band.
TEST(StepRun, UsualStepsSendAndShowWhatTheyAlwaysDid) {
    struct Case {
        float step, low, high;
    } cases[] = {
        {125, 200000, 9500000},  // 12.5 kHz
        {250, 200000, 9500000},  // 25 kHz
        {50, 200000, 9500000},   // 5 kHz
        // 6.25 kHz: the old sums were exact below 2^23 units (838.8608 MHz),
        // where a float still holds halves; above it they drifted.
        {62.5f, 200000, 8388600},
        {1000, 200000, 9500000},  // 100 kHz
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        core::StepRun run;
        float now = c.low, old = c.low;
        const auto sweep = static_cast<long>((c.high - c.low) / c.step) + 1;
        for (long i = 0; i < 2 * sweep + 3; ++i) {
            old = scan::FoldIntoLimits(old + c.step, c.low, c.high);
            now = scan::FoldIntoLimits(scan::StepOn(run, now, c.step, 1), c.low, c.high);
            if (platform::blocks::SevenDigits(now) != platform::blocks::SevenDigits(old) ||
                display::FormatHz(now) != display::FormatHz(old)) {
                ADD_FAILURE() << "step " << i << ": " << now << " where the old rule gave " << old;
                break;
            }
        }
    }
}

// Above 2^23 units a float holds whole units only: the old rule lost half a
// unit at every 6.25 kHz step there, the run keeps to the channels.
TEST(StepRun, SixPointTwoFiveKilohertzAbove838MegahertzKeepsToTheChannels) {
    core::StepRun run;
    float f = 8400000;
    std::vector<std::string> sent;
    for (int i = 0; i < 4; ++i) {
        f = scan::StepOn(run, f, 62.5f, 1);
        sent.push_back(platform::blocks::SevenDigits(f));
    }
    // 8400062.5, 8400125, 8400187.5, 8400250: halves go to the even unit.
    EXPECT_EQ(sent, (std::vector<std::string>{"8400062", "8400125", "8400188", "8400250"}));
}

class StepRunScan : public testing_support::HeadlessTest {
protected:
    StepRunScan() : HeadlessTest(Quiet()) {
        ctx.io.serial.Open(true);
        st.scanOn = core::kOn;
        st.mode = "AM-N";
    }

    void Pass() {
        st.retunePending = 0;
        scan::ScanStep(ctx);
    }

    // The digits of the last tuning's frequency block.
    std::string LastSent() {
        const auto& writes = hl().Writes();
        if (writes.empty()) return {};
        std::string digits;
        const auto& bytes = writes[writes.size() - 2].bytes;  // the second frequency block
        for (int i = 1; i <= 4; ++i) {
            digits += static_cast<char>('0' + (bytes[i] >> 4));
            if (i < 4) digits += static_cast<char>('0' + (bytes[i] & 15));
        }
        return digits;
    }
};

// The scan lands on the channel the steps name, and there finds the memory
// written at that frequency's decimal.
TEST_F(StepRunScan, AirbandScanLandsOnItsChannelAndFindsItsMemory) {
    dir.Write("mok.mem", "1369992.4,\"AIR\",\"AM-N\",\" APPROACH\"\r\n9500000,\"END\",\"AM-N\",\"\"\r\n");
    st.lowLimit = 1180000;
    st.highLimit = 1370000;
    st.step = 83.33f;
    st.frequency = 1180000;
    for (int i = 0; i < 2280; ++i) Pass();
    EXPECT_EQ(LastSent(), "1369992");
    EXPECT_EQ(CellText(2, 14, 15), " 136.999.238 Hz");  // the float's nearest hertz
    EXPECT_EQ(st.shownName, " APPROACH");
    EXPECT_EQ(st.shownGroup, "AIR");
}

// Through the engine: a long scan with a wrap, pass by pass the same blocks
// and the same frequency field as the old rule gives.
TEST_F(StepRunScan, UsualStepsOnTheWireAndOnThePanelAsBefore) {
    for (float step : {125.0f, 250.0f, 50.0f, 62.5f, 1000.0f}) {
        SCOPED_TRACE(step);
        st.lowLimit = 1180000;
        st.highLimit = 1180000 + 1000 * step;
        st.step = step;
        st.frequency = 1180000;
        st.stepRun = {};
        Pass();
        float old = st.frequency;
        for (int i = 0; i < 1500; ++i) {
            hl().ClearWrites();
            Pass();
            old = scan::FoldIntoLimits(old + step, st.lowLimit, st.highLimit);
            ASSERT_EQ(LastSent(), platform::blocks::SevenDigits(old)) << "pass " << i;
            ASSERT_EQ(CellText(2, 14, 15), display::FormatHz(old)) << "pass " << i;
        }
    }
}

}  // namespace
