// One recording per hit, through the hit log's events: the names; the SDR's
// path (the link's blocks, the demodulator, the recorder) with the scan
// moving and channels turning busy; a full disk that frees again.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "log/HitRecorder.h"
#include "log/HitRecordings.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/ToneIq.h"
#ifdef MOK_HAVE_SOUND
#include "platform/sound/Recorder.h"
#include "platform/sound/SoundFile.h"
#endif
#ifdef MOK_HAVE_DSP
#include "platform/dsp/DemodWorker.h"
#endif

namespace {

namespace fs = std::filesystem;

TEST(RecordingNames, SafeCharactersOnly) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Tower", "Tower"},
        {"/09: @AZ[ `az{", "09_AZ_az"},  // the ends of each range, and what lies just past them
        {"CAR 7, NORTH", "CAR_7_NORTH"},
        {"../../etc/passwd", "etc_passwd"},
        {"  \x81"
         "ber-Land \"x\"",
         "ber-Land_x"},  // CP437 u-umlaut is not safe
        {"***", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hitlog::SafeName(c.name), c.safe) << c.name;
    hitlog::Hit hit;
    hit.start.local = {2026, 12, 21, 9, 5, 7};
    hit.tuning = {1455125, "FM-N"};
    EXPECT_EQ(hitlog::RecordingDay(hit), "2026-12-21");
    EXPECT_EQ(hitlog::RecordingStem(hit), "090507_145.512500");
    hit.name = "CAR 7";
    EXPECT_EQ(hitlog::RecordingStem(hit), "090507_145.512500_CAR_7");
}

std::vector<std::string> LogLines(const testing_support::TempDir& dir) {
    std::vector<std::string> lines;
    std::istringstream in(dir.Read("hits.csv"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string AudioColumn(const std::string& row) { return row.substr(row.rfind(',') + 1); }

#if defined(MOK_HAVE_SOUND) && defined(MOK_HAVE_DSP)

struct Kept : platform::AudioSink {
    std::mutex mutex;
    std::vector<platform::AudioBlock> blocks;
    void Audio(const platform::AudioBlock& block) override {
        std::lock_guard<std::mutex> lock(mutex);
        blocks.push_back(block);
        blocks.back().samples = nullptr;
    }
};

class SdrRecordings : public testing_support::HeadlessTest {};

// A 2.4 MS/s window at 145 MHz. The scan steps through the window (a
// channel a block, nothing retuned) and comes to 145.3 MHz at 1.0 s, where
// a station with a 1 kHz tone is on from 0.8 to 2.8 s, 4.0 to 4.3 s (too
// short) and 6.0 to 7.2 s. The pass reads the busy line every 0.1 s, so a
// hit opens up to 0.1 s after the link heard the carrier.
TEST_F(SdrRecordings, OneFilePerHitWithItsPreRollAndHang) {
    constexpr double kRate = 1.2e6, kCentre = 145e6, kChannel = 145.3e6;
    constexpr std::size_t kBlock = 16384;
    const std::vector<std::pair<double, double>> bursts = {{0.8, 2.8}, {4.0, 4.3}, {6.0, 7.2}};
    auto on = [&](double t) {
        for (const auto& [from, to] : bursts)
            if (t >= from && t < to) return true;
        return false;
    };
    std::vector<testing_support::ToneStation> stations;
    for (const auto& [from, to] : bursts)
        stations.push_back(
            {testing_support::ToneStation::Kind::Fm, kChannel - kCentre, 1000, 2500, 0, 0.02, from, to});
    testing_support::ToneIq iq(kRate, stations);

    sound::RecorderOptions recorderOptions;
    recorderOptions.format = sound::FindFormat("wav");
    sound::Recorder recorder(recorderOptions);
    Kept speaker;
    dsp::DemodWorker demod(&speaker, &recorder);
    hitlog::Recorder log((dir.Path() / "hits.csv").string(), "sdr");
    hitlog::RecordingOptions options;
    options.folder = (dir.Path() / "rec").string();
    options.logFolder = dir.Path().string();
    options.perChannel = true;
    hitlog::HitRecordings recordings(options);
    recordings.Use(recorder);
    log.Listen(recordings);
    ctx.hitLog = &log;
    st.shownName = " Tower              ";
    st.lastSentMode = "FM-N";

    double nextPass = 0.05;
    while (ctx.io.clock.Monotonic() < 9.0) {
        const double t = ctx.io.clock.Monotonic();
        const bool arrived = t >= 1.0;
        const double tuned = arrived ? kChannel : 145.1e6 + 12500.0 * std::fmod(std::floor(t * 146.0), 16);
        if (static_cast<float>(tuned / 100) != st.lastSentFrequency) {
            st.frequency = static_cast<float>(tuned / 100);
            hitlog::NoteRetune(ctx);
            st.lastSentFrequency = st.frequency;
        }
        const auto samples = iq.Next(t, kBlock);
        sdr::IqBlock b;
        b.samples = samples.data();
        b.count = kBlock;
        b.sampleRate = kRate;
        b.centreHz = kCentre;
        b.startTime = t;
        b.settled = true;
        b.channelHz = tuned;
        b.modeIndex = 4;
        b.busy = arrived && on(t);
        demod.Take(b);
        demod.Drain();
        if (t >= nextPass) {
            hitlog::NoteBusyLine(ctx, b.busy);
            nextPass += 0.1;
        }
        ctx.io.clock.Sleep(kBlock / kRate);
    }
    demod.Stop();
    recorder.Finish();

    // Nothing reached the sound card while the scan moved or the channel was quiet.
    const double delay = dsp::Demodulator(dsp::Mode::FmN, kRate).DelaySeconds();
    for (const auto& block : speaker.blocks) {
        EXPECT_GE(block.startTime + delay, 1.0 - 1e-6);
        EXPECT_TRUE(on(block.startTime + delay + 1e-6)) << block.startTime;
    }
    const auto lines = LogLines(dir);
    ASSERT_EQ(lines.size(), 4u);  // the header and three hits
    EXPECT_EQ(AudioColumn(lines[1]), "rec/1994-12-21/100601_145.300000_Tower.wav");
    EXPECT_EQ(AudioColumn(lines[2]), "");  // 0.3 s: shorter than the minimum
    EXPECT_EQ(AudioColumn(lines[3]), "rec/1994-12-21/100606_145.300000_Tower.wav");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.Path() / "rec" / "1994-12-21"), fs::directory_iterator()),
        2);

    struct Expect {
        int line;
        double opened;  // when the pass saw it
        double closed;
        double toneFrom;  // in the file
    } expects[] = {{1, 1.05, 2.85, 0.25}, {3, 6.05, 7.25, 0.45}};
    for (const auto& e : expects) {
        int rate = 0;
        const auto audio = sound::ReadSamples((dir.Path() / AudioColumn(lines[e.line])).string(), rate);
        ASSERT_TRUE(audio);
        const double seconds = static_cast<double>(audio->size()) / rate;
        // The hit as the log counts it, the pre-roll and the hang.
        std::istringstream row(lines[e.line]);
        std::string start, end, hitSeconds;
        std::getline(row, start, ',');
        std::getline(row, end, ',');
        std::getline(row, hitSeconds, ',');
        EXPECT_NEAR(seconds, std::stod(hitSeconds) + 0.5 + 1.0, 0.05) << lines[e.line];
        EXPECT_NEAR(seconds, e.closed - e.opened + 1.5, 0.05);
        // The tone from where the burst began, also before the scan came
        // (the first hit) and before the pass saw it: the first syllable.
        auto part = [&](double from, double to) {
            return std::vector<float>(audio->begin() + static_cast<std::ptrdiff_t>(from * rate),
                                      audio->begin() + static_cast<std::ptrdiff_t>(to * rate));
        };
        EXPECT_LT(testing_support::ToneOverRest(part(0, e.toneFrom - 0.05), rate, 1000), 0);
        EXPECT_GE(testing_support::ToneOverRest(part(e.toneFrom + 0.05, e.toneFrom + 0.3), rate, 1000), 20.0);
        const double toneTo = e.toneFrom + (e.line == 1 ? 2.0 : 1.2);
        EXPECT_GE(testing_support::ToneOverRest(part(toneTo - 0.3, toneTo - 0.05), rate, 1000), 20.0);
        EXPECT_LT(testing_support::ToneOverRest(part(toneTo + 0.05, seconds), rate, 1000), 0);
    }
}

#endif

#ifdef MOK_HAVE_SOUND

// A small file system as the recording folder: the log (elsewhere) keeps
// every hit; the recordings that do not fit are told once; once there is
// room again, recordings are written again.
class FullDisk : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        mount_ = dir.Path() / "small";
        fs::create_directory(mount_);
        const std::string command = "mount -t tmpfs -o size=160k tmpfs '" + mount_.string() + "' 2>/dev/null";
        if (geteuid() != 0 || std::system(command.c_str()) != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) std::system(("umount '" + mount_.string() + "'").c_str());
    }
    fs::path mount_;
    bool mounted_ = false;
};

TEST_F(FullDisk, LosesOnlyRecordingsAndUsesTheRoomThatComesBack) {
    sound::RecorderOptions recorderOptions;
    recorderOptions.format = sound::FindFormat("wav");  // 32 kB a second: the disk holds about 5 s
    sound::Recorder recorder(recorderOptions);
    hitlog::Recorder log((dir.Path() / "hits.csv").string(), "sim");
    hitlog::RecordingOptions options;
    options.folder = mount_.string();
    options.logFolder = dir.Path().string();
    hitlog::HitRecordings recordings(options);
    recordings.Use(recorder);
    log.Listen(recordings);
    ctx.hitLog = &log;
    st.lastSentFrequency = 1455000;
    st.lastSentMode = "FM-N";
    std::vector<float> noise(320);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = 0.3f * static_cast<float>(std::sin(i * 0.7));
    // Five hits of 1.5 s, each 3 s of file; the room comes back before the fifth.
    std::vector<double> messageTime;
    std::vector<double> played;  // seconds of each hit's file, when it has one
    auto seconds = [&](const std::string& row) {
        const std::string audio = AudioColumn(row);
        if (audio.empty()) return 0.0;
        const auto info = sound::ReadSoundInfo((dir.Path() / audio).string());
        EXPECT_TRUE(info) << "the row names a file that does not play: " << audio;
        return info ? info->seconds : 0.0;
    };
    for (int hit = 0; hit < 5; ++hit) {
        if (hit == 4) {
            recorder.CatchUp();
            for (const auto& row : LogLines(dir)) {
                if (row.starts_with("start")) continue;
                played.push_back(seconds(row));
            }
            for (const auto& e : fs::recursive_directory_iterator(mount_))
                if (e.is_regular_file()) fs::remove(e.path());
        }
        for (int step = 0; step < 250; ++step) {  // 5 s in steps of 20 ms
            const double t = ctx.io.clock.Monotonic();
            recorder.Audio({noise.data(), noise.size(), 16000, t, platform::kAnyChannel});
            if (step % 10 == 0) recorder.CatchUp();
            hitlog::NoteBusyLine(ctx, step < 75);
            const double before = ctx.io.clock.Monotonic();
            hitlog::NoteState(ctx);  // the end of a pass: a listener's message is shown
            if (ctx.io.clock.Monotonic() - before > 0.5) messageTime.push_back(before);
            ctx.io.clock.Sleep(0.02);
        }
    }
    recorder.Finish();
    const auto lines = LogLines(dir);
    ASSERT_EQ(lines.size(), 6u);  // every hit is in the log
    for (std::size_t i = 5; i < lines.size(); ++i) played.push_back(seconds(lines[i]));
    ASSERT_EQ(played.size(), 5u);
    EXPECT_NEAR(played[0], 3.0, 0.01);
    // The disk filled: a file cut short (kept as far as it plays) or none.
    EXPECT_LT(played[1] + played[2] + played[3], 3 * 3.0 - 2.0);
    EXPECT_NEAR(played[4], 3.0, 0.01);  // room again
    EXPECT_EQ(messageTime.size(), 1u);  // told once
    for (const auto& e : fs::recursive_directory_iterator(mount_))
        EXPECT_NE(e.path().extension(), ".part") << e.path();  // nothing half written stays
}

#endif

}  // namespace
