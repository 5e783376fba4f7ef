// The main loop. Map: one pass (release wait, key read,
// click translation, key click, dispatch or wrong key, scan step with its
// bounded repeats, idle wait); QUIT; the loop itself.
#include "core/MainLoop.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "controls/TuningKeys.h"
#include "core/Dispatch.h"
#include "display/PanelLayout.h"
#include "display/Render.h"
#include "log/HitRecorder.h"
#include "memories/MemoryFile.h"
#include "platform/KeyCodes.h"
#include "receiver/CommandBlocks.h"
#include "receiver/SerialLink.h"
#include "scan/ScanEngine.h"
#include "support/Input.h"
#include "support/Message.h"
#include "support/Mouse.h"
#include "support/Sounds.h"

namespace core {

namespace {

constexpr int kLeftAlone = 1;
constexpr int kRightAlone = 2;
// The rounds of the wait for an ordinary button's release: the release
// wakes them, so a held button costs no CPU.
constexpr double kReleaseRoundSeconds = 0.01;

bool IsRepeat(StepResult result) {
    return result == StepResult::RepeatUp || result == StepResult::RepeatDown;
}

// The scan step, and the Up or Down steps it asks for while it lands on
// marked memories. Revisiting a frequency means every memory the step can
// reach is marked: the repeats would never end, so they end in "NO STATIONS
// FOUND". Each landing is a record's frequency, so the record count bounds it.
void RunScanWithRepeats(Context& ctx, ScanEntry entry) {
    auto& st = ctx.st;
    StepResult result = scan::RunScan(ctx, entry);
    if (!IsRepeat(result)) return;
    const std::size_t bound = memories::ReadMemoryFile(ctx).size() + 1;
    std::unordered_set<float> landed;
    for (std::size_t repeats = 0; IsRepeat(result); ++repeats) {
        const bool revisited = std::isnan(st.frequency) || !landed.insert(st.frequency).second;
        if (revisited || repeats >= bound) {
            scan::NoStationsFound(ctx);
            st.direction = core::Direction::Neither;
            scan::RunScan(ctx, ScanEntry::Retune);
            return;
        }
        const ScanEntry next =
            result == StepResult::RepeatUp ? controls::RepeatUp(ctx) : controls::RepeatDown(ctx);
        result = scan::RunScan(ctx, next);
    }
}

void WrongKey(Context& ctx) {
    auto& st = ctx.st;
    const int first = support::MouseButtons(ctx);
    const int y = support::MouseY(ctx);
    const int second = support::MouseButtons(ctx);
    const bool wrong = !st.keyCode.empty() ||
                       (first == kLeftAlone && y < display::layout::kScopeClicksFromY) ||
                       second == kRightAlone;
    if (!wrong) return;
    receiver::SendFrequencyAndMode(ctx);
    support::ShowMessage(ctx, "OUCH! WRONG KEY PRESSED");
}

}  // namespace

std::optional<Hit> HitTest(int x, int y) {
    for (const auto& hit : display::layout::kHitAreas) {
        if (hit.area.Contains(x, y)) return Hit{hit.key.Text(), hit.autoRepeat};
    }
    return std::nullopt;
}

bool MainLoopPass(Context& ctx) {
    auto& st = ctx.st;
    const double passStart = ctx.io.clock.Monotonic();

    // An ordinary button gives one key code per click, however long it is held.
    int buttons = support::MouseButtons(ctx);
    if (!st.keyCode.empty() && buttons == kLeftAlone && st.autoRepeat == 0) {
        support::IdleRound(ctx, kReleaseRoundSeconds);
        support::WaitForRelease(ctx, kReleaseRoundSeconds);
    }
    st.retunePending = 0;
    st.autoRepeat = 0;

    st.keyCode = ctx.io.keyboard.Poll();

    // A left click, or Enter, over a button stands for that button's key.
    buttons = support::MouseButtons(ctx);
    if ((st.keyCode.empty() && buttons == kLeftAlone) || st.keyCode == keys::kEnter) {
        const int x = support::MouseX(ctx);
        const int y = support::MouseY(ctx);
        if (const auto hit = HitTest(x, y)) {
            st.keyCode = hit->keyCode;
            st.autoRepeat = hit->autoRepeat ? 1 : 0;
        }
    }

    buttons = support::MouseButtons(ctx);
    if (!st.keyCode.empty() || buttons == kLeftAlone) support::EntryBeep(ctx);

    ScanEntry entry = ScanEntry::Step;
    if (const Command* command = FindCommand(st.keyCode)) {
        if (command->handler == nullptr) {
            Quit(ctx);
            return false;
        }
        entry = command->handler(ctx);
    } else {
        WrongKey(ctx);
    }

    RunScanWithRepeats(ctx, entry);
    display::Render(ctx);
    hitlog::NoteState(ctx);

    // Nothing to do until a key or click comes: don't spin. Other passes
    // without a key that waited for nothing (a scan that sends nothing: one
    // memory in range, every memory marked, step 0; a button held still) are
    // stretched to the same 20 ms; new input ends the wait at once.
    // A link whose readings wait for its next look at the channel (an SDR's
    // next spectrum) paces a running scan itself.
    const bool paced = st.scanOn == core::kOn && receiver::Link(ctx).PacesScan();
    if (st.keyCode.empty() && !paced) {
        const bool still = buttons == 0 && st.scanOn == core::kOff;
        // The passes before the next priority look only count: they may be
        // slept through like any other still rounds, and counted after.
        const std::int64_t counting = still ? scan::PassesOnlyCounting(st) : 0;
        const bool watched = (st.priorityOn != core::kOff || st.priorityCheck != 0) && counting == 0;
        const double quietUntil = still && !watched ? receiver::Link(ctx).NextChange(ctx.io.clock.Monotonic())
                                                    : std::numeric_limits<double>::infinity();
        const std::int64_t passed =
            support::IdleRestOfPass(ctx, passStart, still, watched, quietUntil,
                                    st.priorityOn == core::kOn ? counting : platform::Clock::kAnyRounds);
        if (st.priorityOn == core::kOn) scan::CountPasses(st, passed);
    }
    return true;
}

void Quit(Context& ctx) {
    hitlog::CloseOpenHit(ctx, false);
    support::MouseHide(ctx);
    ctx.io.display.SetTextMode();
}

void MainLoop(Context& ctx) {
    try {
        while (MainLoopPass(ctx)) {
        }
    } catch (const platform::QuitRequest&) {
        Quit(ctx);
    }
}

}  // namespace core
