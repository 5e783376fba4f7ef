// The SDR link's pace and detection, side by side in one run. The real
// program scans 144-146 MHz in 12.5 kHz steps (PAUSE SCAN 0; PAUSE BUSY -1,
// so the scan never holds and every check is logged) over 2.4 MS/s
// recordings of the tests' synthesizer, whose truth is known:
//   BM_ScanRate/headless|window/outside|every: channel checks a second with
//     the recording played in real time, headless and in the window under
//     Xvfb, the link retuning only when the channel leaves the window
//     (outside) or for every channel as receivers of one channel do (every);
//     also the CPU the program used (cores).
//   BM_RetuneRatio: outside / every, headless and window.
//   BM_ScanRatePublishing/0|1: the headless real-time scan without and with
//     its hits published to a local mosquitto, and the ratio.
//   BM_Bursts: 200 ms bursts at 10-20 dB over the noise at random channels
//     and times: the share found (a busy check on the channel in the burst).
//   BM_Noise: pure noise: stops (busy first checks of a channel) per 1000 checks.
//   BM_WrongChannel: stations at 10-30 dB going on and off: busy checks on
//     a channel where no station is on, among all busy checks.
//   BM_WeakBesideStrong: a 10 dB station three channels from a 45 dB one.
//   BM_MemoryOverARun: the tests' rtl_tcp server at 2.4 MS/s for
//     MOK_BENCH_SDR_MINUTES (default 10) minutes of scanning: resident memory
//     at the start, the end and its most.
// Run: build-test/bench_sdr  (about 14 minutes with the default run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdr_support/IqSynth.h"
#include "sdr_support/TestServers.h"
#include "support_fixture/Mosquitto.h"

// Runs the real program over synthetic recordings and scores its serial log against the plan the
// recording was made from. Bench::Mok writes the settings, starts the program headless or on an
// Xvfb display, waits for its end and returns a Run whose readings come from ReadLog; each
// benchmark then counts those readings its own way. One Bench, reached through B(), keeps the
// recordings so that benchmarks can share them. The rates map carries results from the rate
// benchmarks to the ratios, so these depend on the order of registration. The memory benchmark
// starts the program itself, with a server as the source, because it samples the process while it
// runs.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using iqsynth::Station;
using Steady = std::chrono::steady_clock;

// At this rate a recording covers the centre plus and minus 1.2 MHz, 143.8 to 146.2 MHz, so the
// whole band of 144-146 MHz fits in it without moving the centre.
constexpr double kRate = 2.4e6;
constexpr double kCentre = 145e6;
constexpr double kChannel = 12500;

// One busy check from the serial log: the time in seconds as logged, the frequency in whole Hz.
struct Reading {
    double time;
    long long hz;
    bool busy;
    bool first;  // the first check after a tuning: what a stop is made of
};

// What one start of the program gave. An empty error means it ended by itself with exit code 0;
// the readings are filled in even when it failed later on.
struct Run {
    std::vector<Reading> readings;
    double wall = 0;
    double cpu = 0;  // user + system seconds
    // Stays -1 when the program could not be started or was ended by a signal.
    int exit = -1;
    std::string error;
};

// Turns the log into readings, skipping lines that do not begin with a time, a word and a
// frequency. A tune line marks the next busy line as the first check: tune, busy 0, busy 1 gives
// two readings, the first with first = true and the second with false. A missing file gives an
// empty list.
std::vector<Reading> ReadLog(const fs::path& file) {
    std::vector<Reading> out;
    std::ifstream in(file);
    bool tuned = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double t;
        std::string kind, mode;
        long long hz;
        int busy;
        if (!(words >> t >> kind >> hz)) continue;
        if (kind == "tune") tuned = true;
        if (kind == "busy" && words >> mode >> busy) {
            out.push_back({t, hz, busy == 1, tuned});
            tuned = false;
        }
    }
    return out;
}

// The settings file as 15 fields with CRLF ends. Frequencies are in units of 100 Hz, so 1440125 is
// 144.0125 MHz and the step 125 is 12.5 kHz. The low end is written twice, as the fourth and the
// sixth field.
std::string IniText(const std::string& low, const std::string& high) {
    const std::vector<std::string> fields = {"\"1\"",   "\"0\"", "\"mok.mem\"",  low,        "\"FM-N\"", low,
                                             high,      "125",   "\"soundoff\"", "\"echo\"", "-1",       "0",
                                             "1450000", "0",     "\"none\""};
    std::string s;
    for (const auto& f : fields) s += f + "\r\n";
    return s;
}

class Bench {
public:
    Bench() {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/mok-bench-sdr-XXXXXX";
        dir_ = mkdtemp(name);
    }
    ~Bench() {
        // With an error code remove_all reports trouble without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& Dir() const { return dir_; }

    // A recording of `seconds` of the plan, made once.
    std::string Recording(const std::string& name, const iqsynth::Plan& plan, double seconds) {
        // The name alone decides whether a recording is made again: a second call with the same
        // name but another plan or length gets the first file. So a name has to stand for one plan
        // and one length, as "band" does in its two uses.
        const std::string base = (dir_ / name).string();
        if (!fs::exists(base + ".sigmf-meta"))
            iqsynth::WriteSigmf(plan, seconds, sdr::SampleFormat::CU8, base);
        return base + ".sigmf-meta";
    }

    // mok headless with a script, or in the window on an Xvfb display.
    Run Mok(const std::string& low, const std::string& high, std::vector<std::string> args,
            double scanSeconds, const std::string& display = "") {
        // A fresh directory for each run, so that no reading comes from the log of an earlier one.
        const fs::path work = dir_ / ("run" + std::to_string(++runs_));
        fs::create_directories(work);
        std::ofstream(work / "mok.ini") << IniText(low, high);
        // A single memory far above the scanned ranges, so no channel of the scan has a record.
        std::ofstream(work / "mok.mem") << "9999000,\"END\",\"FM-N\",\" END\"\r\n";
        // Used by headless runs only; in the window the same scan is started and ended by real key
        // presses.
        std::ofstream(work / "script.txt") << "wait 0.1\nkey Alt-F2\nwait " << scanSeconds << "\n";
        std::vector<std::string> argv = {MOK_BINARY,
                                         "--dir",
                                         work.string(),
                                         "--receiver",
                                         "sdr",
                                         "--serial-log",
                                         (work / "serial.log").string(),
                                         "--hit-log",
                                         "none"};
        if (display.empty())
            argv.insert(argv.end(), {"--headless", "--script", (work / "script.txt").string()});
        argv.insert(argv.end(), args.begin(), args.end());
        // These pointers lead into argv's strings, so nothing may be added to argv from here on.
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // The environment is copied without the caller's DISPLAY. A headless run then has none,
        // and a window run gets the Xvfb one.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Error output goes to a file, whose first line becomes run.error if the program fails.
        posix_spawn_file_actions_addopen(&actions, 2, (work / "stderr.txt").c_str(), O_WRONLY | O_CREAT,
                                         0644);
        Run run;
        pid_t pid = -1;
        const auto start = Steady::now();
        if (posix_spawn(&pid, MOK_BINARY, &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid < 0) {
            run.error = "cannot start mok";
            return run;
        }
        if (!display.empty()) {
            // The window's scan is started and ended by keys, as an operator does.
            const std::string x = "DISPLAY=" + display + " timeout 20 xdotool ";
            // The search waits until the window exists, for at most the 20 s that timeout allows,
            // and head keeps one id if several windows match.
            const std::string find = x + "search --sync --classname mok 2>/dev/null | head -n1";
            std::string id;
            if (FILE* p = popen(find.c_str(), "r")) {
                char b[64] = {};
                if (fgets(b, sizeof b, p)) id = b;
                pclose(p);
            }
            while (!id.empty() && (id.back() == '\n')) id.pop_back();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::system((x + "windowfocus --sync " + id + " key alt+F2 >/dev/null 2>&1").c_str());
            std::this_thread::sleep_for(std::chrono::duration<double>(scanSeconds));
            // Read before Escape is sent, while the process surely still has its entry in /proc.
            // For a window run cpu thus ends with the scan, whereas wall goes on to the program's
            // end.
            run.cpu = CpuOf(pid);
            std::system((x + "windowfocus --sync " + id + " key Escape >/dev/null 2>&1").c_str());
        }
        int status = 0;
        rusage usage{};
        // A generous limit against a program that hangs: for a scan of 11 s it is 93 s from the
        // start.
        const auto limit = start + std::chrono::duration<double>(scanSeconds * 3 + 60);
        // wait4 returns the resource usage of this one child, where getrusage would add up all
        // children waited for so far. The 5 ms poll is also about how exact the wall time is.
        while (wait4(pid, &status, WNOHANG, &usage) != pid) {
            if (Steady::now() > limit) {
                kill(pid, SIGKILL);
                // The wait after the kill cannot be left out: it collects the child, which would
                // otherwise stay a zombie, and fills in its usage.
                wait4(pid, &status, 0, &usage);
                run.error = "mok did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run.wall = std::chrono::duration<double>(Steady::now() - start).count();
        if (display.empty())
            run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.readings = ReadLog(work / "serial.log");
        // An error set by the time limit is kept; otherwise the first line of the error output is
        // taken, or a fixed text if there is none.
        if (run.exit != 0 && run.error.empty()) {
            std::ifstream err(work / "stderr.txt");
            std::getline(err, run.error);
            if (run.error.empty()) run.error = "mok failed";
        }
        return run;
    }

    // User and system seconds used so far by a process that has not been waited for yet; a zombie
    // still has this file, a collected process does not.
    static double CpuOf(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The program's name stands in parentheses and may itself hold spaces or parentheses, so
        // counting starts after the last one. The +2 passes ") " and lands on field 3, which is
        // why the loop begins at 3; fields 14 and 15 are user and system time in clock ticks.
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    fs::path dir_;
    int runs_ = 0;
};

// Built at the first call and destroyed at program exit, so recordings and run directories last
// over all the benchmarks.
Bench& B() {
    static Bench bench;
    return bench;
}

// Channels 144-146 MHz but the one on the recording's centre (the DC spike).
std::vector<double> Channels() {
    std::vector<double> out;
    // The steps from 144.0125 to 145.9875 MHz are 159 channels, and 158 remain without the centre.
    // The scan limits 1440125 and 1459875 used below are the same two ends.
    for (double hz = 144.0125e6; hz < 146e6; hz += kChannel)
        if (std::abs(hz - kCentre) > 1) out.push_back(hz);
    return out;
}

// Stations at 10-30 dB across the band, each on and off on a cycle of its own.
iqsynth::Plan Band(int stations = 24) {
    iqsynth::Plan plan;
    plan.sampleRate = kRate;
    plan.centreHz = kCentre;
    // The fixed seed gives the same plan at each call. Callers rely on it: a cached recording has
    // to agree with a plan built again later.
    std::mt19937 random(21);
    auto channels = Channels();
    // Taking the first channels of a shuffled list gives each station a channel of its own. It
    // also means stations may not exceed the 158 channels there are.
    std::shuffle(channels.begin(), channels.end(), random);
    for (int i = 0; i < stations; ++i) {
        const auto kind = i % 3 == 0   ? Station::Kind::Am
                          : i % 3 == 1 ? Station::Kind::Fm
                                       : Station::Kind::Carrier;
        // The phase range of 0 to 7 s covers the longest possible cycle, 3 s on and 4 s off, so
        // the stations do not all begin together.
        std::uniform_real_distribution<double> snr(10, 30), on(0.5, 3), off(1, 4), phase(0, 7);
        plan.stations.push_back(
            iqsynth::MakeStation(channels[i], kind, snr(random), on(random), off(random), phase(random)));
    }
    return plan;
}

// 200 ms bursts at 10-20 dB, never two at once on a channel.
iqsynth::Plan Bursts(double seconds) {
    iqsynth::Plan plan;
    plan.sampleRate = kRate;
    plan.centreHz = kCentre;
    std::mt19937 random(22);
    const auto channels = Channels();
    std::uniform_int_distribution<std::size_t> pick(0, channels.size() - 1);
    // No burst starts in the first 1.5 s, and the last ends at least 0.3 s before the recording
    // does.
    std::uniform_real_distribution<double> snr(10, 20), when(1.5, seconds - 0.5);
    std::map<double, std::vector<std::pair<double, double>>> busy;
    // Aims at 8 bursts a second, 320 in 40 s. n grows only when a burst is accepted, so a refused
    // draw is made again.
    for (int n = 0; n < static_cast<int>(seconds * 8);) {
        const double hz = channels[pick(random)], t = when(random);
        bool clear = true;
        // Keeps more than 0.3 s free between bursts on one channel, so that a check can be matched
        // to one burst. With a burst from 10.0 to 10.2 s, a new one has to start after 10.5 s or
        // before 9.5 s.
        for (const auto& [a, b] : busy[hz]) clear = clear && (t > b + 0.3 || t + 0.2 < a - 0.3);
        if (!clear) continue;
        busy[hz].push_back({t, t + 0.2});
        Station s = iqsynth::MakeStation(hz, n % 2 ? Station::Kind::Fm : Station::Kind::Am, snr(random));
        s.bursts = {{t, t + 0.2}};
        plan.stations.push_back(s);
        ++n;
    }
    return plan;
}

std::vector<std::string> Args(const std::string& recording, std::vector<std::string> more) {
    std::vector<std::string> a = {"--source", recording};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Checks a second from the third second on (the first sweep meets the
// notice of the DC channel, a second on the message line).
double ChecksPerSecond(const Run& run, double from, double to) {
    // Counts all checks from `from` up to but not including `to`, repeated checks of a channel
    // too. With 3 and 10, 7000 readings are 1000 a second.
    int n = 0;
    for (const auto& r : run.readings) n += r.time >= from && r.time < to;
    return n / (to - from);
}

// Checks a second by name, such as "headless/outside" or "publish/on". A benchmark that was
// filtered out or failed leaves its entry at 0, which the readers test before dividing.
std::map<std::string, double> rates;

// Starts Xvfb and returns its display, such as ":99", or an empty string when a tool is missing or
// the start failed. The process id goes to the caller, who has to end and collect the process.
std::string XvfbDisplay(pid_t& pid) {
    if (!sdrtest::Have("Xvfb") || !sdrtest::Have("xdotool")) return {};
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Xvfb picks a free display and writes its number to descriptor 3 once it is ready, so reading
    // the pipe also waits for the server.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   "3",         "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before reading: while it is open, the read would
    // never see the end of the pipe if Xvfb died without writing a number.
    close(fds[1]);
    std::string number;
    char c;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void BM_ScanRate(benchmark::State& state, bool window, bool every) {
    // The recording is longer than the scan of 11 s, so the source does not run out during it.
    const std::string recording = B().Recording("band", Band(), 14);
    pid_t xvfb = -1;
    std::string display;
    if (window) {
        display = XvfbDisplay(xvfb);
        if (display.empty()) {
            state.SkipWithError("Xvfb or xdotool is not installed");
            return;
        }
    }
    for (auto _ : state) {
        std::vector<std::string> more = {"--iq-speed", "1"};
        if (every) more.insert(more.end(), {"--retune", "every"});
        const Run run = B().Mok("1440125", "1459875", Args(recording, more), 11, display);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        // The 7 s counted lie inside the scan, away from both the start and the end.
        const double rate = ChecksPerSecond(run, 3, 10);
        rates[std::string(window ? "window" : "headless") + (every ? "/every" : "/outside")] = rate;
        state.counters["checks_per_s"] = rate;
        // CPU seconds over real seconds: 5.5 s used in an 11 s run is 0.5 cores.
        state.counters["cpu_cores"] = run.cpu / run.wall;
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
}
// The words before the flags are only turned into text for the benchmark's name, not computed as a
// division; the flags are window and every.
BENCHMARK_CAPTURE(BM_ScanRate, headless / outside, false, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ScanRate, headless / every, false, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ScanRate, window / outside, true, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ScanRate, window / every, true, true)->Iterations(1)->Unit(benchmark::kSecond);

// The same real-time scan with its hits published to a mosquitto on this
// machine (1) and without (0): every busy check of the band opens or closes
// a hit, so this is publishing at its busiest.
void BM_ScanRatePublishing(benchmark::State& state) {
    // Same name, plan and length as in BM_ScanRate, so a recording made there is used again.
    const std::string recording = B().Recording("band", Band(), 14);
    const fs::path brokerDir = B().Dir() / ("broker" + std::to_string(state.range(0)));
    fs::create_directories(brokerDir);
    // Started without publishing too, so that both runs share the machine with a broker.
    testing_support::Mosquitto broker(brokerDir);
    if (!broker.Problem().empty()) {
        state.SkipWithError(broker.Problem().c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> more = {"--iq-speed", "1"};
        if (state.range(0) == 1)
            more.insert(more.end(), {"--publish", broker.Url("mok"), "--station", "sdr"});
        const Run run = B().Mok("1440125", "1459875", Args(recording, more), 11);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        const double rate = ChecksPerSecond(run, 3, 10);
        rates[state.range(0) == 1 ? "publish/on" : "publish/off"] = rate;
        state.counters["checks_per_s"] = rate;
        state.counters["cpu_cores"] = run.cpu / run.wall;
        // Needs the run with 0 to have come first, as it does in the order registered below. If it
        // was filtered out, the ratio is left out.
        if (state.range(0) == 1 && rates["publish/off"] > 0)
            state.counters["on_over_off"] = rate / rates["publish/off"];
    }
}
BENCHMARK(BM_ScanRatePublishing)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Runs no scan of its own but divides the rates stored by BM_ScanRate. A pair with no rate for
// "every", as when Xvfb is missing, gets no counter.
void BM_RetuneRatio(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* where : {"headless", "window"}) {
            const double every = rates[std::string(where) + "/every"];
            if (every > 0)
                state.counters[std::string(where) + "_ratio"] =
                    rates[std::string(where) + "/outside"] / every;
        }
    }
}
BENCHMARK(BM_RetuneRatio)->Iterations(1);

void BM_Bursts(benchmark::State& state) {
    constexpr double kSeconds = 40;
    const iqsynth::Plan plan = Bursts(kSeconds);
    const std::string recording = B().Recording("bursts", plan, kSeconds);
    for (auto _ : state) {
        const Run run = B().Mok("1440125", "1459875", Args(recording, {"--iq-speed", "max"}), kSeconds - 0.5);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        // The busy times are collected by channel first, so that each burst is compared only with
        // checks on its own frequency.
        std::map<long long, std::vector<double>> busyAt;
        for (const auto& r : run.readings)
            if (r.busy) busyAt[r.hz].push_back(r.time);
        int found = 0, total = 0;
        for (const Station& s : plan.stations) {
            const auto [from, to] = s.bursts.front();
            // The scan is over at about 39.6 s, so a burst ending after 39.4 s may not have had
            // its full chance and is not counted.
            if (to > kSeconds - 0.6) continue;
            ++total;
            bool seen = false;
            // The 5 ms after the end allow for a check that comes just after the burst but is
            // judged on samples from within it. A channel without busy checks gives an empty list,
            // so its burst counts as missed.
            for (double t : busyAt[std::llround(s.hz)]) seen = seen || (t >= from && t <= to + 0.005);
            found += seen;
        }
        state.counters["bursts"] = total;
        state.counters["found_pct"] = 100.0 * found / std::max(total, 1);
        state.counters["checks_per_s"] = ChecksPerSecond(run, 2, kSeconds - 1);
    }
}
BENCHMARK(BM_Bursts)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Noise(benchmark::State& state) {
    // A plan without stations leaves nothing but noise, so any busy check is a false one.
    iqsynth::Plan plan;
    plan.sampleRate = kRate;
    plan.centreHz = kCentre;
    const std::string recording = B().Recording("noise", plan, 30);
    for (auto _ : state) {
        const Run run = B().Mok("1440125", "1459875", Args(recording, {"--iq-speed", "max"}), 29.5);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        int checks = 0, stops = 0, busy = 0;
        for (const auto& r : run.readings) {
            // Checks and stops count first checks only, while busy also takes in the repeated
            // checks of a channel. 3 stops in 6000 first checks give 0.5 per 1000.
            checks += r.first;
            stops += r.first && r.busy;
            busy += r.busy;
        }
        state.counters["checks"] = checks;
        state.counters["stops"] = stops;
        state.counters["stops_per_1000"] = 1000.0 * stops / std::max(checks, 1);
        state.counters["busy_readings"] = busy;
    }
}
BENCHMARK(BM_Noise)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WrongChannel(benchmark::State& state) {
    const iqsynth::Plan plan = Band(40);
    const std::string recording = B().Recording("crowded", plan, 16);
    for (auto _ : state) {
        const Run run = B().Mok("1440125", "1459875", Args(recording, {"--iq-speed", "max"}), 15.5);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        std::map<long long, const Station*> at;
        // Band gives each station its own channel, so no entry overwrites another. The pointers
        // lead into plan, which outlives the map.
        for (const Station& s : plan.stations) at[std::llround(s.hz)] = &s;
        // A frame ends at the check and spans 1.7 ms: a station that came on
        // or went off within it may be seen either way.
        int hits = 0, wrong = 0, missedOn = 0, onChecks = 0;
        for (const auto& r : run.readings) {
            if (!r.first) continue;
            const auto s = at.find(r.hz);
            // On means on both now and 2 ms ago, which spans the whole frame; edge means the two
            // differ. For a station coming on at 5.000 s, a check at 5.001 s is an edge: busy is
            // not counted as wrong, and not busy is not counted as missed.
            const bool on = s != at.end() && s->second->IsOn(r.time) && s->second->IsOn(r.time - 0.002);
            const bool edge = s != at.end() && s->second->IsOn(r.time) != s->second->IsOn(r.time - 0.002);
            if (r.busy) {
                ++hits;
                if (!on && !edge) ++wrong;
            } else if (on) {
                ++missedOn;
            }
            // The number that missed_on_checks is to be held against; edges are in neither.
            onChecks += on;
        }
        state.counters["hits"] = hits;
        state.counters["wrong_channel_stops"] = wrong;
        state.counters["missed_on_checks"] = missedOn;
        state.counters["on_checks"] = onChecks;
    }
}
BENCHMARK(BM_WrongChannel)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WeakBesideStrong(benchmark::State& state) {
    iqsynth::Plan plan;
    plan.sampleRate = kRate;
    plan.centreHz = kCentre;
    // The stations are 37.5 kHz apart, three channels. The scan from 145.2000 to 145.3500 MHz
    // covers 13 channels around them, so each is checked often in the short run.
    plan.stations = {iqsynth::MakeStation(145.2500e6, Station::Kind::Fm, 45),
                     iqsynth::MakeStation(145.2875e6, Station::Kind::Fm, 10)};
    const std::string recording = B().Recording("weak", plan, 6);
    for (auto _ : state) {
        const Run run = B().Mok("1452000", "1453500", Args(recording, {"--iq-speed", "max"}), 5.5);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        std::map<long long, std::pair<int, int>> seen;  // busy first checks, first checks
        for (const auto& r : run.readings)
            if (r.first) {
                seen[r.hz].first += r.busy;
                seen[r.hz].second += 1;
            }
        // Share of a channel's first checks that were busy, in percent; a channel not checked at
        // all gives 0.
        auto share = [&](double hz) {
            const auto& s = seen[std::llround(hz)];
            return 100.0 * s.first / std::max(s.second, 1);
        };
        state.counters["weak_found_pct"] = share(145.2875e6);
        state.counters["strong_found_pct"] = share(145.25e6);
        // The worse of the two sides is reported. Of the channels two away from the strong
        // station, 145.2750 MHz is also the direct neighbour of the weak one, so its share can
        // come from either.
        state.counters["next_to_strong_pct"] = std::max(share(145.2375e6), share(145.2625e6));
        state.counters["two_away_pct"] = std::max(share(145.225e6), share(145.275e6));
    }
}
BENCHMARK(BM_WeakBesideStrong)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory in kB, or 0 when the process has no such line any more, as after it has ended.
// atol skips the blanks after the colon and stops at the unit.
long RssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void BM_MemoryOverARun(benchmark::State& state) {
    const char* env = std::getenv("MOK_BENCH_SDR_MINUTES");
    const double minutes = env ? std::atof(env) : 10;
    const fs::path work = B().Dir() / "memory";
    fs::create_directories(work);
    // The server is a separate program, so the plan reaches it as a text file.
    std::ofstream(work / "plan.txt") << iqsynth::PlanText(Band());
    std::ofstream(work / "mok.ini") << IniText("1440125", "1459875");
    std::ofstream(work / "mok.mem") << "9999000,\"END\",\"FM-N\",\" END\"\r\n";
    std::ofstream(work / "script.txt") << "wait 0.1\nkey Alt-F2\nwait " << minutes * 60 << "\n";
    for (auto _ : state) {
        sdrtest::RtlTcpServer server(MOK_RTL_TCP_SERVER, (work / "plan.txt").string(),
                                     (work / "server.log").string());
        if (!server.Running()) {
            state.SkipWithError("the rtl_tcp server did not start");
            break;
        }
        std::vector<std::string> args = {
            MOK_BINARY,  "--headless", "--dir",         work.string(), "--receiver",
            "sdr",       "--source",   server.Source(), "--script",    (work / "script.txt").string(),
            "--hit-log", "none"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, MOK_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start mok");
            break;
        }
        // One sample about every 10 s, the first after 10 s: index 2 is the one at 30 s.
        std::vector<long> samples;
        const auto start = Steady::now();
        double cpuAtStart = 0;
        // Ends when the program has ended, and collects it in doing so. Inside the loop the
        // process has not been collected, as CpuOf needs.
        while (waitpid(pid, nullptr, WNOHANG) != pid) {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            const long kb = RssKb(pid);
            if (kb > 0) samples.push_back(kb);
            // CPU time is counted from the third sample on, to leave out the start. With 6 samples
            // the span is 30 s, so 15 CPU seconds in it are 0.5 cores.
            if (samples.size() == 3) cpuAtStart = Bench::CpuOf(pid);
            if (samples.size() > 3)
                state.counters["cpu_cores"] =
                    (Bench::CpuOf(pid) - cpuAtStart) / (10.0 * (samples.size() - 3));
            // Two minutes more than the script asks for: 12 minutes for the default run.
            if (Steady::now() - start > std::chrono::duration<double>(minutes * 60 + 120)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
        }
        // A fourth sample is needed for the CPU figure and for an end value that is not older than
        // the one at 30 s.
        if (samples.size() < 4) {
            state.SkipWithError("too short a run");
            break;
        }
        // From 30 s on, past the first sweeps.
        state.counters["minutes"] = minutes;
        state.counters["rss_kb_at_30s"] = static_cast<double>(samples[2]);
        // The last sample but one, since the last may have been taken while the program was
        // already closing down.
        state.counters["rss_kb_at_end"] = static_cast<double>(samples[samples.size() - 2]);
        long most = 0;
        for (std::size_t i = 2; i < samples.size(); ++i) most = std::max(most, samples[i]);
        state.counters["rss_kb_most"] = static_cast<double>(most);
    }
}
BENCHMARK(BM_MemoryOverARun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
