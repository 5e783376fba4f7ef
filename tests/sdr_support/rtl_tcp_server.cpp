// An rtl_tcp server for the tests: speaks the protocol exactly (the "RTL0"
// header, unsigned 8-bit IQ, five-byte commands), serves the synthesizer's
// IQ for whatever centre and rate the client sets, in real time, and logs
// every command it receives, one a line: "01 145000000".
//   mok_test_rtl_tcp --plan FILE --log FILE [--port N]
// Prints "port N" once it listens (N chosen free when not given).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdr/RtlTcpProtocol.h"
#include "sdr_support/IqSynth.h"
#include "support_fixture/Processes.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace rt = sdr::rtltcp;

// Small pieces, so little of the old window waits in the sockets after a retune.
constexpr double kChunkSeconds = 0.002;

bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Serve(int client, iqsynth::Synth& synth, std::FILE* log) {
    int small = 8192;
    setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto header = rt::EncodeHeader({5, 29});
    if (!SendAll(client, header.data(), header.size())) return;
    std::fprintf(log, "connect\n");
    std::fflush(log);
    std::vector<std::uint8_t> pending;
    std::vector<std::complex<float>> samples;
    std::vector<std::uint8_t> bytes;
    auto due = Clock::now();
    for (;;) {
        // Commands first: what follows is served as they say.
        std::uint8_t in[256];
        for (;;) {
            const ssize_t n = recv(client, in, sizeof in, MSG_DONTWAIT);
            if (n == 0) return;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                if (errno == EINTR) continue;
                return;
            }
            pending.insert(pending.end(), in, in + n);
        }
        std::size_t used = 0;
        for (const auto& c : rt::ParseCommands(pending.data(), pending.size(), &used)) {
            std::fprintf(log, "%02X %u\n", c.code, c.value);
            if (c.code == rt::kFrequency) synth.SetCentre(c.value);
            if (c.code == rt::kSampleRate && c.value >= 1000) synth.SetSampleRate(c.value);
        }
        std::fflush(log);
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(used));

        const double rate = synth.plan().sampleRate;
        const auto count = static_cast<std::size_t>(rate * kChunkSeconds);
        samples.resize(count);
        synth.Generate(samples.data(), count);
        bytes.resize(2 * count);
        for (std::size_t i = 0; i < count; ++i) {
            auto q = [](float x) {
                const float v = std::min(255.0f, std::max(0.0f, x * 127.5f + 127.5f));
                return static_cast<std::uint8_t>(std::lround(v));
            };
            bytes[2 * i] = q(samples[i].real());
            bytes[2 * i + 1] = q(samples[i].imag());
        }
        if (!SendAll(client, bytes.data(), bytes.size())) return;
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kChunkSeconds));
        if (due < Clock::now() - std::chrono::milliseconds(200)) due = Clock::now();
        std::this_thread::sleep_until(due);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string planFile, logFile;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--plan") planFile = argv[i + 1];
        if (name == "--log") logFile = argv[i + 1];
        if (name == "--port") port = std::atoi(argv[i + 1]);
    }
    std::ifstream planIn(planFile);
    std::stringstream text;
    text << planIn.rdbuf();
    iqsynth::Synth synth(iqsynth::ParsePlan(text.str()));
    std::FILE* log = std::fopen(logFile.c_str(), "a");
    if (!log) return 2;
    signal(SIGPIPE, SIG_IGN);
    int bound = port;
    const int listener = testing_support::BindLoopback(bound);
    if (listener < 0 || listen(listener, 1) != 0) return 3;
    std::printf("port %d\n", bound);
    std::fflush(stdout);
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        Serve(client, synth, log);
        close(client);
        std::fprintf(log, "disconnect\n");
        std::fflush(log);
    }
}
