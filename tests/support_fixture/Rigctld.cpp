/*
 * Runs a real rigctld as a child process and, apart from that, makes up the replies a fake one
 * would give. The constructor takes a free port once and Start launches the server on it,
 * returning early once a probe gets a frequency back. Restart reuses that port, so Address stays
 * valid across it. RigctldAnswer keeps no state: a set command is acknowledged but changes no
 * later reply.
 */
#include "support_fixture/Rigctld.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/net/RigctlConnection.h"

namespace testing_support {

Rigctld::Rigctld() : port_(FreePort()) { Start(); }

void Rigctld::Start() {
    pid_ = fork();
    if (pid_ == 0) {
        // Gone with the test, also when it aborts.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::string port = std::to_string(port_);
        execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(), "-C", "static_data=1",
               static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied
        // from the test.
        _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
        net::RigctlConnection probe;
        std::string error;
        if (probe.Connect("127.0.0.1", port_, 0.2, error) && probe.Get("f", 1, 0.5).ok()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Rigctld::~Rigctld() { Stop(); }

// Waits for the process to end, so its port is released before Restart binds it again.
void Rigctld::Stop() { StopPid(pid_, -1); }

void Rigctld::Restart() {
    Stop();
    Start();
}

std::string RigctldAnswer(const std::string& line, std::optional<int> dcd, double strength) {
    const bool extended = line.rfind('+', 0) == 0;
    const std::string c = extended ? line.substr(1) : line;
    // "f" yields "145500000\n", while "+f" yields "get_freq:\nFrequency: 145500000\nRPRT 0\n".
    auto answer = [&](const std::string& echo, const std::string& values) {
        if (!extended) return values.empty() ? std::string("RPRT 0\n") : values;
        return echo + "\n" + values + "RPRT 0\n";
    };
    const std::string level = std::to_string(strength) + "\n";
    if (c == "f") return answer("get_freq:", extended ? "Frequency: 145500000\n" : "145500000\n");
    if (c.rfind("F ", 0) == 0) return answer("set_freq: " + c.substr(2), "");
    if (c == "M ?") return answer("set_mode: ?", "AM CW USB LSB FM WFM \n") + (extended ? "" : "RPRT 0\n");
    if (c.rfind("M ", 0) == 0) return answer("set_mode: " + c.substr(2), "");
    if (c == "l STRENGTH") return answer("get_level: STRENGTH", level);
    if (c == "l SQL") return answer("get_level: SQL", "0.000000\n");  // the squelch knob, 0 to 1
    if (c == "\\get_dcd" && dcd)
        return answer("get_dcd:", (extended ? "DCD: " : "") + std::to_string(*dcd) + "\n");
    if (c == "\\dump_caps" && extended)
        return "dump_caps:\nCaps dump for model: 9\nModel name:\tFake\nMfg name:\tTest\nRPRT 0\n";
    // Also reached by \get_dcd without a `dcd` and by a plain \dump_caps.
    return "RPRT -11\n";
}

std::string Rigctld::Ask(const std::string& command) const {
    // The shell splits `command` into words, so it may carry arguments.
    std::string line = "rigctl -m 2 -r " + Address() + " " + command + " 2>/dev/null";
    std::string out;
    FILE* p = popen(line.c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
}

}  // namespace testing_support
