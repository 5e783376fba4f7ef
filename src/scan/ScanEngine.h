// The scan/monitor step that runs in every main-loop pass: priority look,
// advance, retune (fold into the limits), lookup, skip, show, busy stage.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "state/Context.h"

namespace memories {
class MemoryList;
}

namespace scan {

core::StepResult ScanStep(core::Context& ctx);     // from the priority stage
core::StepResult ScanAdvance(core::Context& ctx);  // from the advance stage
core::StepResult ScanRetune(core::Context& ctx);   // from the retune stage
core::StepResult RunScan(core::Context& ctx, core::ScanEntry entry);

// The status display of the pass due, with the clock now and the pointer
// (read once its first part is due: the MODE SCAN label's rule needs it);
// whether a find here may be stored as "SCANNED" (autoAddAllowed); the day
// and month of the date.
void TakeStatus(core::Context& ctx);

// "NO STATIONS FOUND": the message, group scan becomes file scan, the scan
// stops, wrapCount 0. The caller carries on with ScanRetune.
void NoStationsFound(core::Context& ctx);

// Pure rules of the step, shared with the tests.

// The memory-file search of a file or group scan: the first usable record
// above the current frequency, starting again from lowLimit at the end of the
// range (an end marker, a record above highLimit, the end of the records);
// false after the second restart. Leaves in `st` what reading the records from
// the top leaves: the fields of the last record read.
bool SearchMemoryFile(core::WorkingState& st, const memories::MemoryList& records);

// Below the lower limit wraps to the upper one, then above the upper limit
// wraps to the lower one.
float FoldIntoLimits(float frequency, float lowLimit, float highLimit);
// Whether a busy channel showing `shownGroup` may be stored by ADD AUT: it
// has no memory, one without a group, or one of group "SCANNED".
bool MayStoreFind(const std::string& shownGroup);
// The name of an automatically stored find: " dd-mm-yyyy hh:mm:ss".
std::string AutoStoreName(const platform::DateTime& now);

// With the priority watch on and no look under way: how many of the next
// passes would only count towards the look (its own pass not among them);
// Clock::kAnyRounds when the count never meets the interval; 0 when the next
// pass may look, or when the counter is not a whole number to count exactly.
std::int64_t PassesOnlyCounting(const core::WorkingState& st);
// Counts `passes` such passes at once, as one by one would have.
void CountPasses(core::WorkingState& st, std::int64_t passes);

}  // namespace scan
