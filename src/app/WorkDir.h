// The directory mok works in, chosen before mok.ini is read: --dir, else the
// current directory when it holds mok.ini, else the user's configuration
// folder, which a first run fills from the demo.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace app {

struct WorkDir {
    std::filesystem::path path;  // where mok.ini and the files it names live
    std::string notice;          // one line for stderr after a first run, else empty
};

// `requested` is the --dir value (empty when not given); it is taken as it is,
// so a missing mok.ini there is reported by the reader naming that folder.
// A failure comes back as the line to report.
std::variant<WorkDir, std::string> ChooseWorkDir(const std::string& requested);

// The same choice for the commands that only read or merge (activity,
// import, export): nothing is made; without a mok.ini anywhere, here.
std::filesystem::path FindWorkDir(const std::string& requested);

// The files of `dir` the program keeps: mok.ini, mok.set, mok.sav,
// mok.conf, the memory file and the hit log (either may be empty: none),
// each with its lock file. A bare name lives in `dir`.
std::vector<std::string> OwnFiles(const std::filesystem::path& dir, const std::string& memoryFile,
                                  const std::string& hitLog);

// An output is never one of those files, by whatever name, link or hard
// link it is given: the line refusing `output` ("--png X: is ..."), or
// nothing. `option` names where it was given.
std::optional<std::string> RefuseOwnFile(const std::string& option, const std::string& output,
                                         const std::vector<std::string>& own);

// $XDG_CONFIG_HOME/mok, or ~/.config/mok; empty when neither variable helps.
std::filesystem::path ConfigFolder();

// The demo a first run copies: share/mok/demo beside the installed binary,
// else demo/ of the source tree the binary was built from; empty when neither
// holds a mok.ini.
std::filesystem::path FindDemo();

}  // namespace app
