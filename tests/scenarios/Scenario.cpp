#include "Scenario.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace scenario {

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
            if (base.empty()) return;
            std::string made = (base / "mok-nobody-XXXXXX").string();
            if (mkdtemp(made.data()) == nullptr) return;
            folder = made;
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
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
        std::string folder;
        std::string path = MOK_BINARY;
    };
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
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errPath = d + "/stderr.txt";
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string outPath = d + "/stdout.txt";
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Result r;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        r.stderrText = "cannot start " + args[0];
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);

    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::duration<double>(timeLimitSeconds);
    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.peakMemoryKb = usage.ru_maxrss;
    r.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.stderrText = dir.Read("stderr.txt");
    r.stdoutText = dir.Read("stdout.txt");
    r.serialLog = Lines(dir.Read("serial.log"));
    r.textDump = dir.Read("dump.txt");
    return r;
}

std::string DumpRow(const Result& r, int row) {
    auto lines = Lines(r.textDump);
    if (row < 1 || static_cast<std::size_t>(row) > lines.size()) return {};
    return lines[static_cast<std::size_t>(row - 1)];
}

std::vector<LoggedWrite> ParseLog(const Result& r) {
    std::vector<LoggedWrite> writes;
    for (const auto& line : r.serialLog) {
        auto space = line.find(' ');
        if (space == std::string::npos) continue;
        writes.push_back({std::strtod(line.c_str(), nullptr), line.substr(space + 1)});
    }
    return writes;
}

}  // namespace scenario
