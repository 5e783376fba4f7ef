// Publishing hits to a real mosquitto on this machine: the time from the
// publish (made in the pass, at the busy reading that opens a hit) to the
// message at a subscriber; a busy scan's run time with publishing on and off;
// mok collect taking 10 000 events a second. Skipped where mosquitto is missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "log/EventOutputs.h"
#include "log/HitJson.h"
#include "platform/mqtt/Publisher.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Mosquitto.h"

// Each benchmark starts a broker in a temporary directory and skips itself when the broker reports
// a problem. Latency is measured inside this process: EventAt writes the send time into the
// event's name, the Publisher carries the event to the broker, and Listener subtracts that time
// from the same clock on arrival. Its callbacks run on the mosquitto library's thread, so what
// they share with the benchmark is behind a mutex or atomic. The scan and collect benchmarks start
// the real program as a child process and judge it by its exit code or by the log it writes.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock's epoch is arbitrary, so a value means something only as a difference from
// another taken on the same machine.
double NowNs() { return std::chrono::duration<double, std::nano>(Clock::now().time_since_epoch()).count(); }

// The station name goes into the client id, both topics and the offline message. The hit topic has
// to keep the form mok/<station>/hit, since Listener subscribes to mok/+/hit.
mqtt::PublisherOptions OptionsFor(const testing_support::Mosquitto& broker, const std::string& station) {
    std::string error;
    mqtt::PublisherOptions o;
    o.broker = *mqtt::ParseBrokerAddress(broker.Url("mok"), error);
    // A broker drops an older client when a new one connects with the same id, so the station and
    // the process id keep concurrent clients apart.
    o.clientId = "mok-bench-" + station + "-" + std::to_string(getpid());
    o.hitTopic = "mok/" + station + "/hit";
    o.stateTopic = "mok/" + station + "/state";
    o.offlineState = hitlog::OfflineJson(station);
    return o;
}

// A subscriber of the library's own, timing each arrival.
struct Listener {
    // Guards latenciesMs, which the library's thread appends to while the benchmark thread looks
    // at its size and copies it.
    std::mutex mutex;
    std::vector<double> latenciesMs;
    mosquitto* mosq = nullptr;
    std::atomic<bool> subscribed{false};

    // Returns only after the broker has acknowledged the subscription, so no event of the
    // benchmark is published before the listener can get it. The callbacks are set before
    // connecting, or the first ones could be missed.
    explicit Listener(int port) {
        mosquitto_lib_init();
        // With a null id and a clean session the library makes up an id of its own; `this` comes
        // back as the void* of each callback.
        mosq = mosquitto_new(nullptr, true, this);
        // Subscribing in the connect callback also renews the subscription after a reconnect,
        // which a clean session would otherwise lose.
        mosquitto_connect_callback_set(
            mosq, [](mosquitto* m, void*, int) { mosquitto_subscribe(m, nullptr, "mok/+/hit", 1); });
        mosquitto_subscribe_callback_set(mosq, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Listener*>(self)->subscribed = true;
        });
        // The payload is not a terminated string, so its length is taken from the message. The 8
        // characters of "name":" are skipped and stod stops at the closing quote: sent at 5000000
        // ns and received at 5500000 ns gives 0.5 ms.
        mosquitto_message_callback_set(mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
            const std::string payload(static_cast<const char*>(m->payload),
                                      static_cast<std::size_t>(m->payloadlen));
            const auto at = payload.find("\"name\":\"");
            if (at == std::string::npos) return;
            const double sent = std::stod(payload.substr(at + 8));
            auto& l = *static_cast<Listener*>(self);
            std::lock_guard lock(l.mutex);
            l.latenciesMs.push_back((NowNs() - sent) / 1e6);
        });
        mosquitto_connect(mosq, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq);
        while (!subscribed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The disconnect has to come first: with false, the stop waits for the library's thread to end
    // by itself, and it does so only once disconnected. The client is freed after that thread is
    // gone.
    ~Listener() {
        mosquitto_disconnect(mosq);
        mosquitto_loop_stop(mosq, false);
        mosquitto_destroy(mosq);
    }
};

// Whole nanoseconds are printed, without exponent or fraction, so that Listener can read the send
// time back from the name.
std::string EventAt(double ns) {
    hitlog::HitEvent e;
    e.phase = hitlog::HitPhase::Open;
    e.hit.tuning = {1455000, "FM-N"};
    char name[32];
    std::snprintf(name, sizeof name, "%.0f", ns);
    e.hit.name = name;
    e.receiver = "sim";
    return hitlog::EventJson(e, "bench");
}

// Events a few milliseconds apart, as hits come: median and 99th percentile.
void BM_PublishToSubscriberLatency(benchmark::State& state) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) {
        state.SkipWithError(broker.Problem().c_str());
        return;
    }
    Listener listener(broker.Port());
    mqtt::Publisher publisher(OptionsFor(broker, "bench"));
    constexpr int kEvents = 1000;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            // The pause keeps events from queueing behind each other, which would add waiting time
            // to the latency. It also makes the iteration last at least 2 s, so the counters are
            // the result here, not the benchmark's time.
            publisher.Publish(EventAt(NowNs()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Waits at most 10 s for the stragglers; if some are lost, "received" shows fewer than
        // 1000. The lock is released between looks so that the callback can append.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < until) {
            std::lock_guard lock(listener.mutex);
            if (listener.latenciesMs.size() >= static_cast<std::size_t>(kEvents)) break;
        }
    }
    // Copied under the lock, because a late message may still be appended while the copy is
    // sorted.
    std::vector<double> ms;
    {
        std::lock_guard lock(listener.mutex);
        ms = listener.latenciesMs;
    }
    std::sort(ms.begin(), ms.end());
    // With nothing received there is no last element, and size() - 1 would wrap round.
    if (ms.empty()) return;
    state.counters["received"] = static_cast<double>(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    // For 1000 arrivals this is index 990, and the median above is index 500.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
}
// One iteration, because the latencies add up in the listener and the wait compares their total
// with the events of a single round.
BENCHMARK(BM_PublishToSubscriberLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a hit costs the pass: the event made JSON and handed to the queue
// (the main thread's whole share of publishing).
void BM_HitEventOnTheMainThread(benchmark::State& state) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) {
        state.SkipWithError(broker.Problem().c_str());
        return;
    }
    mqtt::Publisher publisher(OptionsFor(broker, "cost"));
    hitlog::EventOutputs outputs("cost");
    // The publisher is declared before the outputs it is added to, so it is destroyed after them.
    outputs.Add(publisher);
    hitlog::HitEvent e;
    e.phase = hitlog::HitPhase::Close;
    e.hit.tuning = {1455000, "FM-N"};
    e.hit.name = "REPEATER";
    e.hit.group = "2M";
    e.hit.peakLevel = 40;
    e.receiver = "sim";
    for (auto _ : state) outputs.OnHit(e);
    state.SetItemsProcessed(state.iterations());
}
// The fixed count limits what is handed to the publisher to 5000 events, instead of letting the
// library choose a count by time.
BENCHMARK(BM_HitEventOnTheMainThread)->Iterations(5000);

// Returns the program's exit code, or -1 if it could not be started or was ended by a signal.
// Blocks until it ends.
int RunMok(const std::vector<std::string>& extra, const testing_support::TempDir& dir) {
    std::vector<std::string> args = {MOK_BINARY,   "--headless",
                                     "--receiver", "sim",
                                     "--dir",      dir.Path().string(),
                                     "--script",   (dir.Path() / "script.txt").string(),
                                     "--stations", (dir.Path() / "stations.txt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers lead into the strings of args, which must not change until the spawn; the list
    // has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, MOK_BINARY, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same busy scan (an hour of virtual time, thousands of hits) with
// publishing off (0) and on (1): compare the real times side by side.
void BM_BusyScanPublishing(benchmark::State& state) {
    testing_support::TempDir dir;
    // The broker runs in both variants, also when nothing is published, so that its presence
    // weighs on both alike.
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) {
        state.SkipWithError(broker.Problem().c_str());
        return;
    }
    testing_support::TempDir run;
    run.Write(
        "mok.ini",
        "1\r\n0\r\nmok.mem\r\n1440000\r\nFM-N\r\n1440000\r\n1441000\r\n125\r\nsoundoff\r\necho\r\n1\r\n0\r\n"
        "1450000\r\n7\r\nminix\r\n");
    run.Write("mok.mem", "1440500,\"NET\",\"FM-N\",\" CLUB\"\r\n");
    // The stations lie on the scan's steps of 125 from 1440000: 250, 500 and 750 above it are
    // steps 2, 4 and 6 of 8.
    run.Write("stations.txt", "1440250,30,0.3,0.3\n1440500,50,0.2,0.4\n1440750,20,0.1,0.5\n");
    run.Write("script.txt", "wait 1\nkey Alt-F3\nkey Space\nwait 3600\n");
    std::vector<std::string> extra = {"--hit-log", "none"};
    if (state.range(0) == 1)
        extra = {"--hit-log", "none", "--publish", broker.Url("mok"), "--station", "scan"};
    for (auto _ : state) {
        if (RunMok(extra, run) != 0) state.SkipWithError("mok failed");
    }
}
BENCHMARK(BM_BusyScanPublishing)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10 000 closings in one second from one station: every one a row of the
// collected log.
void BM_Collect10000EventsASecond(benchmark::State& state) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) {
        state.SkipWithError(broker.Problem().c_str());
        return;
    }
    const std::string log = (dir.Path() / "collected.csv").string();
    std::vector<std::string> args = {MOK_BINARY, "collect", broker.Url("mok"), "--hit-log", log};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t collect = -1;
    posix_spawn(&collect, MOK_BINARY, nullptr, nullptr, argv.data(), environ);
    // Gives the collector time to start and subscribe before the first event.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    constexpr int kEvents = 10000;
    std::size_t rows = 0;
    for (auto _ : state) {
        mqtt::Publisher publisher(OptionsFor(broker, "fast"));
        const auto start = Clock::now();
        for (int i = 0; i < kEvents; ++i) {
            hitlog::HitEvent e;
            e.phase = hitlog::HitPhase::Close;
            e.hit.start = {{2026, 12, 21, 10, 0, 0, 0}, 0};
            // The end is copied before the start is changed below, so it stays at 10:00:00 while
            // the starts run from 00:00:00 to 02:46:39. For i = 3725 the start is 01:02:05.
            e.hit.end = e.hit.start;
            e.hit.start.local.second = i % 60;
            e.hit.start.local.minute = i / 60 % 60;
            e.hit.start.local.hour = i / 3600;
            // A float holds whole numbers exactly up to 16777216, so all 10000 frequencies stay
            // distinct.
            e.hit.tuning = {static_cast<float>(1440000 + i), "FM-N"};
            e.receiver = "sim";
            publisher.Publish(hitlog::EventJson(e, "fast"));
            // Each deadline is counted from the start, not from the last event, so delays do not
            // add up: a late event is followed at once by the next, and the last is due at 1 s.
            std::this_thread::sleep_until(start + std::chrono::microseconds(100 * (i + 1)));
        }
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            std::ifstream in(log);
            // Reads the whole log again at each look; a file not there yet counts as 0 rows. The
            // goal is 10001 lines, as the header is one of them.
            rows = static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
            if (rows >= kEvents + 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Runs until the rows are in the log or the 20 s are over, so it covers the collector's
        // work as well as the publishing.
        state.counters["publish_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    kill(collect, SIGTERM);
    waitpid(collect, nullptr, 0);
    // Takes off the header line, and keeps the unsigned count from wrapping when the log is empty.
    state.counters["rows"] = static_cast<double>(rows > 0 ? rows - 1 : 0);
    state.counters["lost"] = static_cast<double>(kEvents) - state.counters["rows"];
}
BENCHMARK(BM_Collect10000EventsASecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
