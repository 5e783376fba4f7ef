// NAME and GROUP store a typed entry through StoreMemory; SKIP rewrites the
// record of the current frequency with its mark switched, or adds/removes
// the "*SKIP" memory.
#include "memories/Naming.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/PanelLayout.h"
#include "memories/MemoryFile.h"
#include "support/ReadEntry.h"
#include "support/Sounds.h"

namespace memories {

namespace {

constexpr std::size_t kNameLength = 20;
constexpr std::size_t kGroupLength = 15;
const std::string kSkipOnly = "*SKIP";

std::string UpperCaseLetters(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The mark followed by `text`. Built by appending rather than as
// "x" + text, whose inlined insert GCC 12 misreads as an overlapping copy
// (-Wrestrict) in optimised builds.
std::string WithMark(char mark, std::string_view text) {
    std::string marked;
    marked.reserve(text.size() + 1);
    marked.push_back(mark);
    marked.append(text);
    return marked;
}

// The name a toggle writes for a memory named `name`; nothing when the
// memory is to go. Names made by the program start with the blank mark or
// "*"; a hand-made name that starts with anything else is taken as unmarked
// name text, so marking puts "*" in front of all of it and unmarking then
// gives the blank mark followed by the same text.
std::optional<std::string> ToggledName(const std::string& name) {
    const std::string n = name.empty() ? " SKIP" : name;
    if (n == kSkipOnly) return std::nullopt;
    const std::string_view rest = std::string_view(n).substr(1);
    if (n[0] == ' ') return WithMark('*', rest);
    if (n[0] == '*') return WithMark(' ', rest);
    return WithMark('*', n);
}

}  // namespace

core::ScanEntry EnterName(core::Context& ctx) {
    auto& st = ctx.st;
    // Esc: as if F6 had not been pressed, so the pass goes on as any other.
    const auto& field = display::layout::kNameEntry;
    const auto typed =
        support::ReadEntryOrEsc(ctx, field.row, field.clearColumn, field.blanks, field.inputColumn);
    if (!typed) return core::ScanEntry::Step;
    // A quote could not be stored in the record, so it is taken as not typed.
    st.currentName = WithoutQuotes(*typed);
    support::EntryTone(ctx);
    if (st.currentName.empty()) return core::ScanEntry::Advance;
    st.currentName = WithMark(' ', std::string_view(st.currentName).substr(0, kNameLength));
    StoreMemory(ctx, core::StoreKind::Name);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterGroup(core::Context& ctx) {
    auto& st = ctx.st;
    const auto& field = display::layout::kGroupEntry;
    const auto typed =
        support::ReadEntryOrEsc(ctx, field.row, field.clearColumn, field.blanks, field.inputColumn);
    if (!typed) return core::ScanEntry::Step;
    st.currentGroup = WithoutQuotes(*typed);
    support::EntryTone(ctx);
    if (st.currentGroup.empty()) return core::ScanEntry::Advance;
    st.currentGroup = UpperCaseLetters(st.currentGroup.substr(0, kGroupLength));
    StoreMemory(ctx, core::StoreKind::Group);
    return core::ScanEntry::Step;
}

core::ScanEntry ToggleSkipMark(core::Context& ctx) {
    auto& st = ctx.st;
    const float f = st.frequency;
    bool recordWritten = false;

    const auto record = [&](const std::string& name) {
        return MemoryRecord{f, st.currentGroup, st.mode, name};
    };
    const RecordRule recordRule = [&](MemoryRecord&& r, std::vector<MemoryRecord>& out) {
        if (r.frequency == f) {
            recordWritten = true;
            st.currentGroup = r.group;
            if (auto name = ToggledName(r.name)) out.push_back(record(*name));
            return;
        }
        if (f < r.frequency && !recordWritten) {
            out.push_back(record(kSkipOnly));
            recordWritten = true;
        }
        // Lower records, higher ones and any that compare with nothing stay.
        out.push_back(std::move(r));
    };
    const EndRule endRule = [&](std::vector<MemoryRecord>& out) {
        if (!recordWritten) out.push_back(record(kSkipOnly));
    };

    RewriteMemoryFile(ctx, recordRule, endRule);
    st.currentGroup.clear();
    st.currentName.clear();
    return core::ScanEntry::Step;
}

}  // namespace memories
