// Up and Down: by the step in frequency mode, or to the next or previous
// memory of the file (or of the shown group), found as a search from the top
// of the memory file finds it; "+" and "-": by the shift.
#include "controls/TuningKeys.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "display/StatusDisplay.h"
#include "memories/MemoryFile.h"
#include "scan/Pacing.h"
#include "scan/ScanEngine.h"
#include "scan/StepRun.h"

namespace controls {

namespace {

// A search restarts from the top at most twice, then gives up.
constexpr float kGiveUpWraps = 2;

// Every record a search reads leaves its fields behind, as the scan's own
// search does. The end of the records, with or without an end marker, ends
// a pass.
void TakeFields(core::WorkingState& st, const memories::MemoryRecord& record) {
    st.seekFrequency = record.frequency;
    st.seekGroup = record.group;
    st.mode = record.mode;
    st.currentName = record.name;
}

// The record a pass that stops at `end` read last.
void TakeLastRead(core::WorkingState& st, const memories::MemoryList& records, std::size_t end) {
    if (const std::size_t last = records.LastRead(end); last < records.size()) TakeFields(st, records[last]);
}

const std::string* GroupOf(const core::WorkingState& st) {
    return st.scanMode == core::ScanMode::Group ? &st.shownGroup : nullptr;
}

core::ScanEntry GiveUp(core::Context& ctx) {
    // Nothing is left to step to, so a marked memory where the search ended
    // is shown rather than stepped over again.
    ctx.st.direction = core::Direction::Neither;
    scan::NoStationsFound(ctx);
    return core::ScanEntry::Retune;
}

core::ScanEntry Found(core::Context& ctx) {
    scan::PacingDelay(ctx);
    return core::ScanEntry::Retune;
}

core::ScanEntry SearchUp(core::Context& ctx) {
    return SearchUpMemories(ctx.st, memories::ReadMemoryFile(ctx)) ? Found(ctx) : GiveUp(ctx);
}

core::ScanEntry SearchDown(core::Context& ctx) {
    return SearchDownMemories(ctx.st, memories::ReadMemoryFile(ctx)) ? Found(ctx) : GiveUp(ctx);
}

// One step up (+1) or down (-1) on the run of steps the frequency is on.
core::ScanEntry StepBy(core::Context& ctx, int by) {
    auto& st = ctx.st;
    st.frequency = scan::StepOn(st.stepRun, st.frequency, st.step, by);
    scan::PacingDelay(ctx);
    return core::ScanEntry::Step;
}

bool MemorySearch(const core::WorkingState& st) {
    return st.scanMode == core::ScanMode::File || st.scanMode == core::ScanMode::Group;
}

}  // namespace

// Each pass from the top is answered by the list's index, leaving what
// reading record by record would.
bool SearchUpMemories(core::WorkingState& st, const memories::MemoryList& records) {
    using memories::Floor;
    const std::string* group = GroupOf(st);
    const std::size_t end = records.FirstEndOfRange(st.highLimit);
    st.wrapCount = 0;
    for (;;) {
        if (st.wrapCount == kGiveUpWraps) return false;
        // Passed over: below lowLimit, at or below the frequency, another
        // group. A frequency that is not a number is neither below nor at.
        const Floor wanted = memories::Both(Floor::AtLeast(st.lowLimit), Floor::NotAtMost(st.frequency));
        const std::size_t found =
            std::min(records.FirstNotANumber(group), records.FirstWithin(wanted, group));
        if (found < end) {
            TakeFields(st, records[found]);
            st.currentGroup = st.seekGroup;
            st.frequency = st.seekFrequency;
            return true;
        }
        TakeLastRead(st, records, end);
        ++st.wrapCount;
        // From just below the lower limit, so a memory right at it is found.
        st.frequency = st.lowLimit - 1;
    }
}

bool SearchDownMemories(core::WorkingState& st, const memories::MemoryList& records) {
    using memories::Floor;
    const std::string* group = GroupOf(st);
    st.wrapCount = 0;
    for (;;) {
        if (st.wrapCount == kGiveUpWraps) return false;
        // A pass reads the records below the frequency, up to an end marker
        // or the first record that is not below it; the last usable one read
        // wins.
        const std::size_t stop = std::min({records.FirstEndMarker(), records.FirstNotANumber(),
                                           records.FirstWithin(Floor::AtLeast(st.frequency))});
        const std::size_t candidate = records.LastBefore(stop, group);
        TakeLastRead(st, records, stop);
        if (candidate < records.size() && records[candidate].frequency >= st.lowLimit) {
            st.frequency = records[candidate].frequency;
            return true;
        }
        ++st.wrapCount;
        st.frequency = st.highLimit;
    }
}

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
    if (st.scanMode == core::ScanMode::Frequency) return StepBy(ctx, 1);
    if (MemorySearch(st)) return SearchUp(ctx);
    scan::PacingDelay(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry RepeatDown(core::Context& ctx) {
    auto& st = ctx.st;
    st.direction = core::Direction::Down;
    st.scanOn = core::kOff;
    if (st.scanMode == core::ScanMode::Frequency) return StepBy(ctx, -1);
    if (MemorySearch(st)) return SearchDown(ctx);
    scan::PacingDelay(ctx);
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
