// The scan-control keys: switches (SCAN, ADD AUT, SKIP, PRI), the typed
// values (PAUSE SCAN, PAUSE BUSY, SHIFT, PRI frequency) and the MODE SCAN menu.
#include "scan/ScanControls.h"

#include <string>

#include "display/PanelLayout.h"
#include "platform/Colours.h"
#include "platform/Framebuffer.h"
#include "platform/KeyCodes.h"
#include "support/EntryValue.h"
#include "support/Input.h"
#include "support/Message.h"
#include "support/Mouse.h"
#include "support/ReadEntry.h"
#include "support/Sounds.h"
#include "support/TextForm.h"

namespace scan {

namespace {

namespace layout = display::layout;

// The same test as SkipStage in ScanEngine.cpp, which passes over such a memory while skipOff is
// kOff.
bool Marked(const std::string& name) { return !name.empty() && name[0] == '*'; }

void Report(core::Context& ctx, const char* text) { support::ShowMessage(ctx, text); }

// An entry on the right of the panel: an empty line keeps the value; Esc
// leaves it silently.
void EnterSetting(core::Context& ctx, float& value, const display::layout::EntryField& field) {
    const auto text =
        support::ReadEntryOrEsc(ctx, field.row, field.clearColumn, field.blanks, field.inputColumn);
    // Esc gives no text and returns before the tone. An empty line does sound it, though the value
    // stays.
    if (!text) return;
    // Written straight into the working state with no range check: PacingDelay and BusyWait deal
    // with negative or NaN counts themselves.
    if (!text->empty()) value = support::NumericValue(*text);
    support::EntryTone(ctx);
}

// ---------------------------------------------------------------- MODE SCAN menu

// A click outside every zone: matches none of the choices.
const std::string kClickMarker = "click";

void ShowMenu(core::Context& ctx) {
    using namespace platform::colour;
    auto& screen = ctx.io.screen;
    screen.Locate(layout::kModeScanRow, layout::kModeScanColumn);
    const struct {
        std::uint8_t colour;
        const char* text;
    } parts[] = {{kYellow, " F1"}, {kRed, "Freq "}, {kYellow, "F2"},
                 {kRed, "File "},  {kYellow, "F3"}, {kRed, "Group"}};
    for (const auto& part : parts) {
        screen.SetColour(part.colour);
        screen.Print(part.text, false);
    }
}

void HideMenu(core::Context& ctx) {
    auto& screen = ctx.io.screen;
    screen.SetColour(platform::colour::kWhite);
    screen.Locate(layout::kModeScanRow, layout::kModeScanColumn);
    // 6 + 17 = 23 characters, enough to cover the 22 that ShowMenu printed from the same column.
    screen.Print("Alt F9" + std::string(17, ' '), false);
}

// Turns a click into the key text of its zone, so Choose treats clicks and keys alike. Only x is
// tested.
std::string ZoneKey(int x) {
    for (const layout::MenuZone& zone : layout::kMenuZones) {
        if (zone.x.Contains(x)) return zone.key.Text();
    }
    return kClickMarker;
}

// One choice of the menu; false when the key is not one of F1, F2, F3.
bool Choose(core::Context& ctx, const std::string& key) {
    auto& st = ctx.st;
    if (key == keys::F(1)) {
        support::EntryTone(ctx);
        st.scanMode = core::ScanMode::Frequency;
    } else if (key == keys::F(2)) {
        support::EntryTone(ctx);
        st.scanMode = core::ScanMode::File;
    } else if (key == keys::F(3)) {
        support::EntryTone(ctx);
        // A group scan searches for records of shownGroup, so it needs a group on show. Without
        // one scanMode stays as it was, but the key still counts as a choice and the menu closes.
        if (st.shownGroup != core::kNoMemoryShown) {
            st.scanMode = core::ScanMode::Group;
        } else {
            Report(ctx, "NO GROUP DISPLAYED");
        }
        // A group scan stops at its marked members.
        if (Marked(st.shownName) && st.skipOff == core::kOff) st.skipOff = core::kOn;
    } else {
        return false;
    }
    return true;
}

}  // namespace

core::ScanEntry ToggleScan(core::Context& ctx) {
    // With manualMode 0, LookupStage again takes the mode stored with the memory.
    ctx.st.manualMode = 0;
    ctx.st.scanOn = core::Switched(ctx.st.scanOn);
    return core::ScanEntry::Step;
}

core::ScanEntry ToggleAutoAdd(core::Context& ctx) {
    // Only the switch: BusyStage stores a find when scanOn is on and autoAddAllowed is 1 as well.
    ctx.st.autoAddOn = core::Switched(ctx.st.autoAddOn);
    return core::ScanEntry::Step;
}

core::ScanEntry ToggleSkip(core::Context& ctx) {
    auto& st = ctx.st;
    st.skipOff = core::Switched(st.skipOff);
    // skipOff is kOn when marked memories are not skipped. On a marked memory in group mode it
    // ends as kOn whatever the switch gave, as SkipStage would set it too.
    if (st.scanMode == core::ScanMode::Group && Marked(st.shownName)) {
        st.skipOff = core::kOn;
        support::ShowMessage(ctx, "NOT WHEN SCANNING GROUP");
    }
    return core::ScanEntry::Step;
}

core::ScanEntry EnterPauseScan(core::Context& ctx) {
    // PacingDelay turns the value into time: 10 gives 10 x 80 + 1 = 801 counts of 125
    // microseconds, about 0.1 s.
    EnterSetting(ctx, ctx.st.pauseScan, layout::kPauseScanEntry);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterPauseBusy(core::Context& ctx) {
    // BusyWait and BusyStage read three cases: 0 stops the scan on a busy channel, 1 holds until
    // it is quiet or the operator acts, others dwell, so 2 takes 2 x 13 + 1 = 27 readings, about
    // 2.1 s.
    EnterSetting(ctx, ctx.st.pauseBusy, layout::kPauseBusyEntry);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterShift(core::Context& ctx) {
    EnterSetting(ctx, ctx.st.shift, layout::kShiftEntry);
    return core::ScanEntry::Step;
}

core::ScanEntry ChooseScanMode(core::Context& ctx) {
    // Hold the pointer on the menu row while the button that opened the menu
    // is still down, so its release does not land on another button.
    support::WaitForRelease(ctx, support::kIdleSeconds,
                            [&] { support::MouseSetPos(ctx, support::MouseX(ctx), layout::kMenuHoldY); });
    ShowMenu(ctx);
    const auto look = [&]() -> std::optional<std::string> {
        std::string key = ctx.io.keyboard.Poll();
        const int buttons = support::MouseButtons(ctx);
        const int y = support::MouseY(ctx);
        // A key pressed together with the button wins over the click. Enter acts as a click only
        // with the pointer in the menu band; elsewhere it goes to Choose as itself and is refused.
        if ((key.empty() && buttons == 1) || (key == keys::kEnter && layout::kMenuEnterBand.Contains(y))) {
            key = ZoneKey(support::MouseX(ctx));
        }
        if (key.empty()) return std::nullopt;
        return key;
    };
    for (;;) {
        const std::string key = support::WaitForInput(ctx, look);
        if (Choose(ctx, key)) break;
        Report(ctx, "ONLY F1 F2 F3");
    }
    HideMenu(ctx);
    return core::ScanEntry::Step;
}

core::ScanEntry EnterPriorityFrequency(core::Context& ctx) {
    auto& st = ctx.st;
    const auto& field = layout::kPriorityEntry;
    const auto text =
        support::ReadEntryOrEsc(ctx, field.row, field.clearColumn, field.blanks, field.inputColumn);
    if (!text) return core::ScanEntry::Step;
    // The absolute bounds apply, not lowLimit and highLimit, because RetuneStage leaves a priority
    // look unfolded. NaN fails both comparisons and is refused.
    const auto withinBounds = [](float f) {
        return f >= support::kAbsoluteFloor && f <= support::kAbsoluteCeiling;
    };
    // Kept because the entry is stored before it is judged.
    const float previous = st.priorityFrequency;
    st.priorityFrequency = support::FrequencyValue(support::ReadEntryNumber(*text), withinBounds);
    support::EntryBeep(ctx);
    if (!withinBounds(st.priorityFrequency)) {
        st.priorityFrequency = previous;
        Report(ctx, "FREQUENCY OUT OF LIMITS");
    }
    return core::ScanEntry::Step;
}

core::ScanEntry TogglePriority(core::Context& ctx) {
    ctx.st.priorityOn = core::Switched(ctx.st.priorityOn);
    // The next look waits a full interval: with 10, the tenth pass through PriorityStage tunes it.
    // priorityCheck is left alone, so a look under way is still judged and the old frequency
    // restored if it is quiet.
    ctx.st.priorityCounter = 0;
    return core::ScanEntry::Step;
}

}  // namespace scan
