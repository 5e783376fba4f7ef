// The program with a real sound input: a private PulseAudio whose null
// sink's monitor is the default input, a tone pattern played into it, the
// simulated receiver's station on and off at the same times. One file per
// hit with the tone where the pattern puts it; a folder nobody may write
// loses only the recordings; a kill during a recording leaves no broken
// file, and the next run names what was kept.
#if defined(MOK_HAVE_SOUND)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Scenario.h"
#include "platform/sound/SoundFile.h"
#include "support_fixture/PrivatePulse.h"
#include "support_fixture/Processes.h"
#include "support_fixture/ToneIq.h"

namespace {

namespace fs = std::filesystem;
using scenario::IniFields;
using scenario::IniText;

// A player takes its time to start: a WAV that begins with a marker (0.1 s
// of tone after 0.5 s of silence), and kMarkerLead seconds after the
// marker `cycles` times a 1 kHz tone for `on` seconds and silence for `off`.
constexpr double kMarkerLead = 2.0;
void WritePattern(const std::string& path, double on, double off, int cycles) {
    constexpr int kRate = 48000;
    constexpr double lead = 0.5 + kMarkerLead;
    std::vector<float> samples(static_cast<std::size_t>((lead + cycles * (on + off)) * kRate), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate - lead;
        const bool marker = t >= -kMarkerLead && t < 0.1 - kMarkerLead;
        if (marker || (t >= 0 && std::fmod(t, on + off) < on))
            samples[i] = static_cast<float>(0.5 * std::sin(6.283185307179586 * 1000 * t));
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    sound::SoundWriter writer;
    ASSERT_FALSE(writer.Open(fd, *sound::FindFormat("wav"), kRate, {}));
    ASSERT_TRUE(writer.Write(samples.data(), samples.size()));
    ASSERT_TRUE(writer.Close());
    close(fd);
}

IniFields Ini() {
    IniFields f;
    f.sound = "soundoff";
    f.frequency = "1455000";
    return f;
}

// mok headless on the simulated receiver, recording from the default
// input, as root or as nobody; returns its PID (waited for by Wait).
pid_t Start(const testing_support::TempDir& dir, const std::string& script, const std::string& stations,
            const std::vector<std::string>& extra, bool asNobody, const std::string& binary) {
    const std::string d = dir.Path().string();
    dir.Write("script.txt", script);
    dir.Write("stations.txt", stations);
    std::vector<std::string> args;
    if (asNobody) args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    for (const std::string& a :
         {binary, std::string("--headless"), std::string("--receiver"), std::string("sim"),
          std::string("--dir"), d, std::string("--script"), d + "/script.txt", std::string("--stations"),
          d + "/stations.txt", std::string("--audio-in"), std::string("default")})
        args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    return testing_support::Spawn(
        args, testing_support::SpawnOptions().Out("/dev/null").Err(d + "/stderr.txt").Truncate(0666));
}

int Wait(pid_t pid, double limit) { return testing_support::WaitExit(pid, limit); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Audio(const std::string& row) { return row.substr(row.rfind(',') + 1); }

class SoundCard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse.Failure().empty()) GTEST_SKIP() << "no private PulseAudio: " << pulse.Failure();
        setenv("PULSE_SERVER", pulse.Server().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        dir.Write("mok.ini", IniText(Ini()));
    }
    void TearDown() override {
        pulse.Stop(player);
        unsetenv("PULSE_SERVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    // The program starts as the pattern's cycles begin (heard by the
    // marker), its station's cycle with the tone's.
    void PlayThenStart(double on, double off, int cycles, const std::string& script,
                       const std::vector<std::string>& extra, bool asNobody = false,
                       const std::string& binary = MOK_BINARY) {
        WritePattern((dir.Path() / "pattern.wav").string(), on, off, cycles);
        listener = std::make_unique<testing_support::PrivatePulse::Listener>(pulse);
        player = pulse.Play((dir.Path() / "pattern.wav").string());
        ASSERT_GT(player, 0);
        for (int i = 0; i < 1000 && listener->FirstLoud() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(listener->FirstLoud(), 0) << "the player's marker never sounded";
        const double due = listener->FirstLoud() + kMarkerLead - 0.05;  // less the program's start
        std::this_thread::sleep_for(std::chrono::duration<double>(due - Seconds()));
        std::ostringstream station;
        station << "1455000,40," << on << "," << off << "\n";
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"--serial-log", (dir.Path() / "serial.log").string()});
        mok = Start(dir, script, station.str(), args, asNobody, binary);
        ASSERT_GT(mok, 0);
        // The program's clock: its first command block's time in the serial
        // log, against when the line appeared.
        for (int i = 0; i < 10000; ++i) {
            const std::string log = dir.Read("serial.log");
            const auto end = log.find('\n');
            if (end != std::string::npos) {
                started = Seconds() - std::stod(log.substr(0, end));
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_GT(started, 0) << "the program wrote no command block";
    }
    static double Seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // When the tone first sounded, on the program's clock.
    double ToneStart() const { return listener->FirstLoud() + kMarkerLead - started; }
    testing_support::PrivatePulse pulse;
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::PrivatePulse::Listener> listener;
    pid_t player = -1, mok = -1;
    double started = 0;
};

// On 1.5 s, off 2 s, three times: three hits, three files. Each file is
// the hit, the pre-roll and the hang long, and holds the tone where the
// pattern put it: the pre-roll begins 0.5 s before the hit, so the tone
// (the station's cycle, late by as much as the player started late) comes
// 0.5 s in and lasts as long as the station's turn.
TEST_F(SoundCard, OneFilePerHitWithTheToneWhereThePatternPutsIt) {
    PlayThenStart(1.5, 2.0, 3, "wait 10\n", {"--record", "rec", "--record-format", "wav"});
    ASSERT_EQ(Wait(mok, 30), 0) << dir.Read("stderr.txt");
    const double late = ToneStart();
    ASSERT_NEAR(late, 0, 0.3) << "the player and the program drifted apart";
    const auto rows = Lines(dir.Read("hits.csv"));
    ASSERT_EQ(rows.size(), 4u) << dir.Read("hits.csv");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string file = Audio(rows[i]);
        ASSERT_FALSE(file.empty()) << rows[i];
        int rate = 0;
        const auto audio = sound::ReadSamples((dir.Path() / file).string(), rate);
        ASSERT_TRUE(audio) << file;
        ASSERT_EQ(rate, 16000);
        auto rms = [&](double from, double to) {
            return testing_support::Rms(*audio, static_cast<std::size_t>(std::max(0.0, from) * rate),
                                        static_cast<std::size_t>(to * rate));
        };
        const double length = static_cast<double>(audio->size()) / rate;
        const double hit = std::stod(rows[i].substr(52, rows[i].find(',', 52) - 52));
        EXPECT_NEAR(length, hit + 0.5 + 1.0, 0.05) << rows[i];
        // Where the tone begins and ends in the file, to 10 ms.
        double onset = -1, end = -1;
        for (double x = 0; x + 0.01 <= length; x += 0.01) {
            if (rms(x, x + 0.01) < 0.2) continue;
            if (onset < 0) onset = x;
            end = x + 0.01;
        }
        // A hit ends when the station's turn does; one that opened late (the
        // first, at the program's first reading) began that much into it.
        const double expected = 0.5 - (1.5 - hit) + late;
        EXPECT_NEAR(onset, expected, 0.15) << rows[i] << " late " << late;
        EXPECT_NEAR(end, expected + 1.5, 0.15) << rows[i] << " late " << late;
    }
}

// The recording folder belongs to root and nobody runs the program: every
// hit is logged (with no file), the message comes once, the scan goes on.
TEST_F(SoundCard, AFolderNobodyMayWriteLosesOnlyTheRecordings) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as nobody";
    const fs::path rec = dir.Path() / "rec";
    fs::create_directory(rec);
    chmod(rec.c_str(), 0755);
    chmod(dir.Path().c_str(), 0777);
    const std::string binary = scenario::BinaryForNobody();
    std::string script;
    for (int i = 1; i <= 26; ++i) script += "wait 0.25\ndump d" + std::to_string(i) + ".txt\n";
    PlayThenStart(1.5, 2.0, 2, script,
                  {"--record", rec.string(), "--text-dump", (dir.Path() / "end.txt").string()}, true, binary);
    ASSERT_EQ(Wait(mok, 30), 0) << dir.Read("stderr.txt");
    const auto rows = Lines(dir.Read("hits.csv"));
    ASSERT_EQ(rows.size(), 3u) << dir.Read("hits.csv");
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(Audio(rows[i]), "") << rows[i];
    EXPECT_TRUE(fs::is_empty(rec));
    int shown = 0;
    for (int i = 1; i <= 26; ++i)
        if (dir.Read("d" + std::to_string(i) + ".txt").find("RECORDING NOT WRITTEN") != std::string::npos)
            ++shown;
    EXPECT_GE(shown, 3);  // a second of message
    EXPECT_LE(shown, 5);  // once
    EXPECT_NE(dir.Read("stderr.txt").find("recording not written"), std::string::npos)
        << dir.Read("stderr.txt");
}

// Killed 2.5 s into a hit that goes on: nothing under a final name, a
// temporary that plays; the next run (once it is old enough not to be a
// writer's) gives it its name.
TEST_F(SoundCard, AKillDuringARecordingLeavesAFileThatPlays) {
    PlayThenStart(60, 1, 1, "wait 60\n", {"--record", "rec"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(mok, SIGKILL);
    Wait(mok, 5);
    const fs::path day = dir.Path() / "rec" / "1994-12-21";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(day)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".part") << files[0];
    const auto info = sound::ReadSoundInfo(files[0].string());
    ASSERT_TRUE(info) << files[0];
    EXPECT_GT(info->seconds, 0.2);  // the encoder keeps the last second or two to itself
    const timespec old[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, files[0].c_str(), old, 0), 0);
    pulse.Stop(player);
    player = -1;
    // A station far away: no hit of its own.
    const pid_t again = Start(dir, "wait 0.5\n", "1000000\n", {"--record", "rec"}, false, MOK_BINARY);
    EXPECT_EQ(Wait(again, 20), 0) << dir.Read("stderr.txt");
    EXPECT_FALSE(fs::exists(files[0]));
    const auto named = sound::ReadSoundInfo((day / "100600_145.500000.mp3").string());
    ASSERT_TRUE(named);
    EXPECT_NEAR(named->seconds, info->seconds, 0.1);
}

// The devices SDL sees, and a recording with nothing to hear.
TEST_F(SoundCard, ListsTheDevicesAndRefusesARecordingWithoutSound) {
    const auto list = scenario::Run(dir, "", "", {"--list-audio"});
    EXPECT_EQ(list.exitCode, 0) << list.stderrText;
    EXPECT_NE(list.stdoutText.find("Sound outputs (--audio-out):\n  Null Output\n"), std::string::npos)
        << list.stdoutText;
    const auto refused = scenario::Run(dir, "wait 1\n", "", {"--record", "rec"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.stderrText.rfind("mok: --record needs sound: --audio-in DEVICE or default", 0), 0u)
        << refused.stderrText;
    EXPECT_FALSE(fs::exists(dir.Path() / "rec"));
}

}  // namespace
#endif
