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

// Between Hamlib and a real rigctld: passes every command on and every
// answer back, but answers carrier detect itself with `dcd`.
class DcdProxy {
public:
    DcdProxy(int upstreamPort, std::string dcd) : upstreamPort_(upstreamPort), dcd_(std::move(dcd)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(listen_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DcdProxy() {
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        thread_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : clients_) shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : connections_) t.join();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> dcdAsked{0};

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return a;
    }
    void Serve() {
        for (int c; (c = accept(listen_, nullptr, nullptr)) >= 0;) {
            std::lock_guard lock(mutex_);
            clients_.push_back(c);
            connections_.emplace_back([this, c] { Pass(c); });
        }
    }
    void Pass(int c) {
        const int u = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(upstreamPort_);
        if (connect(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        std::thread back([c, u] {
            char chunk[4096];
            ssize_t n;
            while ((n = recv(u, chunk, sizeof chunk, 0)) > 0)
                send(c, chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            shutdown(c, SHUT_RDWR);
        });
        std::string buffer;
        char chunk[4096];
        ssize_t n;
        while ((n = recv(c, chunk, sizeof chunk, 0)) > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
                const std::string line = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                // "\get_dcd", or its one-byte form
                if (line.rfind("\\get_dcd", 0) == 0 || line[0] == '\x8b') {
                    ++dcdAsked;
                    const std::string answer = dcd_ + "\n";
                    send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                } else {
                    send(u, line.data(), line.size(), MSG_NOSIGNAL);
                }
            }
        }
        shutdown(u, SHUT_RDWR);
        back.join();
        close(u);
        close(c);
    }
    int upstreamPort_;
    std::string dcd_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> connections_;
};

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
        0.05, {[&] { ++pumps; }, {}}));
    EXPECT_GT(pumps, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->Run([] {}, 1.0, {}));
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
    net::NetLink link(o, {});
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.capabilities().kind, "rigctld");
    EXPECT_TRUE(link.capabilities().dcd);
    EXPECT_EQ(link.Describe(), "rigctld (Hamlib Dummy) at " + daemon_->Address());
    TuneEveryMode(link, *daemon_);
    EXPECT_TRUE(link.ReadBusy());  // -12 dB is above a -20 dB squelch
    EXPECT_EQ(link.ReadLevel(), platform::LevelFromStrengthDb(-12));

    o.squelch = 0;
    net::NetLink quiet(o, {});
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
    hamlib::HamlibLink link(o, {});
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.Describe(), "Hamlib Dummy on " + daemon_->Address());  // the rig rigctld serves
    TuneEveryMode(link, *daemon_);
    EXPECT_TRUE(link.ReadBusy());
    o.squelch = 0;
    hamlib::HamlibLink quiet(o, {});
    ASSERT_EQ(quiet.Open(), std::nullopt);
    EXPECT_FALSE(quiet.ReadBusy());
}

// rigctld passes on what its rig says; Hamlib stores a carrier detect of 2
// or -1 as it came. Neither is a reading.
TEST_F(RigctldLinks, HamlibCarrierDetectOtherThanOffOrOnIsNoReading) {
    const std::string address = daemon_->Address();
    for (const char* dcd : {"2", "-1"}) {
        SCOPED_TRACE(dcd);
        DcdProxy proxy(std::stoi(address.substr(address.rfind(':') + 1)), dcd);
        RigOptions o;
        o.model = 2;
        o.rigFile = proxy.Address();
        o.busy = BusySource::Dcd;
        hamlib::HamlibLink link(o, {});
        ASSERT_EQ(link.Open(), std::nullopt);
        EXPECT_FALSE(link.ReadBusy());
        EXPECT_GT(proxy.dcdAsked.load(), 0);
        EXPECT_FALSE(link.Connected());
    }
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
    hamlib::HamlibLink link(o, {});
    ASSERT_EQ(link.Open(), std::nullopt);
    EXPECT_EQ(link.Describe(), "Hamlib Dummy");
    // The dummy has carrier detect, but turns it over at every read.
    EXPECT_EQ(link.busySource(), BusySource::Level);
    EXPECT_TRUE(link.Tune(At(1455000, "FM-N")));
    EXPECT_TRUE(link.Tune(At(1455000, "AM-N")));
    EXPECT_TRUE(link.ReadLevel().has_value());

    RigOptions bad;
    bad.model = 1;
    bad.conf = {{"no_such_setting", "1"}};
    hamlib::HamlibLink refused(bad, {});
    auto error = refused.Open();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("no_such_setting"), std::string::npos);

    RigOptions silent;  // the network backend on a port nobody listens on
    silent.model = 2;
    silent.rigFile = "127.0.0.1:1";
    hamlib::HamlibLink refusedByTheNetwork(silent, {});
    auto why = refusedByTheNetwork.Open();
    ASSERT_TRUE(why);
    EXPECT_NE(why->back(), '\n') << *why;  // one line, as Hamlib's texts are not

    RigOptions unknown;
    unknown.model = 999999;
    hamlib::HamlibLink none(unknown, {});
    ASSERT_TRUE(none.Open());
}
#endif

TEST(NetDialects, GqrxBusyAgainstItsOwnSquelchWithExplicitWidths) {
    std::atomic<double> strength{-30.0};
    testing_support::FakeRigctlServer server(
        [&](const std::string& line) { return Gqrx(line, strength, -50.0); });
    RigOptions o;
    o.rigFile = server.Address();
    net::NetLink link(o, {});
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

// A server that refuses a tuning (an answer of RPRT -1, as a rig out of its
// range gives) has not tuned: the call fails in both dialects, the next one
// that is taken goes through.
TEST(NetDialects, ARefusedTuningFails) {
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "rigctld, extended answers" : "gqrx, plain answers");
        std::atomic<bool> refuse{true};
        testing_support::FakeRigctlServer server([&](const std::string& line) -> std::string {
            const std::string c = line.rfind('+', 0) == 0 ? line.substr(1) : line;
            if (refuse && c.rfind("F ", 0) == 0) return "RPRT -1\n";
            return extended ? testing_support::RigctldAnswer(line, 0, -60) : Gqrx(line, -30, -50);
        });
        RigOptions o;
        o.rigFile = server.Address();
        o.settle = 0;
        net::NetLink link(o, {});
        ASSERT_EQ(link.Open(), std::nullopt);
        EXPECT_EQ(link.capabilities().extended, extended);
        EXPECT_FALSE(link.Tune(At(1455000, "FM-N")));
        refuse = false;
        EXPECT_TRUE(link.Tune(At(1455000, "FM-N")));
    }
}

TEST(NetDialects, SdrPlusPlusHasNoBusySensing) {
    testing_support::FakeRigctlServer server(SdrPlusPlus);
    RigOptions o;
    o.rigFile = server.Address();
    net::NetLink link(o, {});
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
    net::NetLink link(o, {[&] { ++pumps; }, {}});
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

// Stray input: a set answered twice (the second line a value), or a whole
// answer of another command. What waits unread is dropped before the next
// command; an extended answer that echoes another command fails its call.
// Wrongly read, either gives the reading 1 dB: a busy channel that is quiet.
TEST(RigctlClient, StrayLinesAreDroppedAndAnAnswerToAnotherCommandFails) {
    using testing_support::RigctldAnswer;
    struct Case {
        const char* name;
        bool extended;      // the server speaks the extended protocol
        const char* after;  // sent after every answer to a set of the frequency
        bool crossAnswer;   // one STRENGTH reading is answered as carrier detect
    } cases[] = {
        {"plain: a value after RPRT", false, "1\n", false},
        {"extended: another answer after RPRT", true, "get_dcd:\nDCD: 1\nRPRT 0\n", false},
        {"extended: the answer of another command", true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cross{false};
        testing_support::FakeRigctlServer server([&](const std::string& line) -> std::string {
            if (!c.extended && (line.rfind('+', 0) == 0 || line == "\\dump_caps")) return "RPRT -1\n";
            if (line.rfind("+l STRENGTH", 0) == 0 && cross.exchange(false))
                return "get_dcd:\nDCD: 1\nRPRT 0\n";
            std::string answer = RigctldAnswer(line, 0, -40);
            if (line.rfind("F ", 0) == 0 || line.rfind("+F ", 0) == 0) answer += c.after;
            return answer;
        });
        RigOptions o;
        o.rigFile = server.Address();
        o.busy = BusySource::Level;
        o.squelch = -24;
        o.settle = 0;
        net::NetLink link(o, {});
        ASSERT_EQ(link.Open(), std::nullopt);
        ASSERT_EQ(link.capabilities().extended, c.extended);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(link.Tune(At(1455000 + 125 * i, "FM-N"))) << i;
            EXPECT_FALSE(link.ReadBusy()) << i;
            EXPECT_EQ(link.ReadLevel(), platform::LevelFromStrengthDb(-40)) << i;
            EXPECT_FALSE(link.ReadBusy()) << i;  // a reading of its own
            EXPECT_TRUE(link.Connected()) << i;
        }
        if (!c.crossAnswer) continue;
        cross = true;
        EXPECT_FALSE(link.ReadBusy());
        EXPECT_FALSE(link.Connected());
        EXPECT_FALSE(link.ReadBusy());
        EXPECT_TRUE(link.Connected());
        EXPECT_EQ(link.ReadLevel(), platform::LevelFromStrengthDb(-40));
    }
}

// Each server is known by what it answers, and senses busy by default as
// well as it can: carrier detect where it has one (not Hamlib's dummy, which
// turns it over at every read), else the strength against the default S5
// (rigctld's SQL is the rig's squelch knob, not a level), else not at all.
TEST(NetDialects, EachServerIsKnownByWhatItAnswers) {
    using testing_support::RigctldAnswer;
    using Answer = testing_support::FakeRigctlServer::Answer;
    struct Case {
        const char* name;
        Answer answer;  // empty: a real rigctld with Hamlib's dummy rig
        const char* kind;
        const char* rig;
        bool extended, dcd, strength;
        BusySource busy;
        bool busyNow;
    } cases[] = {
        {"rigctld with carrier detect", [](const std::string& l) { return RigctldAnswer(l, 1, -40); },
         "rigctld", "Test Fake", true, true, true, BusySource::Dcd, true},
        {"rigctld, a rig without it", [](const std::string& l) { return RigctldAnswer(l, {}, -12); },
         "rigctld", "Test Fake", true, false, true, BusySource::Level, true},
        {"rigctld with Hamlib's dummy",
         {},
         "rigctld",
         "Hamlib Dummy",
         true,
         true,
         true,
         BusySource::Level,
         true},
        {"gqrx", [](const std::string& l) { return Gqrx(l, -70, -50); }, "gqrx", "", false, false, true,
         BusySource::Level, false},
        {"SDR++", SdrPlusPlus, "rigctl server", "", false, false, false, BusySource::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Rigctld> daemon;
        std::unique_ptr<testing_support::FakeRigctlServer> server;
        if (!c.answer) {
            if (!Have("rigctld")) continue;
            daemon = std::make_unique<Rigctld>();
        } else {
            server = std::make_unique<testing_support::FakeRigctlServer>(c.answer);
        }
        RigOptions o;
        o.rigFile = daemon ? daemon->Address() : server->Address();
        net::NetLink link(o, {});
        ASSERT_EQ(link.Open(), std::nullopt);
        const auto& caps = link.capabilities();
        EXPECT_EQ(caps.kind, c.kind);
        EXPECT_EQ(caps.rig, c.rig);
        EXPECT_EQ(caps.extended, c.extended);
        EXPECT_EQ(caps.dcd, c.dcd);
        EXPECT_EQ(caps.strength, c.strength);
        EXPECT_EQ(link.HasLevelSource(), c.strength);
        EXPECT_EQ(link.busySource(), c.busy);
        EXPECT_EQ(link.SensesBusy(), c.busy != BusySource::None);
        EXPECT_EQ(link.Describe(),
                  std::string(c.kind) + (*c.rig ? std::string(" (") + c.rig + ")" : "") + " at " + o.rigFile);
        ASSERT_TRUE(link.Tune(At(1455000, "FM-N")));
        EXPECT_EQ(link.ReadBusy(), c.busyNow);
    }
}

// A carrier detect that is neither off nor on is no reading: the call fails
// (and the link says so) instead of guessing.
TEST(NetDialects, ACarrierDetectOtherThanOffOrOnIsNoReading) {
    std::atomic<int> dcd{2};
    testing_support::FakeRigctlServer server(
        [&](const std::string& l) { return testing_support::RigctldAnswer(l, dcd.load(), -40); });
    RigOptions o;
    o.rigFile = server.Address();
    o.busy = BusySource::Dcd;
    dcd = 1;
    net::NetLink link(o, {});
    ASSERT_EQ(link.Open(), std::nullopt);
    for (int value : {2, -1}) {
        dcd = value;
        EXPECT_FALSE(link.ReadBusy()) << value;
        EXPECT_FALSE(link.Connected()) << value;
    }
    dcd = 1;
    EXPECT_TRUE(link.ReadBusy());
    EXPECT_TRUE(link.Connected());
}

// A server that hung up is reached again by the next call, and the mode,
// which a fresh connection cannot be assumed to hold, is sent again.
TEST(NetDialects, AfterTheServerHangsUpTheNextCallReconnectsAndSendsTheModeAgain) {
    testing_support::FakeRigctlServer server(
        [](const std::string& l) { return testing_support::RigctldAnswer(l, 0, -40); });
    RigOptions o;
    o.rigFile = server.Address();
    net::NetLink link(o, {});
    ASSERT_EQ(link.Open(), std::nullopt);
    ASSERT_TRUE(link.Tune(At(1455000, "USB")));
    ASSERT_TRUE(link.Tune(At(1455125, "USB")));
    EXPECT_EQ(server.Count("+M USB"), 1u);  // unchanged: not sent again
    server.DropClient();
    EXPECT_TRUE(link.Tune(At(1455250, "USB")));
    EXPECT_EQ(server.Count("+M USB"), 2u);
    EXPECT_EQ(server.Commands().back().rfind("+", 0), 0u);
}

// A rigctld that restarts holds its rig's start values: once a call gets
// through again, the rig is on the frequency and in the mode last asked for.
template <typename Link>
void RetunesARestartedRig(Link& link, Rigctld& daemon) {
    ASSERT_EQ(link.Open(), std::nullopt);
    ASSERT_TRUE(link.Tune(At(1455000, "USB")));
    std::istringstream before(daemon.Ask("m"));
    std::string mode;
    before >> mode;
    ASSERT_EQ(mode, "USB");
    daemon.Restart();
    bool back = false;
    for (int i = 0; i < 5 && !back; ++i) back = link.Tune(At(1455000, "USB"));
    ASSERT_TRUE(back);
    std::istringstream after(daemon.Ask("m"));
    after >> mode;
    EXPECT_EQ(mode, "USB");
}

TEST_F(RigctldLinks, NetRetunesARestartedRig) {
    RigOptions o;
    o.rigFile = daemon_->Address();
    net::NetLink link(o, {});
    RetunesARestartedRig(link, *daemon_);
}

#ifdef MOK_HAVE_HAMLIB
TEST_F(RigctldLinks, HamlibNetworkBackendRetunesARestartedRig) {
    RigOptions o;
    o.model = 2;
    o.rigFile = daemon_->Address();
    hamlib::HamlibLink link(o, {});
    RetunesARestartedRig(link, *daemon_);
}
#endif
