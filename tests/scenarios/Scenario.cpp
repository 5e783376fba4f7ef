/*
 * Turns one scenario into files in a temporary directory, runs the program on them as a child
 * process and reads back what it left. Run writes the script and the optional station plan;
 * anything else the program is to find, such as its ini text, has to be in the directory before
 * the call. The output files are read only after the child has been waited for, and the row and
 * log parsers then work on the returned Result alone.
 */
#include "Scenario.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support_fixture/Processes.h"

namespace scenario {

// The order of this list is the file format, as fields carry no names: lowLimit stands sixth, and
// the program reports a bad one as field 6.
std::string IniText(const IniFields& f) {
    std::string s;
    for (const std::string* field : {&f.comPort, &f.portBase, &f.memoryFile, &f.frequency, &f.mode,
                                     &f.lowLimit, &f.highLimit, &f.step, &f.sound, &f.shell, &f.pauseBusy,
                                     &f.pauseScan, &f.priorityFrequency, &f.priorityInterval, &f.signalInput})
        s += *field + "\r\n";
    return s;
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Files end lines with CR LF and getline takes only the LF. Empty lines are kept, so that
        // row numbers still count.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

const std::string& BinaryForNobody() {
    struct Copy {
        Copy() {
            const std::filesystem::path base = testing_support::TempBaseForNobody();
            // Each early return leaves path at the built binary, so the caller gets a usable path
            // even when no copy could be made.
            if (base.empty()) return;
            std::string made = (base / "mok-nobody-XXXXXX").string();
            if (mkdtemp(made.data()) == nullptr) return;
            folder = made;
            // mkdtemp makes the folder with mode 0700, which would keep nobody out.
            chmod(folder.c_str(), 0755);
            const std::string copy = folder + "/mok";
            std::error_code ec;
            std::filesystem::copy_file(MOK_BINARY, copy, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec) return;
            chmod(copy.c_str(), 0755);
            path = copy;
        }
        ~Copy() {
            // The error_code overload reports instead of throwing, which a destructor must not do.
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
        std::string folder;
        std::string path = MOK_BINARY;
    };
    // Built at the first call and destroyed at exit, so the returned reference holds for the whole
    // test run.
    static const Copy copy;
    return copy.path;
}

Result Run(const testing_support::TempDir& dir, const std::string& script, const std::string& stations,
           const std::vector<std::string>& extraArgs, double timeLimitSeconds, User user) {
    const std::string d = dir.Path().string();
    dir.Write("script.txt", script);
    std::vector<std::string> args;
    if (user == User::Nobody)
        args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", BinaryForNobody()};
    else
        args = {MOK_BINARY};
    args.insert(args.end(), {"--headless", "--receiver", "sim", "--dir", d, "--script", d + "/script.txt",
                             "--serial-log", d + "/serial.log", "--text-dump", d + "/dump.txt"});
    if (!stations.empty()) {
        dir.Write("stations.txt", stations);
        args.push_back("--stations");
        args.push_back(d + "/stations.txt");
    }
    // Extra arguments come after the defaults, so a test can pass --receiver serial behind the sim
    // given above.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    Result r;
    const pid_t pid = testing_support::Spawn(
        args, testing_support::SpawnOptions().Out(d + "/stdout.txt").Err(d + "/stderr.txt").Truncate());
    // With no child started, exitCode stays -1 and timedOut false; the text tells this apart from
    // a kill.
    if (pid < 0) {
        r.stderrText = "cannot start " + args[0];
        return r;
    }
    const auto started = std::chrono::steady_clock::now();
    rusage usage{};
    r.exitCode = testing_support::WaitExit(pid, timeLimitSeconds, &r.timedOut, &usage);
    r.peakMemoryKb = usage.ru_maxrss;
    r.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.stderrText = dir.Read("stderr.txt");
    r.stdoutText = dir.Read("stdout.txt");
    r.serialLog = Lines(dir.Read("serial.log"));
    r.textDump = dir.Read("dump.txt");
    return r;
}

std::string DumpRow(const Result& r, int row) {
    auto lines = Lines(r.textDump);
    // Rows count from 1, so row 1 is index 0; a row outside the dump gives an empty string.
    if (row < 1 || static_cast<std::size_t>(row) > lines.size()) return {};
    return lines[static_cast<std::size_t>(row - 1)];
}

std::vector<LoggedWrite> ParseLog(const Result& r) {
    std::vector<LoggedWrite> writes;
    for (const auto& line : r.serialLog) {
        auto space = line.find(' ');
        // A line without a space is skipped, so there can be fewer writes than log lines. "1.5 0A
        // 14" gives 1.5 and "0A 14".
        if (space == std::string::npos) continue;
        writes.push_back({std::strtod(line.c_str(), nullptr), line.substr(space + 1)});
    }
    return writes;
}

}  // namespace scenario
