// The rig links against real peers: rigctld with Hamlib's dummy rig (over the
// text protocol and through libhamlib's network backend), libhamlib's dummy
// rig directly, and small servers that speak gqrx's and SDR++'s dialects.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/LinkWorker.h"
#include "platform/RigModes.h"
#include "platform/net/NetLink.h"
#include "platform/net/RigctlConnection.h"
#include "support_fixture/Rigctld.h"
#ifdef MOK_HAVE_HAMLIB
#include <hamlib/rig.h>

#include "platform/Modes.h"
#include "platform/hamlib/HamlibLink.h"
#endif

namespace {

using platform::BusySource;
using platform::RigOptions;
using platform::TuneRequest;
using testing_support::Have;
using testing_support::Rigctld;

// gqrx 2.15's remote control: no \get_dcd, no extended protocol, every
// error "RPRT 1", levels and squelch in dBFS.
std::string Gqrx(const std::string& line, double strength, double sql) {
    if (line.rfind("F ", 0) == 0 || (line.rfind("M ", 0) == 0 && line != "M ?")) return "RPRT 0\n";
    if (line == "f") return "145500000\n";
    if (line == "m") return "FM\n10000\n";
    if (line == "M ?") return "OFF RAW AM AMS LSB USB CWL CWR CWU CW FM WFM WFM_ST WFM_ST_OIRT\n";
    if (line == "l STRENGTH") return std::to_string(strength) + "\n";
    if (line == "l SQL") return std::to_string(sql) + "\n";
    return "RPRT 1\n";
}

// SDR++'s rigctl server: frequency and mode only.
std::string SdrPlusPlus(const std::string& line) {
    if (line.rfind("F ", 0) == 0 || line.rfind("M ", 0) == 0) return "RPRT 0\n";
    if (line == "f") return "145500000\n";
    if (line == "m") return "NFM\n12500\n";
    return "RPRT 1\n";
}

TuneRequest At(float units, const char* mode) {
    TuneRequest r;
    r.frequency = units;
    r.mode = mode;
    return r;
}

}  // namespace

// A call that runs past its limit leaves the next calls failing at once
// (nothing queues behind a stalled receiver), and the worker may go away
// while it is still stuck.
TEST(LinkWorker, AStuckCallFailsLaterCallsAtOnceAndOutlivesTheWorker) {
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    auto worker = std::make_unique<platform::LinkWorker>();
    int pumps = 0;
    EXPECT_FALSE(worker->Run(
        [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended = true;
        },
        0.05, [&] { ++pumps; }));
    EXPECT_GT(pumps, 0);
    EXPECT_TRUE(worker->Busy());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->Run([] {}, 1.0, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    worker.reset();
    release = true;
    for (int i = 0; i < 200 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ended);
}

TEST(RigModes, WordsAndLevels) {
    struct Case {
        const char* word;
        std::vector<std::string> rig;
        const char* name;
        int passband;
    } cases[] = {
        {"LSB", {}, "LSB", 0},
        {"USB", {}, "USB", 0},
        {"AM-W", {}, "AM", 0},
        {"FM-N", {}, "FM", 0},
        {"FM-W", {}, "WFM", 0},
        {"AM-N", {"AM", "AMN", "FM"}, "AMN", 0},
        {"AM-N", {"AM", "FM"}, "AM", -1},
    };
    for (const auto& c : cases) {
        auto m = platform::RigModeFor(c.word, c.rig);
        ASSERT_TRUE(m) << c.word;
        EXPECT_EQ(m->name, c.name) << c.word;
        EXPECT_EQ(m->passbandHz, c.passband) << c.word;
    }
    EXPECT_FALSE(platform::RigModeFor("CW", {}));
    EXPECT_EQ(platform::LevelFromStrengthDb(-54), 0);
    EXPECT_EQ(platform::LevelFromStrengthDb(-80), 0);
    EXPECT_EQ(platform::LevelFromStrengthDb(0), 30);
    EXPECT_EQ(platform::LevelFromStrengthDb(60), 63);
    EXPECT_EQ(platform::LevelFromDbfs(-100), 0);
    EXPECT_EQ(platform::LevelFromDbfs(-20), 63);
    std::string host;
    int port = 0;
    EXPECT_TRUE(platform::SplitHostPort("localhost:7356", 4532, host, port));
    EXPECT_EQ(host, "localhost");
    EXPECT_EQ(port, 7356);
    EXPECT_TRUE(platform::SplitHostPort("[::1]:4533", 4532, host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_EQ(port, 4533);
    EXPECT_TRUE(platform::SplitHostPort("radio", 4532, host, port));
    EXPECT_EQ(port, 4532);
    EXPECT_FALSE(platform::SplitHostPort("radio:x", 4532, host, port));
}

class RigctldLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("rigctld") || !Have("rigctl")) GTEST_SKIP() << "rigctld is not installed";
        daemon_ = std::make_unique<Rigctld>();
    }
    std::unique_ptr<Rigctld> daemon_;
};

// Every mode word reaches the rig as the rig names it, and the frequency in
// whole hertz; what rigctl reads back is what the rig holds.
template <typename Link>
void TuneEveryMode(Link& link, const Rigctld& daemon) {
    struct Case {
        float units;
        const char* word;
        const char* rigMode;
    } cases[] = {
        {1455000, "FM-N", "FM"}, {1180083.375f, "AM-W", "AM"}, {1000000, "FM-W", "WFM"},
        {144300, "USB", "USB"},  {70500, "LSB", "LSB"},        {1181000, "AM-N", "AM"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(link.Tune(At(c.units, c.word))) << c.word;
        std::istringstream f(daemon.Ask("f"));
        long long hz = 0;
        f >> hz;
        EXPECT_EQ(hz, std::llround(static_cast<double>(c.units) * 100.0)) << c.word;
        std::istringstream m(daemon.Ask("m"));
        std::string mode;
        m >> mode;
        EXPECT_EQ(mode, c.rigMode) << c.word;
    }
}

TEST_F(RigctldLinks, NetTunesEveryModeAndSensesBusyByLevel) {
    RigOptions o;
    o.rigFile = daemon_->Address();
    o.busy = BusySource::Level;
    o.squelch = -20;
    net::NetLink link(o, nullptr);
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.capabilities().kind, "rigctld");
    EXPECT_TRUE(link.capabilities().dcd);
    EXPECT_EQ(link.Describe(), "rigctld (Hamlib Dummy) at " + daemon_->Address());
    TuneEveryMode(link, *daemon_);
    EXPECT_TRUE(link.ReadBusy());  // -12 dB is above a -20 dB squelch
    EXPECT_EQ(link.ReadLevel(), platform::LevelFromStrengthDb(-12));

    o.squelch = 0;
    net::NetLink quiet(o, nullptr);
    ASSERT_EQ(quiet.Open(), std::nullopt);
    EXPECT_FALSE(quiet.ReadBusy());
    EXPECT_TRUE(quiet.Connected());
}

#ifdef MOK_HAVE_HAMLIB
TEST_F(RigctldLinks, HamlibNetworkBackendTunesEveryModeAndSensesBusyByLevel) {
    RigOptions o;
    o.model = 2;
    o.rigFile = daemon_->Address();
    o.busy = BusySource::Level;
    o.squelch = -20;
    hamlib::HamlibLink link(o, nullptr);
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.Describe(), "Hamlib Dummy on " + daemon_->Address());  // the rig rigctld serves
    TuneEveryMode(link, *daemon_);
    EXPECT_TRUE(link.ReadBusy());
    o.squelch = 0;
    hamlib::HamlibLink quiet(o, nullptr);
    ASSERT_EQ(quiet.Open(), std::nullopt);
    EXPECT_FALSE(quiet.ReadBusy());
}

TEST(HamlibModes, TheRigNamesOfTheModeTableAreHamlibsNames) {
    const struct {
        const char* word;
        rmode_t mode;
        rmode_t own;
    } expected[] = {
        {"LSB", RIG_MODE_LSB, RIG_MODE_NONE}, {"USB", RIG_MODE_USB, RIG_MODE_NONE},
        {"AM-N", RIG_MODE_AM, RIG_MODE_AMN},  {"AM-W", RIG_MODE_AM, RIG_MODE_NONE},
        {"FM-N", RIG_MODE_FM, RIG_MODE_NONE}, {"FM-W", RIG_MODE_WFM, RIG_MODE_NONE},
    };
    for (const auto& e : expected) {
        const platform::Mode* m = platform::FindMode(e.word);
        ASSERT_NE(m, nullptr) << e.word;
        EXPECT_EQ(rig_parse_mode(std::string(m->rig).c_str()), e.mode) << e.word;
        if (e.own != RIG_MODE_NONE) {
            EXPECT_EQ(rig_parse_mode(std::string(m->rigOwn).c_str()), e.own) << e.word;
        }
    }
}

TEST(HamlibDummy, DirectRigTunesAndReportsItsCapabilities) {
    RigOptions o;
    o.model = 1;
    o.conf = {{"static_data", "1"}};
    hamlib::HamlibLink link(o, nullptr);
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.Describe(), "Hamlib Dummy");
    EXPECT_EQ(link.busySource(), BusySource::Dcd);  // the dummy has carrier detect
    EXPECT_TRUE(link.Tune(At(1455000, "FM-N")));
    EXPECT_TRUE(link.Tune(At(1455000, "AM-N")));
    EXPECT_TRUE(link.ReadLevel().has_value());

    RigOptions bad;
    bad.model = 1;
    bad.conf = {{"no_such_setting", "1"}};
    hamlib::HamlibLink refused(bad, nullptr);
    auto error = refused.Open();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("no_such_setting"), std::string::npos);

    RigOptions silent;  // the network backend on a port nobody listens on
    silent.model = 2;
    silent.rigFile = "127.0.0.1:1";
    hamlib::HamlibLink refusedByTheNetwork(silent, nullptr);
    auto why = refusedByTheNetwork.Open();
    ASSERT_TRUE(why);
    EXPECT_NE(why->back(), '\n') << *why;  // one line, as Hamlib's texts are not

    RigOptions unknown;
    unknown.model = 999999;
    hamlib::HamlibLink none(unknown, nullptr);
    ASSERT_TRUE(none.Open());
}
#endif

TEST(NetDialects, GqrxBusyAgainstItsOwnSquelchWithExplicitWidths) {
    std::atomic<double> strength{-30.0};
    testing_support::FakeRigctlServer server(
        [&](const std::string& line) { return Gqrx(line, strength, -50.0); });
    RigOptions o;
    o.rigFile = server.Address();
    net::NetLink link(o, nullptr);
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.capabilities().kind, "gqrx");
    EXPECT_FALSE(link.capabilities().dcd);
    EXPECT_EQ(link.busySource(), BusySource::Level);
    EXPECT_EQ(link.Describe(), "gqrx at " + server.Address());
    ASSERT_TRUE(link.Tune(At(1455000, "FM-W")));
    EXPECT_TRUE(link.ReadBusy());  // -30 dBFS against gqrx's -50 dBFS squelch
    strength = -70.0;
    EXPECT_FALSE(link.ReadBusy());
    strength = 0.0;  // gqrx before its first samples
    EXPECT_FALSE(link.ReadBusy());
    auto commands = server.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "F 145500000"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "M WFM 160000"), commands.end());
}

TEST(NetDialects, SdrPlusPlusHasNoBusySensing) {
    testing_support::FakeRigctlServer server(SdrPlusPlus);
    RigOptions o;
    o.rigFile = server.Address();
    net::NetLink link(o, nullptr);
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_FALSE(link.SensesBusy());
    EXPECT_TRUE(link.Tune(At(1455000, "FM-N")));
    EXPECT_FALSE(link.ReadBusy());
    EXPECT_EQ(link.ReadLevel(), std::nullopt);
    auto commands = server.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "M FM 10000"), commands.end());
}

// A server that accepts and then never answers: every call gives up within
// its time limit while the wait keeps pumping; the first answer again clears it.
TEST(NetDialects, SilentServerIsLostWithinTheLimitAndRecovers) {
    testing_support::FakeRigctlServer server([](const std::string& line) { return Gqrx(line, -30, -50); });
    RigOptions o;
    o.rigFile = server.Address();
    o.timeLimit = 0.3;
    o.settle = 0;
    int pumps = 0;
    net::NetLink link(o, [&] { ++pumps; });
    ASSERT_EQ(link.Open(), std::nullopt);
    server.silent = true;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Tune(At(1455000, "FM-N")));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 1.0);
    EXPECT_FALSE(link.Connected());
    EXPECT_GT(pumps, 5);
    server.silent = false;
    bool back = false;
    for (int i = 0; i < 40 && !back; ++i) {
        back = link.Tune(At(1455000, "FM-N"));
        if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(back);
    EXPECT_TRUE(link.Connected());
}
