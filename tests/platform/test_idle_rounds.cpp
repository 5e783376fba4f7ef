// Idle rounds passed at once by the headless clock: the same run with and
// without it leaves the same serial log, tones, files and screen.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/MainLoop.h"
#include "core/StartUp.h"
#include "platform/Framebuffer.h"
#include "platform/headless/Headless.h"
#include "support_fixture/Fixture.h"

namespace {

struct Outcome {
    std::string log;
    std::vector<headless::Tone> tones;
    double end = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::string> files;
    std::uint64_t roundsPassed = 0;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the program on `ini` and runs `script` to its end.
Outcome RunScript(bool passRounds, const std::string& ini, const std::string& script,
                  const std::vector<sim::Station>& stations) {
    testing_support::TempDir dir;
    dir.Write("mok.ini", ini);
    dir.Write("mok.mem", "1450000,\"RPT\",\"FM-N\",\" REPEATER\"\r\n1458000,\"\",\"FM-N\",\" ISS\"\r\n");
    headless::Options options;
    options.passRepeatingRounds = passRounds;
    options.stations = stations;
    options.clockStart = {1999, 12, 31, 23, 58, 30};
    headless::Headless machine(std::move(options));
    core::WorkingState st;
    EXPECT_FALSE(core::ReadConfiguration(ini, st));
    std::string error;
    auto parsed = headless::ParseScript(script, error);
    EXPECT_TRUE(parsed) << error;
    machine.SetScript(std::move(*parsed));
    core::Context ctx{st, machine.Io()};
    EXPECT_FALSE(core::StartUp(ctx));
    core::MainLoop(ctx);

    Outcome out;
    out.log = machine.SerialLog();
    out.tones = machine.Tones();
    out.end = machine.Now();
    out.roundsPassed = machine.RoundsPassed();
    const auto* pixels = machine.Screen().Pixels();
    out.pixels.assign(pixels, pixels + platform::Framebuffer::kWidth * platform::Framebuffer::kHeight);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "mok.mem", "mok.sav"})
        out.files.push_back(ReadFile(name));
    return out;
}

void ExpectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.log, b.log);
    ASSERT_EQ(a.tones.size(), b.tones.size());
    for (std::size_t i = 0; i < a.tones.size(); ++i) {
        EXPECT_EQ(a.tones[i].time, b.tones[i].time) << i;
        EXPECT_EQ(a.tones[i].hz, b.tones[i].hz) << i;
    }
    EXPECT_EQ(a.end, b.end);
    EXPECT_TRUE(a.pixels == b.pixels);
    EXPECT_EQ(a.files, b.files);
}

// Tuned to a station that comes and goes, with keys, a click, a priority
// watch, dumps in the middle of long waits and the panel clock passing
// midnight into a new year.
TEST(IdleRounds, PassingThemChangesNothingThatCanBeSeen) {
    const std::string script =
        "wait 1\nkey F1\ntype 1455000\nkey Enter\nwait 40.25\ndump a.txt\nmove 300 420\nwait 61.7\n"
        "key Ctrl-F2\nwait 5\nkey Ctrl-F2\nwait 33.3\ndump b.txt\nkey F8\nclick 400 235\nwait 0.5\n"
        "key F1\ntype 1450000\nkey Enter\nwait 200\nkey F6\ntype NAMED\nkey Enter\nwait 80.001\ndump c.txt\n";
    const std::vector<sim::Station> stations = {
        {1455000, 50, 7, 11}, {1450000, 30, 2.5, 40}, {1458000, 9, 0, 0}};
    for (const char* signal : {"minix", "joy", "none"}) {
        SCOPED_TRACE(signal);
        const std::string ini = std::string("1,0,mok.mem,1458000,FM-N,1440000,1460000,125,soundon,sh,1,1,") +
                                "1450000,10," + signal + "\r\n";
        const Outcome passed = RunScript(true, ini, script, stations);
        const Outcome every = RunScript(false, ini, script, stations);
        ExpectSame(passed, every);
        EXPECT_NE(passed.files[2].find("01-01-2000"), std::string::npos);
        EXPECT_FALSE(passed.files[3].empty());
    }
}

// A priority watch over a quiet channel, the look's channel busy now and
// then: the rounds that only count towards the next look pass too, and the
// looks come at the same instants.
TEST(IdleRounds, AWatchCountsThePassedRounds) {
    const std::vector<sim::Station> stations = {{1458000, 9, 0, 0}, {1450000, 30, 1.5, 20}};
    for (const char* interval : {"10", "50", "3"}) {
        SCOPED_TRACE(interval);
        const std::string ini = std::string("1,0,mok.mem,1455000,FM-N,1440000,1460000,125,soundon,sh,1,1,") +
                                "1450000," + interval + ",none\r\n";
        const std::string script = "wait 1\nkey Ctrl-F2\nwait 45\ndump a.txt\n";
        const Outcome passed = RunScript(true, ini, script, stations);
        const Outcome every = RunScript(false, ini, script, stations);
        ExpectSame(passed, every);
        EXPECT_GT(passed.roundsPassed, 100u);
        EXPECT_GT(passed.log.size(), 1000u);  // the looks' tunings
    }
}

// A long quiet wait over a turn of the minute, ending in a dump or in the
// script's end at each phase of the last round: whatever sees the screen
// sees the minute that every round would have drawn.
TEST(IdleRounds, TheMinuteTurnedMeanwhileShowsToWhatComesNext) {
    const std::string ini = "1,0,mok.mem,1458000,FM-N,1440000,1460000,125,soundon,sh,1,1,1450000,10,none\r\n";
    const std::vector<sim::Station> stations = {{1458000, 9, 0, 0}};
    for (const char* tail : {"dump a.txt\nwait 0.5\n", ""}) {
        for (int ms = 0; ms < 36; ms += 3) {
            SCOPED_TRACE((*tail ? "dump at +" : "end at +") + std::to_string(ms) + " ms");
            const std::string script = "wait " + std::to_string(35 + ms / 1000.0) + "\n" + tail;
            const Outcome passed = RunScript(true, ini, script, stations);
            const Outcome every = RunScript(false, ini, script, stations);
            ExpectSame(passed, every);
        }
    }
}

}  // namespace
