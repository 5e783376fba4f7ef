// The recorder of hits on synthesized audio: the timeline keeps audio by
// time and channel; a recording in each format holds the stretch asked for
// with its tone where it was, its tags, under its name; a taken name is
// never written over; a folder that cannot be written loses that recording
// only and is told once; a recorder killed mid-file leaves a file that plays
// under its temporary name, which the next run names.
#ifdef MOK_HAVE_SOUND
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/sound/Recorder.h"
#include "platform/sound/SoundFile.h"
#include "platform/sound/Timeline.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/ToneIq.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRate = 16000;

// Audio of [from, to) seconds in blocks of 20 ms: a 1 kHz tone of amplitude
// 0.5 while tone(t), silence otherwise.
template <typename ToneAt>
void Feed(platform::AudioSink& sink, double from, double to, ToneAt tone, std::int64_t channel = -1) {
    constexpr std::size_t kBlock = 320;
    std::vector<float> samples(kBlock);
    for (auto n = static_cast<std::int64_t>(from * kRate); n < static_cast<std::int64_t>(to * kRate);
         n += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(n + static_cast<std::int64_t>(i)) / kRate;
            samples[i] = tone(t) ? static_cast<float>(0.5 * std::sin(6.283185307179586 * 1000 * t)) : 0.0f;
        }
        sink.Audio({samples.data(), kBlock, kRate, static_cast<double>(n) / kRate, channel});
    }
}

platform::RecordingRequest Request(const fs::path& folder, double start, const std::string& stem) {
    platform::RecordingRequest r;
    r.folder = folder.string();
    r.subfolder = "2026-12-21";
    r.stem = stem;
    r.startTime = start;
    r.title = "Tower 145.500000 MHz";
    r.frequency = "145.500000 MHz";
    r.mode = "FM-N";
    r.name = "Tower";
    r.group = "AIR";
    r.start = "2026-12-21T10:06:05+00:00";
    r.receiver = "sim";
    return r;
}

TEST(Timeline, KeepsAudioByTimeAndChannel) {
    sound::Timeline timeline(kRate, 1.0);
    const std::vector<float> ones(1600, 1.0f), twos(1600, 2.0f);
    timeline.Write({ones.data(), ones.size(), kRate, 0.5, 7});
    timeline.Write({twos.data(), twos.size(), kRate, 0.3, 9});  // a past handed over late
    EXPECT_EQ(timeline.Head(), 9600);
    std::vector<float> out(4800);
    EXPECT_EQ(timeline.Read(4800, out.size(), platform::kAnyChannel, out.data()), 0u);
    EXPECT_EQ(out[0], 2.0f);  // 0.3 s: the late past
    EXPECT_EQ(out[1599], 2.0f);
    EXPECT_EQ(out[1600], 0.0f);  // 0.4 s: nothing was written there
    EXPECT_EQ(out[3200], 1.0f);  // 0.5 s
    timeline.Read(8000, 1600, 9, out.data());
    EXPECT_EQ(out[0], 0.0f);  // channel 7's audio is not channel 9's
    // Older than the ring holds: lost, and said so.
    const std::vector<float> later(16000, 3.0f);
    timeline.Write({later.data(), later.size(), kRate, 1.2, 7});
    EXPECT_EQ(timeline.Read(8000, 100, platform::kAnyChannel, out.data()), 100u);
}

struct FormatCase {
    const char* word;
    double lengthSlack;  // seconds a lossy encoder may differ by
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.word; }

class RecorderFormats : public ::testing::TestWithParam<FormatCase> {};

// A hit from 2.0 to 3.0 s with a pre-roll of 0.5 s and a hang of 1 s: 2.5 s
// of file, the tone from 0.5 s to 1.5 s of it.
TEST_P(RecorderFormats, HoldTheStretchAskedForWithItsTags) {
    const FormatCase& c = GetParam();
    testing_support::TempDir dir;
    sound::RecorderOptions options;
    options.format = sound::FindFormat(c.word);
    ASSERT_NE(options.format, nullptr);
    sound::Recorder recorder(options);
    auto tone = [](double t) { return t >= 2.0 && t < 3.0; };
    Feed(recorder, 0, 2.0, tone);
    const auto id = recorder.Begin(Request(dir.Path(), 1.5, "100605_145.500000_Tower"));
    ASSERT_TRUE(id);
    EXPECT_EQ(recorder.FileOf(*id), std::string("2026-12-21/100605_145.500000_Tower.") + c.word);
    Feed(recorder, 2.0, 3.0, tone);
    recorder.End(*id, 4.0, true);
    // Audio comes in real time: the worker has taken the end long before
    // the next second of it (fed at once here, it could outrun the end).
    recorder.CatchUp();
    Feed(recorder, 3.0, 6.0, tone);
    recorder.Finish();
    std::string why;
    EXPECT_FALSE(recorder.TakeFailure(why)) << why;

    const fs::path file = dir.Path() / "2026-12-21" / (std::string("100605_145.500000_Tower.") + c.word);
    int rate = 0;
    const auto samples = sound::ReadSamples(file.string(), rate);
    ASSERT_TRUE(samples) << file;
    EXPECT_EQ(rate, kRate);
    EXPECT_NEAR(static_cast<double>(samples->size()) / rate, 2.5, 0.001 + c.lengthSlack);
    EXPECT_LT(testing_support::Rms(*samples, 0, 7200), 0.01);                 // the pre-roll's silence
    EXPECT_GT(testing_support::Rms(*samples, 8800, 23200), 0.3);              // the tone
    EXPECT_LT(testing_support::Rms(*samples, 24800, samples->size()), 0.01);  // the hang
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.channels, 1);
    const char* title = sf_get_string(f, SF_STR_TITLE);
    const char* comment = sf_get_string(f, SF_STR_COMMENT);
    EXPECT_STREQ(title, "Tower 145.500000 MHz");
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(std::string(comment),
              "frequency 145.500000 MHz, mode FM-N, name Tower, group AIR, start 2026-12-21T10:06:05+00:00, "
              "receiver sim");
    sf_close(f);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "2026-12-21"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderFormats,
                         ::testing::Values(FormatCase{"mp3", 0.01}, FormatCase{"flac", 0},
                                           FormatCase{"ogg", 0.01}, FormatCase{"wav", 0}),
                         testing_support::PrintedName());

// Two hits of one second on one channel: the second file gets its own
// name; a recording dropped (too short) leaves nothing.
TEST(Recorder, NeverWritesOverATakenName) {
    testing_support::TempDir dir;
    sound::RecorderOptions options;
    options.format = sound::FindFormat("wav");
    sound::Recorder recorder(options);
    auto always = [](double) { return true; };
    Feed(recorder, 0, 1, always);
    const auto first = recorder.Begin(Request(dir.Path(), 0.2, "100605_145.500000"));
    const auto second = recorder.Begin(Request(dir.Path(), 0.4, "100605_145.500000"));
    const auto dropped = recorder.Begin(Request(dir.Path(), 0.5, "100606_145.500000"));
    ASSERT_TRUE(first && second && dropped);
    recorder.End(*first, 0.6, true);
    recorder.End(*second, 0.8, true);
    recorder.End(*dropped, 0.7, false);
    Feed(recorder, 1, 2, always);
    recorder.Finish();
    const fs::path day = dir.Path() / "2026-12-21";
    EXPECT_TRUE(fs::exists(day / "100605_145.500000.wav"));
    EXPECT_TRUE(fs::exists(day / "100605_145.500000-2.wav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(day), fs::directory_iterator()), 2);
}

// The folder is a file: that recording is lost and told once; the next one
// to a good folder is written, and a failure after it is told again.
TEST(Recorder, AFolderThatCannotBeWrittenLosesOnlyItsRecording) {
    testing_support::TempDir dir;
    dir.Write("blocked", "a file, not a folder\n");
    sound::RecorderOptions options;
    options.format = sound::FindFormat("wav");
    sound::Recorder recorder(options);
    auto always = [](double) { return true; };
    double t = 0;
    auto take = [&](const fs::path& folder) {
        Feed(recorder, t, t + 0.5, always);
        const auto id = recorder.Begin(Request(folder, t, "100605_145.500000"));
        EXPECT_TRUE(id);
        recorder.End(*id, t + 0.4, true);
        Feed(recorder, t + 0.5, t + 1.0, always);
        recorder.Drain();
        t += 1.0;
    };
    std::string why;
    take(dir.Path() / "blocked");
    EXPECT_TRUE(recorder.TakeFailure(why));
    EXPECT_NE(why.find("blocked: not a folder"), std::string::npos) << why;
    take(dir.Path() / "blocked");
    EXPECT_FALSE(recorder.TakeFailure(why));  // the same spell: told once
    take(dir.Path() / "good");
    EXPECT_FALSE(recorder.TakeFailure(why));
    EXPECT_TRUE(fs::exists(dir.Path() / "good" / "2026-12-21" / "100605_145.500000.wav"));
    take(dir.Path() / "blocked");
    EXPECT_TRUE(recorder.TakeFailure(why));
}

class RecorderKilled : public ::testing::TestWithParam<const char*> {};

// Killed in the middle of a recording: nothing under the final name, a
// temporary that plays (or none); the next run names it. A temporary still
// locked by its writer is left alone.
TEST_P(RecorderKilled, LeavesAFileThatPlaysOrNone) {
    testing_support::TempDir dir;
    const std::string word = GetParam();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sound::RecorderOptions options;
        options.format = sound::FindFormat(word);
        options.settleSeconds = 0;
        sound::Recorder recorder(options);
        auto always = [](double) { return true; };
        Feed(recorder, 0, 0.5, always);
        recorder.Begin(Request(dir.Path(), 0, "100605_145.500000"));
        for (double t = 0.5; t < 600; t += 0.5) {
            Feed(recorder, t, t + 0.5, always);
            usleep(20000);
        }
        _exit(0);
    }
    const fs::path day = dir.Path() / "2026-12-21";
    auto part = [&]() -> fs::path {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(day, ec))
            if (e.path().extension() == ".part") return e.path();
        return {};
    };
    for (int i = 0; i < 300 && (part().empty() || fs::file_size(part()) < 40000); ++i) usleep(10000);
    ASSERT_FALSE(part().empty());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const fs::path left = part();
    EXPECT_FALSE(fs::exists(day / ("100605_145.500000." + word)));
    const auto info = sound::ReadSoundInfo(left.string());
    ASSERT_TRUE(info) << left;
    EXPECT_GT(info->frames, 0);
    // Young, so it may still be a writer's: left alone. Locked: left alone.
    EXPECT_EQ(sound::Recorder::FinishLeftovers(dir.Path().string()), 0);
    const timespec old[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, left.c_str(), old, 0), 0);
    {
        const int fd = open(left.c_str(), O_RDONLY);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        EXPECT_EQ(sound::Recorder::FinishLeftovers(dir.Path().string()), 0);
        close(fd);
    }
    EXPECT_EQ(sound::Recorder::FinishLeftovers(dir.Path().string()), 1);
    EXPECT_FALSE(fs::exists(left));
    const auto named = sound::ReadSoundInfo((day / ("100605_145.500000." + word)).string());
    ASSERT_TRUE(named);
    EXPECT_GT(named->frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderKilled, ::testing::Values("mp3", "flac", "wav"));

}  // namespace
#endif
