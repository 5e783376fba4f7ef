// F1 frequency, F2 step, F3 mode (the mode cycle), F4 and F5 limits. Every
// refused entry puts the old value back and says why on the message line.
#include "controls/EntryKeys.h"

#include <cmath>
#include <string>

#include "controls/ReadEntry.h"
#include "display/MessageLine.h"
#include "memories/TextForm.h"
#include "platform/Framebuffer.h"
#include "receiver/CommandBlocks.h"
#include "support/Mouse.h"
#include "support/Sounds.h"

namespace controls {

namespace {

// A typed limit of 1 stands for the absolute bound.
constexpr float kLimitShortcut = 1;

float ReadValue(core::Context& ctx, int row, int clearColumn, int blanks, int inputColumn) {
    return memories::NumericValue(ReadEntry(ctx, row, clearColumn, blanks, inputColumn));
}

void Refuse(core::Context& ctx, const char* text) {
    ctx.st.message = text;
    display::ShowMessage(ctx);
}

// After a limit entry the band scope's scale is stale: park the pointer off
// the buttons and wipe text rows 25 to 28 until the scope is drawn again.
void ClearScopeArea(core::Context& ctx) {
    support::MouseSetPos(ctx, support::kNoMouseX, support::kNoMouseY);
    ctx.io.screen.Locate(25, 1);
    ctx.io.screen.Print(std::string(4 * platform::Framebuffer::kCols, ' '), false);
}

}  // namespace

core::ScanEntry EnterFrequency(core::Context& ctx) {
    auto& st = ctx.st;
    const float previous = st.frequency;
    st.frequency = ReadValue(ctx, 2, 14, 17, 15);
    support::EntryBeep(ctx);
    if (!(st.frequency >= st.lowLimit && st.frequency <= st.highLimit)) {
        st.frequency = previous;
        Refuse(ctx, "FREQUENCY OUT OF LIMITS");
    }
    st.scanMode = "frequency";
    return core::ScanEntry::Step;
}

core::ScanEntry EnterStep(core::Context& ctx) {
    auto& st = ctx.st;
    const float previous = st.step;
    // Frequencies are whole 100 Hz units (the receiver command has no room
    // for a fraction), so a step is rounded to the nearest whole unit.
    st.step = std::round(ReadValue(ctx, 3, 63, 15, 68));
    support::EntryBeep(ctx);
    if (!(st.step != 0 && st.step <= kStepCeiling)) {
        st.step = previous;
        Refuse(ctx, "STEP NOT CORRECT");
    }
    return core::ScanEntry::Step;
}

void TakeNextMode(core::WorkingState& st) {
    const auto count = static_cast<std::int16_t>(core::modeList.size());
    if (st.modeCursor < 0 || st.modeCursor >= count) {
        st.mode = core::modeList[0];
        st.modeCursor = 1;
        return;
    }
    st.mode = core::modeList[static_cast<std::size_t>(st.modeCursor)];
    ++st.modeCursor;
}

core::ScanEntry NextMode(core::Context& ctx) {
    TakeNextMode(ctx.st);
    ctx.st.manualMode = 1;
    receiver::SendFrequencyAndMode(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterHighLimit(core::Context& ctx) {
    auto& st = ctx.st;
    const float previous = st.highLimit;
    st.highLimit = ReadValue(ctx, 3, 48, 14, 49);
    support::EntryBeep(ctx);
    if (st.highLimit == kLimitShortcut) st.highLimit = kAbsoluteCeiling;
    if (!(st.highLimit <= kAbsoluteCeiling && st.highLimit > st.lowLimit)) {
        st.highLimit = previous;
        Refuse(ctx, "FREQUENCY NOT CORRECT");
    }
    ClearScopeArea(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterLowLimit(core::Context& ctx) {
    auto& st = ctx.st;
    const float previous = st.lowLimit;
    st.lowLimit = ReadValue(ctx, 4, 48, 14, 49);
    support::EntryBeep(ctx);
    if (st.lowLimit == kLimitShortcut) st.lowLimit = kAbsoluteFloor;
    if (!(st.lowLimit >= kAbsoluteFloor && st.lowLimit < st.highLimit)) {
        st.lowLimit = previous;
        Refuse(ctx, "FREQUENCY NOT CORRECT");
    }
    ClearScopeArea(ctx);
    return core::ScanEntry::Step;
}

}  // namespace controls
