// The hooks in a headless run: SHELL closes the open hit; a failed write is
// told once, leaving the caller's colour and message as they were.
#include <gtest/gtest.h>

#include "core/Dispatch.h"
#include "log/HitRecorder.h"
#include "support_fixture/Fixture.h"

namespace {

class HitRecorderTest : public testing_support::HeadlessTest {
protected:
    HitRecorderTest() {
        st.lastSentFrequency = 1455000;
        st.lastSentMode = "FM-N";
        st.shownName = " CALL               ";
        st.shownGroup = "2M                  ";
        ctx.hitLog = &recorder;
    }
    hitlog::Recorder recorder{"hits.csv", "sim"};
};

TEST_F(HitRecorderTest, ShellClosesTheOpenHit) {
    hitlog::NoteBusyLine(ctx, true);
    ctx.io.clock.Sleep(2.5);
    hitlog::NoteBusyLine(ctx, true);
    EXPECT_FALSE(dir.Exists("hits.csv"));
    core::Shell(ctx);
    EXPECT_EQ(dir.Read("hits.csv"), std::string(hitlog::kHeader) +
                                        "1994-12-21T10:06:00+00:00,1994-12-21T10:06:02+00:00,2.5,145500000,"
                                        "145.500000,FM-N,CALL,2M,,monitor,sim,\n");
}

// A log begun before the audio column goes on with its eleven fields.
TEST_F(HitRecorderTest, ALogOfElevenColumnsKeepsThem) {
    const std::string earlier = std::string(hitlog::kElevenHeader) +
                                "1994-12-21T10:05:00+00:00,1994-12-21T10:05:01+00:00,1.0,145500000,"
                                "145.500000,FM-N,,,,monitor,sim\n";
    dir.Write("hits.csv", earlier);
    hitlog::NoteBusyLine(ctx, true);
    ctx.io.clock.Sleep(1);
    hitlog::NoteBusyLine(ctx, false);
    EXPECT_EQ(dir.Read("hits.csv"), earlier +
                                        "1994-12-21T10:06:00+00:00,1994-12-21T10:06:01+00:00,1.0,145500000,"
                                        "145.500000,FM-N,CALL,2M,,monitor,sim\n");
    EXPECT_EQ(recorder.LastError(), "");
}

TEST_F(HitRecorderTest, AFailedWriteIsToldOnce) {
    dir.Write("hits.csv", "not,ours\n");
    screen().SetColour(4);
    screen().Locate(9, 9);
    for (int i = 0; i < 3; ++i) {
        hitlog::NoteBusyLine(ctx, true);
        const double before = hl().Now();
        hitlog::NoteBusyLine(ctx, false);
        EXPECT_NEAR(hl().Now() - before, i == 0 ? 1.0 : 0.0, 0.2) << i;  // the message's second, once
    }
    // Told beside the pass's drawing: its colour and cursor stay.
    EXPECT_EQ(LastMessage(), "HIT LOG NOT WRITTEN");
    EXPECT_EQ(screen().Colour(), 4);
    EXPECT_EQ(screen().CursorRow(), 9);
    EXPECT_EQ(screen().CursorCol(), 9);
    EXPECT_EQ(dir.Read("hits.csv"), "not,ours\n");
    EXPECT_EQ(recorder.LastError(), "its first line is not the header");
}

}  // namespace

namespace {

// Keeps what it was told, and names a recording as a recorder would.
struct Listener : hitlog::HitListener {
    std::vector<std::string> told;
    void OnHit(hitlog::HitEvent& event) override {
        told.push_back(std::string(event.phase == hitlog::HitPhase::Open ? "open " : "close ") +
                       std::to_string(static_cast<long>(event.hit.tuning.frequency)) + " " +
                       std::to_string(event.hit.end.monotonic - event.hit.start.monotonic).substr(0, 3) +
                       " " + event.receiver);
        if (event.phase == hitlog::HitPhase::Close) event.hit.audio = "rec.flac";
    }
};

// Each hit opens once and closes once, a retune to another channel closing
// it.
TEST_F(HitRecorderTest, ListenersHearEachOpeningAndClosingOnce) {
    Listener listener;
    recorder.Listen(listener);
    hitlog::NoteBusyLine(ctx, true);
    ctx.io.clock.Sleep(1.5);
    hitlog::NoteBusyLine(ctx, true);  // the same hit goes on
    EXPECT_EQ(listener.told, (std::vector<std::string>{"open 1455000 0.0 sim"}));
    st.frequency = 1456000;
    hitlog::NoteRetune(ctx);
    st.lastSentFrequency = 1456000;
    hitlog::NoteBusyLine(ctx, true);
    hitlog::NoteBusyLine(ctx, false);
    EXPECT_EQ(listener.told, (std::vector<std::string>{"open 1455000 0.0 sim", "close 1455000 1.5 sim",
                                                       "open 1456000 0.0 sim", "close 1456000 0.0 sim"}));
    EXPECT_TRUE(dir.Exists("hits.csv"));
}

// Without a log file the listeners are still told.
TEST(HitRecorderWithoutFile, TellsListenersAndWritesNothing) {
    hitlog::Recorder recorder{"", "sim"};
    Listener listener;
    recorder.Listen(listener);
    hitlog::Hit hit;
    hit.tuning = {1455000, "FM-N"};
    EXPECT_TRUE(recorder.Opened(hit));
    EXPECT_TRUE(recorder.Closed(hit));
    EXPECT_EQ(listener.told.size(), 2u);
    EXPECT_TRUE(recorder.LastError().empty());
}

}  // namespace
