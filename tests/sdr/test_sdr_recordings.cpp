// The real program recording the hits of an SDR recording: the link's
// samples demodulated beside it, each hit a file of the burst, the pre-roll
// and the hang; a burst shorter than the minimum leaves none.
#if defined(MOK_HAVE_SOUND) && defined(MOK_HAVE_DSP)
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Scenario.h"
#include "platform/sound/SoundFile.h"
#include "sdr_support/IqSynth.h"
#include "support_fixture/Fixture.h"

namespace {

// A newline at the end of the text adds no empty last entry, so the size of the result is the
// number of rows.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SdrRecordings, EachHitIsItsBurstWithPreRollAndHang) {
    testing_support::TempDir dir;
    scenario::IniFields ini;
    // Counted in steps of 100 Hz: 1450125 is 145.0125 MHz, the station's frequency below and that
    // of the one memory record before END.
    ini.frequency = "1450125";
    ini.sound = "soundoff";
    ini.pauseScan = "0";
    ini.priorityInterval = "0";
    dir.Write("mok.ini", scenario::IniText(ini));
    dir.Write("mok.mem", "1450125,\"NET\",\"FM-N\",\" Club\"\r\n9999000,\"END\",\"FM-N\",\" END\"\r\n");
    iqsynth::Plan plan;
    plan.sampleRate = 240000;
    plan.centreHz = 145e6;
    iqsynth::Station station = iqsynth::MakeStation(145.0125e6, iqsynth::Station::Kind::Fm, 25);
    // Start and end in seconds: bursts of 2.0, 0.3 and 1.2 s, with only the middle one too short
    // to keep.
    const std::vector<std::pair<double, double>> bursts = {{1.0, 3.0}, {4.5, 4.8}, {6.0, 7.2}};
    station.bursts = bursts;
    plan.stations = {station};
    // The 9 s outlast the script's 8.5 s wait, and the last burst, over at 7.2 s, has its 1 s hang
    // done by 8.2 s.
    iqsynth::WriteSigmf(plan, 9.0, sdr::SampleFormat::CS16, (dir.Path() / "rec").string());
    const auto r = scenario::Run(dir, "wait 8.5\n", "",
                                 {"--receiver", "sdr", "--source", (dir.Path() / "rec.sigmf-meta").string(),
                                  "--iq-speed", "max", "--record", "audio", "--record-format", "wav"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const auto rows = Lines(dir.Read("hits.csv"));
    // A heading and one row for each burst: the short one is still logged as a hit, only without a
    // file.
    ASSERT_EQ(rows.size(), 4u) << dir.Read("hits.csv");
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        const std::string& row = rows[i + 1];
        // The file name is the last field, so a row that ends in its comma gives an empty string.
        const std::string file = row.substr(row.rfind(',') + 1);
        if (i == 1) {
            EXPECT_EQ(file, "") << "0.3 s is shorter than the minimum";
            continue;
        }
        ASSERT_FALSE(file.empty()) << row;
        EXPECT_TRUE(file.starts_with("audio/1994-12-21/1006")) << file;
        EXPECT_TRUE(file.ends_with("_145.012500_Club.wav")) << file;
        const auto info = sound::ReadSoundInfo((dir.Path() / file).string());
        ASSERT_TRUE(info) << file;
        const double burst = bursts[i].second - bursts[i].first;
        // Burst, pre-roll and hang: 2.0 + 0.5 + 1.0 = 3.5 s for the first file, 2.7 s for the
        // last.
        EXPECT_NEAR(info->seconds, burst + 0.5 + 1.0, 0.05) << row;
    }
    // Counts every entry of the day's directory, so a leftover from the short burst would fail
    // here even though its row names no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "audio" / "1994-12-21"),
                            std::filesystem::directory_iterator()),
              2);
}

}  // namespace
#endif
