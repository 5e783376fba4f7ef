// The real program scanning with the SDR link, headless: over recordings of
// the tests' synthesizer (the truth of their stations known), over the
// tests' own rtl_tcp server, and with bad options.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Scenario.h"
#include "sdr_support/IqSynth.h"
#include "sdr_support/TestServers.h"
#include "support_fixture/Fixture.h"

namespace {

using iqsynth::MakeStation;
using iqsynth::Station;
using sdr::SampleFormat;

// A reading in the serial log: "12.345 busy 145012500 FM-N 1 37".
struct Reading {
    double time = 0;
    long long hz = 0;
    bool busy = false;
};

std::vector<Reading> Readings(const scenario::Result& r) {
    std::vector<Reading> out;
    for (const auto& line : r.serialLog) {
        std::istringstream in(line);
        Reading x;
        std::string kind, mode;
        int busy = 0;
        if (in >> x.time >> kind >> x.hz >> mode >> busy && kind == "busy") {
            x.busy = busy == 1;
            out.push_back(x);
        }
    }
    return out;
}

std::set<long long> BusyChannels(const scenario::Result& r) {
    std::set<long long> out;
    for (const auto& x : Readings(r))
        if (x.busy) out.insert(x.hz);
    return out;
}

// The frequencies of the records ADD AUT stored.
std::set<long long> Stored(const testing_support::TempDir& dir) {
    std::set<long long> out;
    std::istringstream in(dir.Read("mok.mem"));
    for (std::string line; std::getline(in, line);)
        if (line.find("SCANNED") != std::string::npos) out.insert(std::llround(std::stod(line) * 100));
    return out;
}

iqsynth::Plan Truth() {
    iqsynth::Plan plan;
    plan.sampleRate = 240000;
    plan.centreHz = 145e6;
    plan.stations = {MakeStation(144.9500e6, Station::Kind::Fm, 20),
                     MakeStation(145.0375e6, Station::Kind::Am, 15),
                     MakeStation(145.0625e6, Station::Kind::Carrier, 12),
                     // On for 0.3 s of every 0.8 s.
                     MakeStation(144.9750e6, Station::Kind::Fm, 18, 0.3, 0.5)};
    return plan;
}

const std::set<long long> kTruth = {144950000, 145037500, 145062500, 144975000};

void WriteScanDirectory(const testing_support::TempDir& dir, const std::string& pauseBusy = "0.1") {
    scenario::IniFields ini;
    // Inside what the recording holds (144.899-145.101 MHz).
    ini.frequency = "1449125";
    ini.lowLimit = "1449125";
    ini.highLimit = "1450875";
    ini.sound = "soundoff";
    ini.pauseScan = "0";
    ini.pauseBusy = pauseBusy;
    ini.priorityInterval = "0";
    dir.Write("mok.ini", scenario::IniText(ini));
    dir.Write("mok.mem", "9999000,\"END\",\"FM-N\",\" END\"\r\n");
}

struct FormatCase {
    const char* name;
    SampleFormat format;
    bool sigmf;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Writes the truth's recording in a format; the --source and its options.
std::vector<std::string> Record(const testing_support::TempDir& dir, const FormatCase& c, double seconds) {
    const std::string base = (dir.Path() / "rec").string();
    if (c.sigmf) {
        iqsynth::WriteSigmf(Truth(), seconds, c.format, base);
        return {"--receiver", "sdr", "--source", base + ".sigmf-meta"};
    }
    const std::string file = base + c.name;
    iqsynth::WriteRaw(Truth(), seconds, c.format, file);
    return {"--receiver", "sdr", "--source", file, "--sample-rate", "240k", "--centre", "145M"};
}

class ScanOfARecording : public ::testing::TestWithParam<FormatCase> {};

// ADD AUT on, PAUSE BUSY 0.1 (two readings, then on): after a few seconds
// of sweeps the memory file holds the truth's channels and no other, and no
// reading was busy anywhere else.
TEST_P(ScanOfARecording, StopsOnExactlyTheBusyChannelsOfItsTruth) {
    testing_support::TempDir dir;
    WriteScanDirectory(dir);
    auto args = Record(dir, GetParam(), 4.0);
    args.insert(args.end(), {"--iq-speed", "max", "--hit-log", "none"});
    const auto r = scenario::Run(dir, "wait 0.05\nkey Alt-F3\nkey Alt-F2\nwait 3.5\n", "", args);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(BusyChannels(r), kTruth);
    EXPECT_EQ(Stored(dir), kTruth);
}

INSTANTIATE_TEST_SUITE_P(Formats, ScanOfARecording,
                         ::testing::Values(FormatCase{".cu8", SampleFormat::CU8, false},
                                           FormatCase{".cs8", SampleFormat::CS8, false},
                                           FormatCase{".cs16", SampleFormat::CS16, false},
                                           FormatCase{".cf32", SampleFormat::CF32, false},
                                           FormatCase{"SigMF ci16_le", SampleFormat::CS16, true}),
                         testing_support::PrintedName());

// The recording's sample time is the clock: the same file and script give
// the same run, reading for reading, however fast the machine is.
TEST(SdrHeadless, TheSameRecordingAndScriptGiveTheSameRun) {
    std::vector<std::string> logs;
    std::vector<std::string> memories;
    for (const char* speed : {"max", "1"}) {
        testing_support::TempDir dir;
        WriteScanDirectory(dir);
        auto args = Record(dir, {".cu8", SampleFormat::CU8, false}, 2.0);
        args.insert(args.end(), {"--iq-speed", speed});
        const auto r = scenario::Run(dir, "wait 0.05\nkey Alt-F3\nkey Alt-F2\nwait 1.7\n", "", args);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        std::string log;
        for (const auto& line : r.serialLog) log += line + "\n";
        logs.push_back(log);
        memories.push_back(dir.Read("mok.mem"));
        if (std::string(speed) == "1") {
            EXPECT_GT(r.realSeconds, 1.7);  // real time: as long as the script
        }
    }
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(memories[0], memories[1]);
    EXPECT_GT(logs[0].size(), 1000u);
}

// A recording played to its end stops the scan with one message.
TEST(SdrHeadless, ARecordingThatEndsStopsTheScanWithOneMessage) {
    testing_support::TempDir dir;
    WriteScanDirectory(dir, "-1");  // never holds: the scan runs on until the end
    auto args = Record(dir, {".cs16", SampleFormat::CS16, false}, 0.5);
    args.insert(args.end(), {"--iq-speed", "max"});
    // The notice of the DC channel takes the first second; the end comes in it.
    const auto r =
        scenario::Run(dir, "wait 0.05\nkey Alt-F2\nwait 1.5\ndump during.txt\nwait 1.5\n", "", args);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(dir.Read("during.txt").find("END OF RECORDING"), std::string::npos) << dir.Read("during.txt");
    EXPECT_NE(r.textDump.find("AF2 off"), std::string::npos);
    const auto readings = Readings(r);
    ASSERT_FALSE(readings.empty());
    // Scanning readings stop at the end; only the idle panel's looks follow.
    int tunesAfter = 0;
    for (const auto& line : r.serialLog)
        if (line.find(" tune ") != std::string::npos && std::stod(line) > 1.2) ++tunesAfter;
    EXPECT_EQ(tunesAfter, 0);
}

// A recording named on the command line is found from where mok was
// started, not from the working directory --dir names.
TEST(SdrHeadless, ARelativeRecordingIsTakenFromWhereMokStarted) {
    testing_support::TempDir dir;  // the current directory
    std::filesystem::create_directories(dir.Path() / "work");
    WriteScanDirectory(dir);
    std::filesystem::copy(dir.Path() / "mok.ini", dir.Path() / "work" / "mok.ini");
    std::filesystem::copy(dir.Path() / "mok.mem", dir.Path() / "work" / "mok.mem");
    iqsynth::WriteRaw(Truth(), 1.0, SampleFormat::CU8, (dir.Path() / "here.cu8").string());
    const auto r =
        scenario::Run(dir, "wait 0.05\nkey Alt-F2\nwait 0.5\n", "",
                      {"--dir", (dir.Path() / "work").string(), "--receiver", "sdr", "--source", "here.cu8",
                       "--sample-rate", "240k", "--centre", "145M", "--iq-speed", "max"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_FALSE(BusyChannels(r).empty());
}

struct BadOption {
    const char* name;
    std::vector<std::string> args;
    std::string conf;  // mok.conf, when not empty
    std::string expected;
};

void PrintTo(const BadOption& c, std::ostream* os) { *os << c.name; }

class RefusedOption : public ::testing::TestWithParam<BadOption> {};

// A bad value, a device that is not there, a file that is not IQ: one line, exit 2.
TEST_P(RefusedOption, OneLineAndExitTwo) {
    testing_support::TempDir dir;
    WriteScanDirectory(dir);
    dir.Write("notes.txt", "hello\n");
    if (!GetParam().conf.empty()) dir.Write("mok.conf", GetParam().conf);
    std::vector<std::string> args = {"--receiver", "sdr"};
    for (const auto& a : GetParam().args) args.push_back(a == "DIR" ? dir.Path().string() : a);
    const auto r = scenario::Run(dir, "wait 0.1\n", "", args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find(GetParam().expected), std::string::npos) << r.stderrText;
    EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedOption,
    ::testing::Values(
        BadOption{"speed", {"--iq-speed", "0"}, "", "--iq-speed wants 1 (real time)"},
        BadOption{"gain", {"--gain", "loud"}, "", "--gain wants auto or a gain in dB"},
        BadOption{"rate", {"--sample-rate", "fast"}, "", "--sample-rate wants samples a second"},
        BadOption{"retune", {"--retune", "sometimes"}, "", "--retune must be outside or every"},
        BadOption{"not iq", {"--source", "notes.txt"}, "", "is not soapy:ARGS"},
        BadOption{"no port", {"--source", "rtl_tcp:"}, "", "is not rtl_tcp:HOST:PORT"},
        BadOption{"raw without centre",
                  {"--source", "x.cu8", "--sample-rate", "2.4M"},
                  "",
                  "needs --sample-rate and --centre"},
        BadOption{"no device", {"--source", "soapy:driver=nonesuch"}, "", "not found (see mok --list-sdr)"},
        BadOption{"no server",
                  {"--source", "rtl_tcp:127.0.0.1:1", "--timeout", "0.2"},
                  "",
                  "rtl_tcp server at 127.0.0.1:1"},
        BadOption{"conf", {}, "iq-speed=fast\n", "mok.conf:1: iq-speed wants 1 (real time)"}),
    testing_support::PrintedName());

// The tests' rtl_tcp server: what the client set, logged.
struct ServerLog {
    std::vector<long long> centres;  // 0x01 commands
    int connects = 0;
    std::vector<std::string> lines;
};

ServerLog ReadServerLog(const std::string& path) {
    ServerLog log;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        log.lines.push_back(line);
        if (line == "connect") ++log.connects;
        if (line.rfind("01 ", 0) == 0) log.centres.push_back(std::atoll(line.c_str() + 3));
    }
    return log;
}

iqsynth::Plan ServerTruth() {
    iqsynth::Plan plan;
    plan.stations = {
        MakeStation(144.6125e6, Station::Kind::Fm, 20), MakeStation(144.8000e6, Station::Kind::Am, 18),
        MakeStation(145.0375e6, Station::Kind::Fm, 15), MakeStation(145.2500e6, Station::Kind::Carrier, 15)};
    return plan;
}

const std::set<long long> kServerTruth = {144612500, 144800000, 145037500, 145250000};

// A scan of 144.5-145.3 MHz through windows of 250 kS/s: the server is
// retuned only when the scan leaves a window, a few times a sweep, and no
// busy reading lands anywhere but on the truth's channels.
TEST(SdrRtlTcp, RetunesOnlyWhenTheScanLeavesTheWindow) {
    testing_support::TempDir dir;
    dir.Write("plan.txt", iqsynth::PlanText(ServerTruth()));
    const std::string serverLog = (dir.Path() / "server.log").string();
    sdrtest::RtlTcpServer server(MOK_RTL_TCP_SERVER, (dir.Path() / "plan.txt").string(), serverLog);
    ASSERT_TRUE(server.Running());
    scenario::IniFields ini;
    ini.frequency = "1445000";
    ini.lowLimit = "1445000";
    ini.highLimit = "1453000";
    ini.sound = "soundoff";
    ini.pauseScan = "0";
    ini.pauseBusy = "-1";  // the scan never holds: every channel is read in turn
    ini.priorityInterval = "0";
    dir.Write("mok.ini", scenario::IniText(ini));
    dir.Write("mok.mem", "9999000,\"END\",\"FM-N\",\" END\"\r\n");
    const auto r =
        scenario::Run(dir, "wait 0.1\nkey Alt-F2\nwait 4\n", "",
                      {"--receiver", "sdr", "--source", server.Source(), "--sample-rate", "250000"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const ServerLog log = ReadServerLog(serverLog);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.connects, 1);
    // The client's settings: rate, centre, automatic gain, no correction, AGC.
    ASSERT_GE(log.lines.size(), 7u);
    EXPECT_EQ(log.lines[1], "02 250000");
    EXPECT_EQ(log.lines[3], "03 0");
    EXPECT_EQ(log.lines[5], "08 1");
    int tunes = 0;
    for (const auto& line : r.serialLog) tunes += line.find(" tune ") != std::string::npos;
    const std::size_t sweeps = static_cast<std::size_t>(tunes / 65);
    ASSERT_GE(sweeps, 2u) << tunes;
    // 800 kHz in windows of about 100 kHz each: some 8 retunes a sweep,
    // where a receiver of one channel retunes 65 times.
    EXPECT_LE(log.centres.size(), (sweeps + 1) * 10) << tunes;
    EXPECT_GE(log.centres.size(), sweeps * 5);
    EXPECT_EQ(BusyChannels(r), kServerTruth);
}

// The server stops and comes back: the link says RECEIVER NOT CONNECTED,
// looks for it again, and scans on without a restart.
TEST(SdrRtlTcp, RecoversWhenTheServerRestarts) {
    testing_support::TempDir dir;
    dir.Write("plan.txt", iqsynth::PlanText(ServerTruth()));
    const std::string plan = (dir.Path() / "plan.txt").string();
    const std::string firstLog = (dir.Path() / "first.log").string();
    const std::string secondLog = (dir.Path() / "second.log").string();
    auto server = std::make_unique<sdrtest::RtlTcpServer>(MOK_RTL_TCP_SERVER, plan, firstLog);
    ASSERT_TRUE(server->Running());
    const int port = server->Port();
    scenario::IniFields ini;
    ini.frequency = "1446125";
    ini.lowLimit = "1446000";
    ini.highLimit = "1446250";
    ini.sound = "soundoff";
    ini.pauseScan = "0";
    ini.pauseBusy = "-1";
    ini.priorityInterval = "0";
    dir.Write("mok.ini", scenario::IniText(ini));
    dir.Write("mok.mem", "9999000,\"END\",\"FM-N\",\" END\"\r\n");
    std::thread restart([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        server->Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        server = std::make_unique<sdrtest::RtlTcpServer>(MOK_RTL_TCP_SERVER, plan, secondLog, port);
    });
    const auto r =
        scenario::Run(dir, "wait 0.1\nkey Alt-F2\nwait 6\n", "",
                      {"--receiver", "sdr", "--source", server->Source(), "--sample-rate", "250000"});
    restart.join();
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_TRUE(server->Running());
    const ServerLog second = ReadServerLog(secondLog);
    EXPECT_EQ(second.connects, 1);
    ASSERT_FALSE(second.centres.empty());
    // The station is busy before the stop and after the return, quiet
    // between while the link is lost, and never anywhere else.
    double previous = -1, gap = 0, before = 0;
    int busyAfter = 0;
    for (const auto& x : Readings(r)) {
        if (!x.busy) continue;
        EXPECT_EQ(x.hz, 144612500);
        if (previous >= 0 && x.time - previous > gap) {
            gap = x.time - previous;
            before = previous;
        }
        previous = x.time;
    }
    for (const auto& x : Readings(r)) busyAfter += x.busy && x.time > before + gap - 1e-9;
    EXPECT_GT(gap, 0.8);
    EXPECT_GT(before, 0.5);
    EXPECT_GT(busyAfter, 10);
}

}  // namespace
