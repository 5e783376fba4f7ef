// The scan/monitor step. Map: pure rules; the stages in their order
// (priority, advance with the memory-file search, retune, lookup, skip,
// show, busy); the three entries and NoStationsFound.
#include "scan/ScanEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "log/HitRecorder.h"
#include "memories/MemoryFile.h"
#include "platform/CommandBlock.h"
#include "receiver/CommandBlocks.h"
#include "receiver/SignalSensing.h"
#include "scan/Pacing.h"
#include "scan/Sensing.h"
#include "scan/StepRun.h"
#include "support/Input.h"
#include "support/Message.h"
#include "support/Mouse.h"
#include "support/Sounds.h"

namespace scan {

namespace {

enum class Stage { Priority, Advance, Retune };

std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Judges the look of the previous pass, then counts towards the next one.
void PriorityStage(core::Context& ctx) {
    auto& st = ctx.st;
    if (st.priorityCheck == 1) {
        st.priorityCheck = 0;
        support::PanelPause(ctx, 1);  // quits on Esc, keeps the clock
        const bool busy = receiver::ReadBusyLine(ctx);
        hitlog::NoteBusyLine(ctx, busy, hitlog::Kind::Priority);
        if (busy) {
            // Stay on the active priority channel with everything switched off.
            st.priorityOn = core::kOff;
            st.scanOn = core::kOff;
            support::FallingScale(ctx);
        } else {
            st.frequency = st.returnFrequency;
            st.mode = st.returnMode;
            st.shownGroup = st.returnGroup;
        }
    }
    if (st.priorityOn != core::kOn) return;
    st.priorityCounter += 1;
    if (st.priorityCounter != st.priorityInterval) return;
    st.returnMode = st.mode;
    st.priorityCounter = 0;
    st.priorityCheck = 1;
    st.returnFrequency = st.frequency;
    st.frequency = st.priorityFrequency;
    st.manualMode = 0;
    ctx.panel.priorityLookDue = true;  // its frequency in red until the status shows it again
}

// Every record a search reads leaves its fields behind.
void TakeFields(core::WorkingState& st, const memories::MemoryRecord& record) {
    st.seekFrequency = record.frequency;
    st.seekGroup = record.group;
    st.mode = record.mode;
    st.currentName = record.name;
}

void AdvanceStage(core::Context& ctx) {
    auto& st = ctx.st;
    if (st.scanOn != core::kOn || st.priorityCheck != 0) return;
    if (st.scanMode == core::ScanMode::Frequency) {
        st.frequency = StepOn(st.stepRun, st.frequency, st.step, 1);
    } else if (st.scanMode == core::ScanMode::File || st.scanMode == core::ScanMode::Group) {
        if (!SearchMemoryFile(st, memories::ReadMemoryFile(ctx))) NoStationsFound(ctx);
    }
}

void RetuneStage(core::Context& ctx) {
    auto& st = ctx.st;
    st.wrapCount = 0;
    if (st.frequency == st.lastSentFrequency && st.mode == st.lastSentMode) return;
    // A priority look tunes its frequency as it is, even outside the limits.
    if (st.priorityCheck == 0) st.frequency = FoldIntoLimits(st.frequency, st.lowLimit, st.highLimit);
    st.frequencyText = platform::blocks::SevenDigits(st.frequency);
    st.retunePending = 1;
}

// Name, group and stored mode of the memory at the current frequency: the
// last record of that frequency before the first record above it, found
// through the index so a large file costs nothing per pass.
void LookupStage(core::Context& ctx) {
    auto& st = ctx.st;
    st.returnGroup = st.shownGroup;
    st.shownName = core::kNoMemoryShown;
    st.shownGroup = core::kNoMemoryShown;
    const memories::MemoryList records = memories::ReadMemoryFile(ctx);
    if (const memories::MemoryRecord* record = records.Lookup(st.frequency)) {
        st.shownName = record->name;
        st.shownGroup = record->group;
        if (st.manualMode == 0) st.mode = record->mode;
    }
}

enum class SkipOutcome { GoOn, Stop, RepeatUp, RepeatDown };

SkipOutcome SkipStage(core::Context& ctx) {
    auto& st = ctx.st;
    if (!st.shownName.empty() && st.shownName.front() == '*' && st.skipOff == core::kOff) {
        if (st.scanMode == core::ScanMode::Group) st.skipOff = core::kOn;
        if (st.direction == core::Direction::Up) return SkipOutcome::RepeatUp;
        if (st.direction == core::Direction::Down) return SkipOutcome::RepeatDown;
        if (st.scanOn == core::kOn) return SkipOutcome::Stop;
    }
    st.direction = core::Direction::Neither;
    return SkipOutcome::GoOn;
}

// Tunes, shows the status, paces a running scan and takes the pass's
// reading; returns where a click on the band scope pointed.
std::optional<float> ShowStage(core::Context& ctx) {
    if (ctx.st.retunePending == 1) receiver::SendFrequencyAndMode(ctx);
    TakeStatus(ctx);
    if (ctx.st.scanOn == core::kOn) scan::PacingDelay(ctx);
    return SenseSignal(ctx);
}

// Holds, stores and stops on what the reading found; the frequency is still
// the one found busy. Returns a later click's pointed frequency, if any.
std::optional<float> BusyStage(core::Context& ctx) {
    auto& st = ctx.st;
    std::optional<float> pointed;
    if (st.busySeen == 1 && st.scanOn == core::kOn) {
        // The hit found here often ends within the hold; its row waits for
        // the find's name.
        hitlog::BusyStageHold hold(ctx);
        pointed = BusyWait(ctx);
        if (st.scanOn == core::kOn && st.autoAddOn == core::kOn && st.autoAddAllowed == 1) {
            const std::string name = AutoStoreName(ctx.io.clock.Now());
            st.currentName = name;
            st.currentGroup = "SCANNED";
            if (memories::StoreMemory(ctx, core::StoreKind::Find))
                hitlog::NameFind(ctx, st.frequency, name, "SCANNED");
        }
        hold.Release();
    }
    if (st.busySeen == 1 && st.pauseBusy == 0) st.scanOn = core::kOff;
    return pointed;
}

core::StepResult RunFrom(core::Context& ctx, Stage start) {
    auto& st = ctx.st;
    if (start == Stage::Priority) PriorityStage(ctx);
    if (start != Stage::Retune) AdvanceStage(ctx);
    RetuneStage(ctx);
    LookupStage(ctx);
    const auto skip = SkipStage(ctx);
    if (skip != SkipOutcome::GoOn) {
        // The pass ends here; a reading left over from the handler must not
        // count as a find on the next pass.
        st.busySeen = 0;
        if (skip == SkipOutcome::RepeatUp) return core::StepResult::RepeatUp;
        if (skip == SkipOutcome::RepeatDown) return core::StepResult::RepeatDown;
        return core::StepResult::Done;
    }
    std::optional<float> pointed = ShowStage(ctx);
    if (auto later = BusyStage(ctx)) pointed = later;
    // A left click on the band scope tunes there: the next pass sends it
    // (and a running scan advances from it).
    if (pointed) st.frequency = *pointed;
    st.busySeen = 0;
    return core::StepResult::Done;
}

}  // namespace

// Each reading from the top is answered by the list's index, leaving what
// reading record by record would.
bool SearchMemoryFile(core::WorkingState& st, const memories::MemoryList& records) {
    using memories::Floor;
    const std::string* group = st.scanMode == core::ScanMode::Group ? &st.shownGroup : nullptr;
    const std::size_t end = records.FirstEndOfRange(st.highLimit);
    for (;;) {
        if (st.wrapCount >= 2) return false;
        // Passed over: below lowLimit, not above the frequency, another group.
        const Floor wanted = memories::Both(Floor::AtLeast(st.lowLimit), Floor::Above(st.frequency));
        const std::size_t found = records.FirstWithin(wanted, group);
        if (found < end) {
            TakeFields(st, records[found]);
            st.currentGroup = st.seekGroup;
            st.frequency = st.seekFrequency;
            return true;
        }
        if (const std::size_t last = records.LastRead(end); last < records.size())
            TakeFields(st, records[last]);
        st.wrapCount += 1;
        st.frequency = st.lowLimit;
    }
}

float FoldIntoLimits(float frequency, float lowLimit, float highLimit) {
    if (frequency < lowLimit) frequency = highLimit;
    if (frequency > highLimit) frequency = lowLimit;
    return frequency;
}

bool MayStoreFind(const std::string& shownGroup) {
    return shownGroup.empty() || shownGroup == core::kNoMemoryShown || shownGroup == "SCANNED";
}

std::string AutoStoreName(const platform::DateTime& now) {
    auto clamp = [](int value, int low, int high) { return value < low ? low : value > high ? high : value; };
    char text[32];
    std::snprintf(text, sizeof text, " %02d-%02d-%04d %02d:%02d:%02d", clamp(now.day, 0, 99),
                  clamp(now.month, 0, 99), clamp(now.year, 0, 9999), clamp(now.hour, 0, 99),
                  clamp(now.minute, 0, 99), clamp(now.second, 0, 99));
    return text;
}

namespace {
// From here on a single-precision counter plus one stays where it is.
constexpr double kCountStops = 16777216.0;
}  // namespace

std::int64_t PassesOnlyCounting(const core::WorkingState& st) {
    if (st.priorityOn != core::kOn || st.priorityCheck != 0) return 0;
    const double counter = st.priorityCounter, interval = st.priorityInterval;
    if (!(std::fabs(counter) < kCountStops) || counter != std::floor(counter)) return 0;
    // The counts to come are counter + 1, + 2, ... up to where they stop.
    if (!(interval > counter) || interval > kCountStops || interval != std::floor(interval))
        return platform::Clock::kAnyRounds;
    return static_cast<std::int64_t>(interval - counter) - 1;
}

void CountPasses(core::WorkingState& st, std::int64_t passes) {
    if (passes <= 0) return;
    const double counter = st.priorityCounter;
    st.priorityCounter = static_cast<float>(std::min(counter + static_cast<double>(passes), kCountStops));
}

void TakeStatus(core::Context& ctx) {
    auto& st = ctx.st;
    auto& panel = ctx.panel;
    const platform::DateTime now = ctx.io.clock.Now();
    panel.statusTime = now;
    panel.statusDue = true;
    panel.statusPointerY = support::MouseY(ctx);
    panel.statusPointerX = support::MouseX(ctx);
    panel.statusRestDue = true;
    st.dayText = TwoDigits(now.day);
    st.monthText = TwoDigits(now.month);
    st.autoAddAllowed = MayStoreFind(st.shownGroup) ? 1 : 0;
}

core::StepResult ScanStep(core::Context& ctx) { return RunFrom(ctx, Stage::Priority); }
core::StepResult ScanAdvance(core::Context& ctx) { return RunFrom(ctx, Stage::Advance); }
core::StepResult ScanRetune(core::Context& ctx) { return RunFrom(ctx, Stage::Retune); }

core::StepResult RunScan(core::Context& ctx, core::ScanEntry entry) {
    switch (entry) {
        case core::ScanEntry::Advance:
            return ScanAdvance(ctx);
        case core::ScanEntry::Retune:
            return ScanRetune(ctx);
        case core::ScanEntry::Step:
            break;
    }
    return ScanStep(ctx);
}

void NoStationsFound(core::Context& ctx) {
    auto& st = ctx.st;
    support::ShowMessage(ctx, "NO STATIONS FOUND");
    if (st.scanMode == core::ScanMode::Group) st.scanMode = core::ScanMode::File;
    if (st.scanOn == core::kOn) st.scanOn = core::kOff;
    st.wrapCount = 0;
}

}  // namespace scan
