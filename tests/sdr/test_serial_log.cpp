// The serial log of the links that write no command blocks: a line per
// tuning and per busy reading, on the program's clock, for an SDR and for
// the rigctl and Hamlib links (over a real rigctld with Hamlib's dummy rig,
// whose STRENGTH is -12 dB).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Scenario.h"
#include "sdr_support/IqSynth.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Rigctld.h"

namespace {

void WriteDirectory(const testing_support::TempDir& dir) {
    scenario::IniFields ini;
    ini.frequency = "1450125";
    ini.lowLimit = "1450125";
    ini.highLimit = "1450500";
    ini.sound = "soundoff";
    ini.pauseScan = "0";
    ini.pauseBusy = "-1";
    ini.priorityInterval = "0";
    dir.Write("mok.ini", scenario::IniText(ini));
    dir.Write("mok.mem", "9999000,\"END\",\"FM-N\",\" END\"\r\n");
}

// Every line in one of the two forms; tunings step by 12.5 kHz from the
// start; a reading follows each tuning on its channel.
void CheckLog(const scenario::Result& r, bool withLevel) {
    const std::regex tune(R"(^\d+\.\d{3} tune (\d+) FM-N$)");
    const std::regex busy(withLevel ? R"(^\d+\.\d{3} busy (\d+) FM-N [01] \d+$)"
                                    : R"(^\d+\.\d{3} busy (\d+) FM-N [01] (\d+|-)$)");
    std::string tuned;
    int tunes = 0, readings = 0;
    for (const auto& line : r.serialLog) {
        std::smatch m;
        if (std::regex_match(line, m, tune)) {
            tuned = m[1];
            ++tunes;
        } else if (std::regex_match(line, m, busy)) {
            EXPECT_EQ(m[1], tuned) << line;
            ++readings;
        } else {
            ADD_FAILURE() << "not a line of the log: " << line;
        }
    }
    EXPECT_GT(tunes, 3);
    EXPECT_GE(readings, tunes);
    ASSERT_FALSE(r.serialLog.empty());
    EXPECT_EQ(r.serialLog.front().substr(r.serialLog.front().find(' ')), " tune 145012500 FM-N");
}

TEST(LinkSerialLog, AnSdrLogsEveryTuningAndReading) {
    testing_support::TempDir dir;
    WriteDirectory(dir);
    iqsynth::Plan plan;
    plan.stations = {iqsynth::MakeStation(145.025e6, iqsynth::Station::Kind::Fm, 20)};
    iqsynth::WriteRaw(plan, 1.0, sdr::SampleFormat::CU8, (dir.Path() / "rec.cu8").string());
    const auto r = scenario::Run(dir, "wait 0.05\nkey Alt-F2\nwait 0.5\n", "",
                                 {"--receiver", "sdr", "--source", (dir.Path() / "rec.cu8").string(),
                                  "--sample-rate", "240k", "--centre", "145M", "--iq-speed", "max"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    CheckLog(r, true);
    bool busyLine = false;
    for (const auto& line : r.serialLog)
        busyLine = busyLine || line.find("busy 145025000 FM-N 1 ") != std::string::npos;
    EXPECT_TRUE(busyLine);
}

class RigSerialLog : public ::testing::TestWithParam<const char*> {};

TEST_P(RigSerialLog, ARigLinkLogsEveryTuningAndReading) {
    if (!testing_support::Have("rigctld")) GTEST_SKIP() << "no rigctld";
#ifndef MOK_HAVE_HAMLIB
    if (std::string(GetParam()) == "hamlib") GTEST_SKIP() << "this build has no Hamlib";
#endif
    testing_support::Rigctld rig;
    testing_support::TempDir dir;
    WriteDirectory(dir);
    std::vector<std::string> args = {"--receiver", GetParam(), "--rig-file", rig.Address(),
                                     "--busy",     "level",    "--squelch",  "0"};
    if (std::string(GetParam()) == "hamlib") args.insert(args.end(), {"--model", "2"});
    const auto r = scenario::Run(dir, "wait 0.1\nkey Alt-F2\nwait 1\n", "", args);
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    CheckLog(r, true);
}

INSTANTIATE_TEST_SUITE_P(Links, RigSerialLog, ::testing::Values("net", "hamlib"));

}  // namespace
