/*
 * Maps key codes to handlers through one fixed table, and holds two of those handlers itself: one
 * runs the configured shell command, the other blanks the scope rows. A lookup hands back a table
 * entry without calling it; the handler's return value then tells the scan step where to carry on.
 */
#include "core/Dispatch.h"

#include <array>

#include "controls/EntryKeys.h"
#include "controls/TuningKeys.h"
#include "display/FrontPanel.h"
#include "display/PanelLayout.h"
#include "log/HitRecorder.h"
#include "memories/Browser.h"
#include "memories/DeleteMemory.h"
#include "memories/Naming.h"
#include "memories/Settings.h"
#include "platform/Framebuffer.h"
#include "platform/KeyCodes.h"
#include "scan/ScanControls.h"
#include "support/Mouse.h"

namespace core {

namespace {

// The array size must follow the rows: an extra row does not compile, while a missing one leaves a
// blank entry at the end.
const std::array<Command, 31>& KeyTable() {
    static const std::array<Command, 31> table = {{
        {keys::F(1), controls::EnterFrequency},
        {keys::F(2), controls::EnterStep},
        {keys::F(3), controls::NextMode},
        {keys::F(4), controls::EnterHighLimit},
        {keys::F(5), controls::EnterLowLimit},
        {keys::F(6), memories::EnterName},
        {"*", memories::ToggleSkipMark},
        {keys::F(7), memories::EnterGroup},
        {keys::F(8), memories::SaveSettings},
        {keys::CtrlF(8), memories::LoadSettings},
        {keys::F(9), memories::BrowseMemories},
        {keys::kEsc, nullptr},
        {keys::F(10), nullptr},
        {keys::kUp, controls::StepUp},
        {keys::kDown, controls::StepDown},
        {keys::AltF(1), memories::DeleteMemory},
        {keys::AltF(2), scan::ToggleScan},
        {keys::kSpace, scan::ToggleScan},
        {keys::AltF(3), scan::ToggleAutoAdd},
        {keys::AltF(4), memories::LoadBandSetup},
        {keys::AltF(5), scan::ToggleSkip},
        {keys::AltF(6), scan::EnterPauseScan},
        {keys::AltF(7), scan::EnterPauseBusy},
        {keys::AltF(8), scan::EnterShift},
        {keys::AltF(9), scan::ChooseScanMode},
        {keys::AltF(10), Shell},
        {"+", controls::ShiftUp},
        {"-", controls::ShiftDown},
        {keys::CtrlF(1), scan::EnterPriorityFrequency},
        {keys::CtrlF(2), scan::TogglePriority},
        {keys::CtrlF(10), Redraw},
    }};
    return table;
}

}  // namespace

// The first matching row wins. The pointer stays valid because the table is static. Esc and F10
// are found but carry a null handler, so a caller must test the handler as well as the pointer.
const Command* FindCommand(const std::string& keyCode) {
    if (keyCode.empty()) return nullptr;
    for (const auto& command : KeyTable()) {
        if (command.keyCode == keyCode) return &command;
    }
    return nullptr;
}

// The open hit is closed before the panel is left. The panel is drawn last, since clearing and the
// mode changes come before it, and this happens even when no command runs.
ScanEntry Shell(Context& ctx) {
    auto& st = ctx.st;
    hitlog::CloseOpenHit(ctx);
    ctx.io.display.SetTextMode();
    support::MouseHide(ctx);
    // A command of spaces alone counts as empty; one with leading spaces is passed on unchanged.
    ctx.io.screen.Clear();
    // An empty command would only start an interactive interpreter that the
    // operator cannot see; there is nothing to run.
    if (st.shellCommand.find_first_not_of(' ') != std::string::npos) ctx.io.shell.Run(st.shellCommand);
    ctx.io.screen.Clear();
    ctx.io.display.SetGraphicsMode();
    display::DrawPanel(ctx);
    return ScanEntry::Step;
}

ScanEntry Redraw(Context& ctx) {
    support::MouseSetPos(ctx, display::layout::kParkedPointer.x, display::layout::kParkedPointer.y);
    // Rows 25 to 28: the meter and band scope, drawn again by the next reading.
    ctx.io.screen.Locate(display::layout::kScopeFirstRow, 1);
    // One string covers the whole block, so it has to start at column 1 to end at the right edge.
    ctx.io.screen.Print(std::string(display::layout::kScopeRows * platform::Framebuffer::kCols, ' '), false);
    return ScanEntry::Step;
}

}  // namespace core
