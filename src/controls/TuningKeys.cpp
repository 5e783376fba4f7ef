// Up and Down: by the step in frequency mode, or to the next or previous
// memory of the file (or of the shown group) by a search from the top of the
// memory file; "+" and "-": by the shift.
#include "controls/TuningKeys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/StatusDisplay.h"
#include "memories/MemoryFile.h"
#include "scan/ScanEngine.h"

namespace controls {

namespace {

// A search restarts from the top at most twice, then gives up.
constexpr float kGiveUpWraps = 2;

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool SameGroup(const std::string& a, const std::string& b) { return Trimmed(a) == Trimmed(b); }

// Every record read leaves its fields behind, as the scan's own search does.
// The end of the records, with or without an end marker, ends a pass.
bool ReadNext(core::WorkingState& st, const std::vector<memories::MemoryRecord>& records, std::size_t& next) {
    if (next >= records.size()) return false;
    const auto& record = records[next++];
    st.seekFrequency = record.frequency;
    st.seekGroup = record.group;
    st.mode = record.mode;
    st.currentName = record.name;
    return !memories::IsEndMarker(record.group);
}

core::ScanEntry GiveUp(core::Context& ctx) {
    // Nothing is left to step to, so a marked memory where the search ended
    // is shown rather than stepped over again.
    ctx.st.direction = core::Direction::Neither;
    scan::NoStationsFound(ctx);
    return core::ScanEntry::Retune;
}

core::ScanEntry Found(core::Context& ctx) {
    display::PacingDelay(ctx);
    return core::ScanEntry::Retune;
}

core::ScanEntry SearchUp(core::Context& ctx) {
    auto& st = ctx.st;
    const auto& records = memories::ReadMemoryFile(ctx);
    const bool group = st.scanMode == core::ScanMode::Group;
    std::size_t next = 0;
    st.wrapCount = 0;
    for (;;) {
        if (st.wrapCount == kGiveUpWraps) return GiveUp(ctx);
        if (!ReadNext(st, records, next) || st.seekFrequency > st.highLimit) {
            next = 0;
            ++st.wrapCount;
            // From just below the lower limit, so a memory right at it is found.
            st.frequency = st.lowLimit - 1;
            continue;
        }
        if (st.seekFrequency < st.lowLimit || st.seekFrequency <= st.frequency) continue;
        if (group && !SameGroup(st.seekGroup, st.shownGroup)) continue;
        st.currentGroup = st.seekGroup;
        st.frequency = st.seekFrequency;
        return Found(ctx);
    }
}

core::ScanEntry SearchDown(core::Context& ctx) {
    auto& st = ctx.st;
    const auto& records = memories::ReadMemoryFile(ctx);
    const bool group = st.scanMode == core::ScanMode::Group;
    std::size_t next = 0;
    std::optional<float> downCandidate;
    st.wrapCount = 0;
    for (;;) {
        if (st.wrapCount == kGiveUpWraps) return GiveUp(ctx);
        if (ReadNext(st, records, next) && st.seekFrequency < st.frequency) {
            // The last usable record below the frequency wins.
            if (!group || SameGroup(st.seekGroup, st.shownGroup)) downCandidate = st.seekFrequency;
            continue;
        }
        if (downCandidate && *downCandidate >= st.lowLimit) {
            st.frequency = *downCandidate;
            return Found(ctx);
        }
        next = 0;
        ++st.wrapCount;
        st.frequency = st.highLimit;
        downCandidate.reset();
    }
}

core::ScanEntry StepBy(core::Context& ctx, float delta) {
    ctx.st.frequency += delta;
    display::PacingDelay(ctx);
    return core::ScanEntry::Step;
}

bool MemorySearch(const core::WorkingState& st) {
    return st.scanMode == core::ScanMode::File || st.scanMode == core::ScanMode::Group;
}

}  // namespace

core::ScanEntry StepUp(core::Context& ctx) {
    ctx.st.manualMode = 0;
    return RepeatUp(ctx);
}

core::ScanEntry StepDown(core::Context& ctx) {
    ctx.st.manualMode = 0;
    return RepeatDown(ctx);
}

core::ScanEntry RepeatUp(core::Context& ctx) {
    auto& st = ctx.st;
    st.direction = core::Direction::Up;
    st.scanOn = core::kOff;
    if (st.scanMode == core::ScanMode::Frequency) return StepBy(ctx, st.step);
    if (MemorySearch(st)) return SearchUp(ctx);
    display::PacingDelay(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry RepeatDown(core::Context& ctx) {
    auto& st = ctx.st;
    st.direction = core::Direction::Down;
    st.scanOn = core::kOff;
    if (st.scanMode == core::ScanMode::Frequency) return StepBy(ctx, -st.step);
    if (MemorySearch(st)) return SearchDown(ctx);
    display::PacingDelay(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry ShiftUp(core::Context& ctx) {
    ctx.st.frequency += ctx.st.shift * 10;
    return core::ScanEntry::Step;
}

core::ScanEntry ShiftDown(core::Context& ctx) {
    ctx.st.frequency -= ctx.st.shift * 10;
    return core::ScanEntry::Step;
}

}  // namespace controls
