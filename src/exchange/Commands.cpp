// Import and export.
//   files        - bounded reads, the locked read-modify-write of the memory file
//   Import       - read the list, merge, replace
//   Export       - read the memory file, write the list
#include "exchange/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>

#include "exchange/Chirp.h"
#include "exchange/Gqrx.h"
#include "exchange/Merge.h"
#include "exchange/Text.h"
#include "memories/MemoryFile.h"
#include "platform/SafeFile.h"
#include "platform/Trimmed.h"

namespace exchange {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDamaged = "MEMORY FILE DAMAGED";
// The temporaries of the memory file's replace, as the program's own.
constexpr const char* kTempBase = "dummy.$$$";

// What a change makes of the memory file's content (nothing when the file
// does not exist): the new content, nothing to leave it as it is, or an error.
struct Change {
    std::optional<std::string> contents;
    std::optional<std::string> error;
};
// The rule may take the content over and free it.
using ChangeRule = std::function<Change(std::optional<std::string>& current)>;

// The one read-modify-write of the memory file: under its lock, the file as
// it is now, the change, the safe replace; so a program storing meanwhile
// loses nothing, nor does the import.
std::optional<std::string> ChangeMemoryFile(const std::string& path, const ChangeRule& rule) {
    platform::FileLock lock(path);
    if (!lock.Held()) return "MEMORY FILE NOT SAVED: " + lock.Error();
    auto now = platform::ReadRegularFile(path);
    if (!now.data && now.failure != platform::ReadFailure::Missing)
        return "MEMORY FILE NOT READ: " + path + ": " + now.error;
    Change change = rule(now.data);
    if (change.error) return change.error;
    if (!change.contents) return std::nullopt;
    if (auto error = platform::ReplaceFile(path, *change.contents, kTempBase))
        return "MEMORY FILE NOT SAVED: " + path + ": " + *error;
    return std::nullopt;
}

std::string Summary(const Merged& m, int refused) {
    std::string text = "imported " + std::to_string(m.imported) + ", already there " +
                       std::to_string(m.alreadyThere) + ", refused " + std::to_string(refused);
    if (m.shortened > 0) text += ", shortened " + std::to_string(m.shortened);
    if (m.rounded > 0) text += ", rounded " + std::to_string(m.rounded);
    return text;
}

Outcome Refused(std::string error) {
    Outcome o;
    o.status = 2;
    o.error = std::move(error);
    return o;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    // Not yet made, or a dangling link: compare where the names lead.
    const auto ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const auto cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && ca == cb;
}

// The temporary of an export sits beside the target, named after it.
std::string ExportTemporary(const std::string& target) { return fs::path(target).filename().string(); }

}  // namespace

Outcome Import(const ImportRequest& request) {
    auto read = platform::ReadRegularFile(request.file);
    if (!read.data) return Refused(request.file + ": " + read.error);
    auto& data = read.data;
    std::optional<Format> format = request.format ? request.format : DetectFormat(*data);
    if (!format)
        return Refused(request.file +
                       ": format unknown (CHIRP starts with \"Location,\" after any \"#\" lines, gqrx with "
                       "\"# Tag name\"; "
                       "or give --format)");
    Reading reading =
        *format == Format::Chirp ? ReadChirp(*data, request.read) : ReadGqrx(*data, request.read);
    data.reset();
    if (reading.unreadable)
        return Refused(request.file + ":" + std::to_string(reading.unreadable->line) + ": " +
                       reading.unreadable->reason);

    Merged merged;
    auto error = ChangeMemoryFile(request.memoryFile, [&](std::optional<std::string>& current) {
        bool damaged = false;
        auto records =
            current ? memories::ParseMemoryFile(*current, &damaged) : std::vector<memories::MemoryRecord>{};
        current.reset();
        if (damaged) return Change{std::nullopt, std::string(kDamaged) + ": " + request.memoryFile};
        merged = Merge(std::move(records), std::move(reading.records), request.replace);
        if (merged.imported == 0) return Change{};
        return Change{memories::FormatMemoryFile(merged.records), std::nullopt};
    });
    if (error) return Refused(*error);

    auto refusals = std::move(reading.refusals);
    refusals.insert(refusals.end(), merged.refusals.begin(), merged.refusals.end());
    std::stable_sort(refusals.begin(), refusals.end(),
                     [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    Outcome o;
    for (const auto& r : refusals)
        o.notes.push_back(request.file + ":" + std::to_string(r.line) + ": " + r.reason);
    o.summary = Summary(merged, static_cast<int>(refusals.size()));
    return o;
}

Outcome Export(const ExportRequest& request) {
    if (SameFile(request.file, request.memoryFile))
        return Refused(request.file + ": is the memory file; export writes a new file");
    auto read = platform::ReadRegularFile(request.memoryFile);
    if (!read.data && read.failure != platform::ReadFailure::Missing)
        return Refused("MEMORY FILE NOT READ: " + request.memoryFile + ": " + read.error);
    auto& data = read.data;
    bool damaged = false;
    auto records = data ? memories::ParseMemoryFile(*data, &damaged) : std::vector<memories::MemoryRecord>{};
    data.reset();
    if (damaged) return Refused(std::string(kDamaged) + ": " + request.memoryFile);

    // Groups match as a group scan matches them: outer blanks aside.
    const std::optional<std::string> wanted =
        request.group ? std::optional<std::string>(platform::Trimmed(Cp437FromUtf8(*request.group)))
                      : std::nullopt;
    std::vector<memories::MemoryRecord> chosen;
    std::vector<std::size_t> place;  // record number in the memory file, from 1
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto& r = records[i];
        if (memories::IsEndMarker(r.group)) continue;
        if (wanted && platform::Trimmed(r.group) != *wanted) continue;
        chosen.push_back(std::move(r));
        place.push_back(i + 1);
    }
    Writing w = request.format == Format::Chirp ? WriteChirp(chosen) : WriteGqrx(chosen);
    if (auto error = platform::ReplaceFile(request.file, w.text, ExportTemporary(request.file)))
        return Refused(request.file + ": not written: " + *error);

    Outcome o;
    for (const auto& left : w.leftOut)
        o.notes.push_back(request.memoryFile + ": record " + std::to_string(place[left.index]) + ": " +
                          left.reason + ", left out");
    o.summary = "exported " + std::to_string(w.written);
    if (!w.leftOut.empty()) o.summary += ", left out " + std::to_string(w.leftOut.size());
    return o;
}

}  // namespace exchange
