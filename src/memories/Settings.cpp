// SAV and LOD: one line of 14 settings in mok.sav.
#include "memories/Settings.h"

#include <cmath>
#include <optional>

#include "platform/SafeFile.h"
#include "support/Chkfile.h"
#include "support/Message.h"
#include "support/TextForm.h"

namespace memories {

namespace {

constexpr const char* kSettingsTemp = "mok.sav.$$$";

// A switch read back must fit an int; other whole values are kept as they
// are (the panel and the scan engine tell -1 and 0 apart only).
std::optional<int> SwitchValue(float v) {
    if (!(v >= -32768 && v <= 32767) || v != std::trunc(v)) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::string FormatSettings(const core::WorkingState& st) {
    support::FieldWriter out;
    out.Number(st.frequency);
    out.Text(st.mode);
    out.Number(st.highLimit);
    out.Number(st.lowLimit);
    out.Number(st.step);
    out.Number(static_cast<float>(st.scanOn));
    out.Number(static_cast<float>(st.autoAddOn));
    out.Number(static_cast<float>(st.skipOff));
    out.Number(st.pauseScan);
    out.Number(st.pauseBusy);
    out.Number(st.shift);
    out.Text(st.scanMode.Word());
    out.Number(static_cast<float>(st.priorityOn));
    out.Number(st.priorityFrequency);
    out.EndRecord();
    return out.Data();
}

bool ParseSettings(const std::string& data, core::WorkingState& st) {
    support::FieldReader in(data);
    bool bad = false;
    auto number = [&] {
        float v = in.ReadNumber();
        if (in.LastNumberMalformed()) bad = true;
        return v;
    };
    auto flag = [&] {
        auto v = SwitchValue(number());
        if (!v) bad = true;
        return v.value_or(0);
    };

    // Read into a copy, so a damaged file changes nothing.
    core::WorkingState next = st;
    next.frequency = number();
    next.mode = in.ReadText();
    next.highLimit = number();
    next.lowLimit = number();
    next.step = number();
    next.scanOn = flag();
    next.autoAddOn = flag();
    next.skipOff = flag();
    next.pauseScan = number();
    next.pauseBusy = number();
    next.shift = number();
    next.scanMode = core::ScanModeWord::FromWord(in.ReadText());
    next.priorityOn = flag();
    next.priorityFrequency = number();
    if (bad || in.RanOut()) return false;
    st = std::move(next);
    return true;
}

core::ScanEntry SaveSettings(core::Context& ctx) {
    // The 14 fields are the whole file, so there is nothing of the file as it
    // is now to keep; the lock orders this save among other programs' saves
    // and imports. The message waits until the lock is let go.
    const bool saved = [&] {
        platform::FileLock lock(kSettingsFile);
        return lock.Held() && !platform::ReplaceFile(kSettingsFile, FormatSettings(ctx.st), kSettingsTemp);
    }();
    if (!saved) {
        support::ShowMessage(ctx, "SETTINGS NOT SAVED");
    }
    return core::ScanEntry::Step;
}

core::ScanEntry LoadSettings(core::Context& ctx) {
    const int settingsExist = CHKFILE(kSettingsFile);
    if (settingsExist == 0) {
        support::ShowMessage(ctx, "NO SETTINGS SAVED");
        return core::ScanEntry::Step;
    }
    auto data = platform::ReadWholeFile(kSettingsFile);
    if (!data) {
        support::ShowMessage(ctx, "SETTINGS NOT READ");
    } else if (!ParseSettings(*data, ctx.st)) {
        support::ShowMessage(ctx, "SETTINGS FILE DAMAGED");
    }
    return core::ScanEntry::Step;
}

}  // namespace memories
