// F1 frequency, F2 step, F3 mode (the mode cycle), F4 and F5 limits. Every
// refused entry puts the old value back and says why on the message line;
// Esc leaves an entry with nothing changed, silently.
#include "controls/EntryKeys.h"

#include <optional>
#include <string>

#include "display/PanelLayout.h"
#include "platform/Framebuffer.h"
#include "receiver/CommandBlocks.h"
#include "support/EntryValue.h"
#include "support/Message.h"
#include "support/Mouse.h"
#include "support/ReadEntry.h"
#include "support/Sounds.h"

namespace controls {

namespace {

// A typed limit of 1 stands for the absolute bound.
constexpr float kLimitShortcut = 1;

// The field's text as a frequency or step; nothing when Esc left the entry.
std::optional<support::EntryReading> ReadNumber(core::Context& ctx,
                                                const display::layout::EntryField& field) {
    const auto text =
        support::ReadEntryOrEsc(ctx, field.row, field.clearColumn, field.blanks, field.inputColumn);
    if (!text) return std::nullopt;
    return support::ReadEntryNumber(*text);
}

// A bare 1 is the shortcut for the absolute bound; a value with a unit is
// always a frequency.
template <typename Fits>
float LimitValue(const support::EntryReading& reading, float bound, Fits fits) {
    if (!reading.unitWritten && reading.value == kLimitShortcut) return bound;
    return support::FrequencyValue(reading, fits);
}

void Refuse(core::Context& ctx, const char* text) { support::ShowMessage(ctx, text); }

// After a limit entry the band scope's scale is stale: park the pointer off
// the buttons and wipe text rows 25 to 28 until the scope is drawn again.
void ClearScopeArea(core::Context& ctx) {
    support::MouseSetPos(ctx, display::layout::kParkedPointer.x, display::layout::kParkedPointer.y);
    ctx.io.screen.Locate(display::layout::kScopeFirstRow, 1);
    ctx.io.screen.Print(std::string(display::layout::kScopeRows * platform::Framebuffer::kCols, ' '), false);
}

}  // namespace

core::ScanEntry EnterFrequency(core::Context& ctx) {
    auto& st = ctx.st;
    const auto reading = ReadNumber(ctx, display::layout::kFrequencyEntry);
    if (!reading) return core::ScanEntry::Step;
    const auto withinLimits = [&st](float f) { return f >= st.lowLimit && f <= st.highLimit; };
    const float previous = st.frequency;
    st.frequency = support::FrequencyValue(*reading, withinLimits);
    support::EntryBeep(ctx);
    if (!withinLimits(st.frequency)) {
        st.frequency = previous;
        Refuse(ctx, "FREQUENCY OUT OF LIMITS");
    }
    st.scanMode = core::ScanMode::Frequency;
    return core::ScanEntry::Step;
}

core::ScanEntry EnterStep(core::Context& ctx) {
    auto& st = ctx.st;
    const auto reading = ReadNumber(ctx, display::layout::kStepEntry);
    if (!reading) return core::ScanEntry::Step;
    const float previous = st.step;
    // The step keeps its fraction (8.33 kHz channels); the receiver command
    // is built from the nearest whole 100 Hz unit of the frequency.
    st.step = reading->value;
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
    const auto reading = ReadNumber(ctx, display::layout::kHighLimitEntry);
    if (!reading) return core::ScanEntry::Step;
    const auto fits = [&st](float f) { return f <= kAbsoluteCeiling && f > st.lowLimit; };
    const float previous = st.highLimit;
    st.highLimit = LimitValue(*reading, kAbsoluteCeiling, fits);
    support::EntryBeep(ctx);
    if (!fits(st.highLimit)) {
        st.highLimit = previous;
        Refuse(ctx, "FREQUENCY NOT CORRECT");
    }
    ClearScopeArea(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterLowLimit(core::Context& ctx) {
    auto& st = ctx.st;
    const auto reading = ReadNumber(ctx, display::layout::kLowLimitEntry);
    if (!reading) return core::ScanEntry::Step;
    const auto fits = [&st](float f) { return f >= kAbsoluteFloor && f < st.highLimit; };
    const float previous = st.lowLimit;
    st.lowLimit = LimitValue(*reading, kAbsoluteFloor, fits);
    support::EntryBeep(ctx);
    if (!fits(st.lowLimit)) {
        st.lowLimit = previous;
        Refuse(ctx, "FREQUENCY NOT CORRECT");
    }
    ClearScopeArea(ctx);
    return core::ScanEntry::Step;
}

}  // namespace controls
