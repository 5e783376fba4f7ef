/*
 * Decides which directory the program works in and guards the files it keeps there. ChooseWorkDir
 * and FindWorkDir try the same places in the same order, and a place counts once it holds mok.ini;
 * only ChooseWorkDir goes on to fill the configuration folder from the demo. OwnFiles and
 * RefuseOwnFile then work together: the first lists the program's files, the second compares an
 * output with that list.
 */
#include "app/WorkDir.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/Options.h"
#include "core/StartUp.h"
#include "memories/Settings.h"
#include "platform/SafeFile.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The error code keeps exists from throwing; a folder that cannot be examined counts as holding no
// mok.ini.
bool HoldsConfig(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / core::kConfigFile, ec);
}

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Copies the demo's files that `target` lacks; a file already there is the
// user's and stays. mok.ini comes last, so a copy cut short is completed on
// the next start instead of being taken for a finished one.
std::optional<std::string> CopyDemo(const fs::path& demo, const fs::path& target) {
    std::error_code ec;
    // Makes missing parents too, and a folder that already exists is no error.
    fs::create_directories(target, ec);
    if (ec) return "cannot make " + target.string() + ": " + ec.message();
    // The demo's own files only: a run may have left its log, settings or
    // locks beside them.
    std::vector<fs::path> files;
    std::istringstream names(MOK_DEMO_FILES);
    for (std::string name; names >> name;) {
        // Held back here so that it can be added last, wherever the list names it.
        if (name != core::kConfigFile) files.push_back(demo / name);
    }
    files.push_back(demo / core::kConfigFile);
    for (const auto& from : files) {
        const fs::path to = target / from.filename();
        if (fs::exists(to, ec)) continue;
        auto text = platform::ReadWholeFile(from.string());
        if (!text) return "cannot read " + from.string();
        if (auto error = platform::ReplaceFile(to.string(), *text, from.filename().string() + ".new"))
            return "cannot write " + to.string() + ": " + *error;
    }
    return std::nullopt;
}

}  // namespace

// With XDG_CONFIG_HOME=/x the result is /x/mok; with it unset or set to "conf", and HOME=/home/u,
// it is /home/u/.config/mok.
fs::path ConfigFolder() {
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one is.
    const fs::path xdg = Env("XDG_CONFIG_HOME");
    if (xdg.is_absolute()) return xdg / "mok";
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    return fs::path(home) / ".config" / "mok";
}

fs::path FindDemo() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    // This link exists on Linux; where it cannot be read, only the source tree's demo is tried.
    const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) candidates.push_back((binary.parent_path() / MOK_DEMO_FROM_BINARY).lexically_normal());
    candidates.emplace_back(MOK_SOURCE_DEMO);
    for (const auto& dir : candidates) {
        // The first candidate with a mok.ini wins, so CopyDemo can count on the demo having one.
        if (HoldsConfig(dir)) return dir;
    }
    return {};
}

// Only the last case writes to disk. A requested folder is neither checked nor made, and a current
// directory that cannot be determined is passed over like one without mok.ini.
std::variant<WorkDir, std::string> ChooseWorkDir(const std::string& requested) {
    if (!requested.empty()) return WorkDir{requested, ""};
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec && HoldsConfig(here)) return WorkDir{here, ""};

    const fs::path folder = ConfigFolder();
    if (folder.empty())
        return std::string(
            "no mok.ini here, and neither XDG_CONFIG_HOME nor HOME names a configuration "
            "folder (use --dir DIR)");
    if (HoldsConfig(folder)) return WorkDir{folder, ""};

    const fs::path demo = FindDemo();
    if (demo.empty())
        return "no mok.ini here or in " + folder.string() + ", and no demo to make one from (use --dir DIR)";
    if (auto error = CopyDemo(demo, folder)) return *error;
    return WorkDir{folder, "first run: made " + folder.string() + " from the demo in " + demo.string() +
                               "; your files live there"};
}

// With dir "." the name mok.ini gives "./mok.ini" and "./mok.ini.lock", while /var/hits.log keeps
// its path and gains /var/hits.log.lock. Relative results hold only while the current directory
// stays the same, so main calls this after changing into the working directory.
std::vector<std::string> OwnFiles(const fs::path& dir, const std::string& memoryFile,
                                  const std::string& hitLog) {
    std::vector<std::string> own;
    for (const std::string& name :
         {std::string(core::kConfigFile), std::string("mok.set"), std::string(memories::kSettingsFile),
          std::string(kOptionsFile), memoryFile, hitLog}) {
        if (name.empty()) continue;
        const std::string path = name.front() == '/' ? name : (dir / name).string();
        own.push_back(path);
        own.push_back(path + ".lock");
    }
    return own;
}

std::optional<std::string> RefuseOwnFile(const std::string& option, const std::string& output,
                                         const std::vector<std::string>& own) {
    const auto wanted = platform::IdentityOf(output);
    if (!wanted) return std::nullopt;  // leads nowhere: the writer says why
    for (const auto& file : own) {
        // Compares what the names lead to, not their spelling. `wanted` holds a value here, so an
        // own file without an identity can never match.
        if (platform::IdentityOf(file) == wanted)
            return option + " " + output + ": is " + file + ", a file of the program's; choose another";
    }
    return std::nullopt;
}

fs::path FindWorkDir(const std::string& requested) {
    if (!requested.empty()) return requested;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec && HoldsConfig(here)) return here;
    const fs::path folder = ConfigFolder();
    if (!folder.empty() && HoldsConfig(folder)) return folder;
    // ec still tells how current_path went, as HoldsConfig uses its own. "." stands in when the
    // directory has no readable path.
    return ec ? fs::path(".") : here;
}

}  // namespace app
