// Runs the real mok program headless against the simulated receiver, with a
// script, in a temporary directory, and collects what it left behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support_fixture/Fixture.h"

namespace scenario {

struct IniFields {
    std::string comPort = "1";
    std::string portBase = "0";
    std::string memoryFile = "mok.mem";
    std::string frequency = "1455000";
    std::string mode = "FM-N";
    std::string lowLimit = "1440000";
    std::string highLimit = "1460000";
    std::string step = "125";
    std::string sound = "soundon";
    std::string shell = "echo hello";
    std::string pauseBusy = "0";
    std::string pauseScan = "1";
    std::string priorityFrequency = "1450000";
    std::string priorityInterval = "10";
    std::string signalInput = "none";
};

std::string IniText(const IniFields& f);

struct Result {
    int exitCode = -1;  // -1 when it had to be killed
    std::string stderrText;
    std::string stdoutText;
    std::vector<std::string> serialLog;  // one line per write
    std::string textDump;
    bool timedOut = false;
    long peakMemoryKb = 0;  // the child's peak resident set
    double realSeconds = 0;
};

enum class User { Caller, Nobody };

// Runs `mok --headless --receiver sim --dir DIR --script DIR/script.txt
// --serial-log ... --text-dump ...` plus `extraArgs`. The stations plan
// (when not empty) is written to DIR/stations.txt and passed with --stations.
// As nobody (through setpriv, the way an administrator drops root; needs
// root), DIR must be nobody's to write in.
Result Run(const testing_support::TempDir& dir, const std::string& script, const std::string& stations = "",
           const std::vector<std::string>& extraArgs = {}, double timeLimitSeconds = 60,
           User user = User::Caller);

// The program where nobody can reach it: the build tree may lie below a
// folder only root may enter (a checkout in /root), so a copy in a fresh
// folder where nobody may enter, made once and removed when the tests end.
const std::string& BinaryForNobody();

// Text dump row (1-based) as UTF-8.
std::string DumpRow(const Result& r, int row);

// The log lines split into seconds and the hex bytes.
struct LoggedWrite {
    double seconds = 0;
    std::string hex;  // "0A 14 50 12 50 0D"
};
std::vector<LoggedWrite> ParseLog(const Result& r);

}  // namespace scenario
