// The import and export command lines: options, the working directory and
// the memory file that its mok.ini names, and what is printed.
#include "app/Exchange.h"

#include <getopt.h>

#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "app/Options.h"
#include "app/WorkDir.h"
#include "core/StartUp.h"
#include "exchange/Commands.h"
#include "memories/MemoryFile.h"
#include "platform/SafeFile.h"
#include "platform/TerminalText.h"

namespace app {

namespace {

// Exit status of every refusal; Report returns it for any outcome whose status is not 0.
constexpr int kRefused = 2;

const char* const kImportUsage =
    "Usage: mok import FILE [--dir DIR] [--format chirp|gqrx] [--group NAME] [--replace]\n"
    "Merge a CHIRP CSV or gqrx bookmarks file into the memory file that DIR/mok.ini names.\n"
    "\n"
    "  -C, --dir DIR         the working directory (mok.ini and the memory file)\n"
    "      --format FORMAT   chirp or gqrx (default: known from the first line)\n"
    "      --group NAME      give every imported memory this group\n"
    "      --replace         write over the name, mode and group of frequencies already there\n"
    "  -h, --help            show this help and exit\n";

const char* const kExportUsage =
    "Usage: mok export FILE [--dir DIR] --format chirp|gqrx [--group NAME]\n"
    "Write the memories of the memory file that DIR/mok.ini names as a CHIRP CSV or gqrx bookmarks file.\n"
    "\n"
    "  -C, --dir DIR         the working directory (mok.ini and the memory file)\n"
    "      --format FORMAT   chirp or gqrx\n"
    "      --group NAME      only the memories of this group\n"
    "  -h, --help            show this help and exit\n";

// Lines may quote outside files and names, so their control bytes are escaped.
int Fail(const std::string& command, const std::string& line) {
    // Goes to standard error and returns the status, so a caller can write return Fail(...) or
    // store the result.
    std::cerr << "mok " << command << ": " << platform::TerminalSafe(line) << "\n";
    return kRefused;
}

// What Parse fills in. Format and group are optional so that leaving them out differs from giving
// them, even an empty group name.
struct Arguments {
    std::string file;
    std::string dir;
    std::optional<exchange::Format> format;
    std::optional<std::string> group;
    bool replace = false;
};

// Returns nothing when the command should go on, otherwise the exit status: 0 after help, 2 after
// a refusal. The arguments may be partly filled when it returns a status.
std::optional<int> Parse(int argc, char** argv, bool import, Arguments& a) {
    // The caller passes argv moved on by one, so the command word stands where getopt expects the
    // program name.
    const std::string command = argv[0];
    // These codes start above any character, so they cannot meet the codes of -C and -h or
    // getopt's own ':' and '?'.
    enum { kFormat = 1000, kGroup, kReplace };
    static const option importOptions[] = {
        {"dir", required_argument, nullptr, 'C'},      {"format", required_argument, nullptr, kFormat},
        {"group", required_argument, nullptr, kGroup}, {"replace", no_argument, nullptr, kReplace},
        {"help", no_argument, nullptr, 'h'},           {nullptr, 0, nullptr, 0},
    };
    // There is no replace entry here, so mok export --replace is refused as an unknown option.
    static const option exportOptions[] = {
        {"dir", required_argument, nullptr, 'C'},
        {"format", required_argument, nullptr, kFormat},
        {"group", required_argument, nullptr, kGroup},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Keeps getopt from printing messages of its own; the cases below word them.
    opterr = 0;
    optind = 1;
    int c;
    // The leading colon of the option string makes getopt return ':' for a missing value, apart
    // from '?' for an unknown option.
    while ((c = getopt_long(argc, argv, ":C:h", import ? importOptions : exportOptions, nullptr)) != -1) {
        switch (c) {
            case 'C':
                a.dir = optarg;
                break;
            case kFormat:
                a.format = exchange::FormatNamed(optarg);
                // An unknown name leaves the format empty and is refused at once, so after the
                // loop an empty format means that none was given.
                if (!a.format)
                    return Fail(command,
                                "--format must be chirp or gqrx, not '" + platform::Echoed(optarg) + "'");
                break;
            case kGroup:
                a.group = optarg;
                break;
            case kReplace:
                a.replace = true;
                break;
            case 'h':
                std::cout << (import ? kImportUsage : kExportUsage);
                return 0;
            case ':':
                return Fail(command, "option " + platform::Echoed(argv[optind - 1]) + " needs a value");
            default:
                return Fail(command, "unknown option " + platform::Echoed(argv[optind - 1]) + " (see mok " +
                                         command + " --help)");
        }
    }
    if (optind >= argc) return Fail(command, "which file? (see mok " + command + " --help)");
    // Exactly one file is taken. The message names the second word, the first one too many.
    if (argc - optind > 1)
        return Fail(command, "unexpected argument '" + platform::Echoed(argv[optind + 1]) + "'");
    a.file = argv[optind];
    if (a.file.empty()) return Fail(command, "which file? (see mok " + command + " --help)");
    // An import can tell the format from the file's first line, but an export has nothing to tell
    // it from.
    if (!import && !a.format) return Fail(command, "--format chirp or --format gqrx is needed");
    // Such a group in the middle of the file would end every scan there.
    if (import && a.group && memories::IsEndMarker(*a.group))
        return Fail(command, "--group " + platform::Echoed(*a.group) + " would end the list");
    return std::nullopt;
}

// The directory whose mok.ini names the memory file: --dir, else where the
// program finds its files, as the panel would.
std::optional<std::string> WorkingDirectory(const std::string& command, const std::string& dirOption,
                                            int& status) {
    // The result is either an error text or a directory; status is only written for the error.
    auto chosen = ChooseWorkDir(dirOption);
    if (auto* error = std::get_if<std::string>(&chosen)) {
        status = Fail(command, *error);
        return std::nullopt;
    }
    const auto& dir = std::get<WorkDir>(chosen);
    // The notice goes to standard error, so standard output carries only the summary.
    if (!dir.notice.empty()) std::cerr << "mok: " << dir.notice << "\n";
    return dir.path.string();
}

// The memory file that DIR/mok.ini names; a bare name lives in DIR.
std::optional<std::string> MemoryFilePath(const std::string& command, const std::string& dir, int& status) {
    const std::string ini = dir + "/" + core::kConfigFile;
    // A mok.ini that is missing or cannot be read is a refusal here, because without it no memory
    // file is known.
    auto read = platform::ReadRegularFile(ini);
    if (!read.data) {
        status = Fail(command, ini + ": " + read.error);
        return std::nullopt;
    }
    auto& text = read.data;
    core::WorkingState st;
    // The whole configuration must read without error, even though only the memory file name is
    // used.
    if (auto error = core::ReadConfiguration(*text, st)) {
        status = Fail(command, *error);
        return std::nullopt;
    }
    if (st.memoryFileName.empty()) {
        status = Fail(command, ini + ": names no memory file");
        return std::nullopt;
    }
    // With the directory /srv/radio, the name freq.txt becomes /srv/radio/freq.txt, while a name
    // that starts with a slash is taken as it is.
    return st.memoryFileName.front() == '/' ? st.memoryFileName : dir + "/" + st.memoryFileName;
}

int Report(const std::string& command, const exchange::Outcome& outcome) {
    // Notes are printed before the status is looked at, so they appear for a refused run as well.
    for (const auto& note : outcome.notes) std::cerr << platform::TerminalSafe(note) << "\n";
    if (outcome.status != 0) return Fail(command, outcome.error);
    std::cout << outcome.summary << "\n";
    return 0;
}

}  // namespace

// To be asked before RunExchangeCommand, which treats every word other than import as export.
bool IsExchangeCommand(std::string_view word) { return word == "import" || word == "export"; }

// Parse, WorkingDirectory and MemoryFilePath run in this order, each needing the result of the one
// before, and the first to stop decides the exit status.
int RunExchangeCommand(int argc, char** argv) {
    // Needs argc of at least 2, since the command word is read without a check.
    const std::string command = argv[1];
    const bool import = command == "import";
    Arguments a;
    if (auto status = Parse(argc - 1, argv + 1, import, a)) return *status;
    int status = 0;
    auto dir = WorkingDirectory(command, a.dir, status);
    if (!dir) return status;
    auto memoryFile = MemoryFilePath(command, *dir, status);
    if (!memoryFile) return status;

    if (import) {
        exchange::ImportRequest request;
        request.file = a.file;
        request.memoryFile = *memoryFile;
        request.format = a.format;
        // The group sits in the reading part of the request, so it applies to the memories as they
        // are read from the outside file.
        request.read.group = a.group;
        request.replace = a.replace;
        return Report(command, exchange::Import(request));
    }
    // An export never goes over a file of the program's (mok.ini as CSV and
    // mok no longer starts), by whatever name it is given.
    // A mok.conf that cannot be read leaves the default log to keep.
    Options o;
    // A file that fails at a later line may already have changed hitLog, so the default name is
    // put back. The word none names no file, so it is replaced in the same way.
    if (ApplyOptionsFileAt(*dir + "/" + kOptionsFile, o) || o.hitLog == "none") o.hitLog = kDefaultHitLog;
    const auto own = OwnFiles(*dir, *memoryFile, o.hitLog);
    // Checked before the export starts, so a refused target is left untouched.
    if (auto refused = RefuseOwnFile("export", a.file, own)) return Fail(command, *refused);
    exchange::ExportRequest request;
    request.file = a.file;
    request.memoryFile = *memoryFile;
    // Parse refuses an export without a format, so there is a value here.
    request.format = *a.format;
    request.group = a.group;
    return Report(command, exchange::Export(request));
}

}  // namespace app
