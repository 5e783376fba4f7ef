// The one render: each due part drawn once from the state, and every wait
// showing the panel before its time passes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "display/Render.h"
#include "display/SignalDisplay.h"
#include "platform/Framebuffer.h"
#include "receiver/CommandBlocks.h"
#include "receiver/SignalSensing.h"
#include "scan/Sensing.h"
#include "support/Input.h"
#include "support/Mouse.h"
#include "support/Pause.h"
#include "support/Sounds.h"
#include "support_fixture/Fixture.h"

namespace {

using testing_support::HeadlessTest;

bool SameScreen(const platform::Framebuffer& a, const platform::Framebuffer& b) {
    constexpr std::size_t kBytes = platform::Framebuffer::kWidth * platform::Framebuffer::kHeight;
    if (std::memcmp(a.Pixels(), b.Pixels(), kBytes) != 0) return false;
    for (int row = 1; row <= platform::Framebuffer::kRows; ++row) {
        for (int col = 1; col <= platform::Framebuffer::kCols; ++col) {
            const auto& x = a.CellAt(row, col);
            const auto& y = b.CellAt(row, col);
            if (x.ch != y.ch || x.colour != y.colour || x.written != y.written) return false;
        }
    }
    return true;
}

class Render : public HeadlessTest {
protected:
    void StatusDue() {
        ctx.panel.statusTime = ctx.io.clock.Now();
        ctx.panel.statusDue = true;
        ctx.panel.statusRestDue = true;
    }
    // scopeMarker once the marker of the current frequency is drawn.
    float Marker() {
        const auto pos = display::MarkerPosition(st.frequency, st.lowLimit, st.highLimit);
        return static_cast<float>(1000 * pos.row + pos.x);
    }
    // Row `row` of a text dump the script wrote.
    std::string DumpRow(const std::string& file, int row) {
        std::istringstream dumped(dir.Read(file));
        std::string line;
        for (int r = 1; r <= row; ++r) std::getline(dumped, line);
        return line;
    }
};

// A part is drawn when it is due, once: a second render, or a change of the
// state that no one set due, draws nothing (the scope's trail stays too).
TEST_F(Render, EachDuePartOnce) {
    StatusDue();
    ctx.panel.signalDue = true;
    ctx.panel.readoutDue = true;
    display::Render(ctx);
    EXPECT_EQ(CellText(2, 14, 15), " 145.500.000 Hz");
    EXPECT_EQ(st.scopeMarker, Marker());
    const platform::Framebuffer once = screen();

    display::Render(ctx);
    EXPECT_TRUE(SameScreen(screen(), once));
    st.frequency = 1450000;
    st.busyNow = true;
    display::Render(ctx);
    EXPECT_TRUE(SameScreen(screen(), once));

    ctx.panel.signalDue = true;  // the next reading moves the marker, leaving a dot
    display::Render(ctx);
    EXPECT_FALSE(SameScreen(screen(), once));
    EXPECT_EQ(CellText(2, 14, 15), " 145.500.000 Hz");  // the status was not due
}

// Whatever the pass decided is on the screen before any wait lets time
// pass: a dump due half a millisecond into each wait already shows it.
TEST_F(Render, EveryWaitShowsThePanelFirst) {
    st.signalInput = "minix";
    const struct {
        const char* name;
        std::function<void(core::Context&)> wait;
    } cases[] = {
        {"PAUSE", [](core::Context& c) { PAUSE(c, 0.1); }},
        {"idle round", [](core::Context& c) { support::IdleRound(c); }},
        {"panel pause", [](core::Context& c) { support::PanelPause(c, 1); }},
        {"tone", [](core::Context& c) { support::EntryTone(c); }},
        {"pointer", [](core::Context& c) { support::MouseY(c); }},
        {"reading", [](core::Context& c) { receiver::ReadSignal(c); }},
        {"tuning", [](core::Context& c) { receiver::SendFrequencyAndMode(c); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen().Clear();
        st.frequency = 1452500;
        st.frequencyText = "1452500";
        StatusDue();
        headless::ScriptLine wait;
        wait.kind = headless::ScriptLine::Kind::Wait;
        wait.seconds = 0.0005;
        headless::ScriptLine dump;
        dump.kind = headless::ScriptLine::Kind::Dump;
        dump.file = "at.txt";
        headless::ScriptLine rest = wait;
        rest.seconds = 100;
        hl().SetScript({wait, dump, rest});
        c.wait(ctx);
        EXPECT_EQ(DumpRow("at.txt", 2).substr(13, 15), " 145.250.000 Hz");
        dir.Write("at.txt", "");
    }
}

// The pointer over the scope is read after the reading's lamp, meter and
// scope are drawn, and its readout is drawn before the button is read.
TEST_F(Render, ReadoutBeforeTheButtonIsRead) {
    hl().MoveMouse(300, 410);
    ctx.panel.signalDue = true;
    scan::PointAtScope(ctx);
    EXPECT_EQ(st.scopeMarker, Marker());             // drawn at the first read
    EXPECT_EQ(CellText(24, 25, 11), "Pointing at");  // drawn at the button's read
}

}  // namespace
