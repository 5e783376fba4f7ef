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
                                        "145.500000,FM-N,CALL,2M,,monitor,sim\n");
}

TEST_F(HitRecorderTest, AFailedWriteIsToldOnce) {
    dir.Write("hits.csv", "not,ours\n");
    screen().SetColour(4);
    st.message = "CALLER";
    for (int i = 0; i < 3; ++i) {
        hitlog::NoteBusyLine(ctx, true);
        const double before = hl().Now();
        hitlog::NoteBusyLine(ctx, false);
        EXPECT_NEAR(hl().Now() - before, i == 0 ? 1.0 : 0.0, 0.2) << i;  // the message's second, once
    }
    EXPECT_EQ(screen().Colour(), 4);
    EXPECT_EQ(st.message, "CALLER");
    EXPECT_EQ(dir.Read("hits.csv"), "not,ours\n");
    EXPECT_EQ(recorder.LastError(), "its first line is not the header");
}

}  // namespace
