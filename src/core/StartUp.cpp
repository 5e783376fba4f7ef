#include "core/StartUp.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "display/FrontPanel.h"
#include "display/Render.h"
#include "receiver/SerialLink.h"
#include "support/TextForm.h"

namespace core {

namespace {

constexpr int kFieldCount = 15;

// As the fields are named in an error line.
constexpr const char* kFieldNames[kFieldCount] = {"com port",
                                                  "port base",
                                                  "memory file name",
                                                  "start frequency",
                                                  "start mode",
                                                  "lower limit",
                                                  "upper limit",
                                                  "step",
                                                  "sound",
                                                  "shell command",
                                                  "PAUSE BUSY",
                                                  "PAUSE SCAN",
                                                  "priority frequency",
                                                  "priority interval",
                                                  "signal input"};

std::string ShortFileError(int fieldsRead) {
    return std::string(kConfigFile) + ": " + std::to_string(fieldsRead) + " of " +
           std::to_string(kFieldCount) + " fields";
}

std::string NotANumber(const char* name, int fieldNumber) {
    return std::string(kConfigFile) + ": " + name + " (field " + std::to_string(fieldNumber) +
           ") is not a number";
}

// An empty text reads as 0, as an empty number field does; anything else
// must be wholly a number (decimal, or &H hexadecimal).
bool HoldsNumber(const std::string& text) {
    if (text.empty()) return true;
    float value = 0;
    std::size_t used = 0;
    if (!support::ParseLeadingNumber(text, value, used)) return false;
    while (used < text.size() && (text[used] == ' ' || text[used] == '\t')) ++used;
    return used == text.size();
}

}  // namespace

std::optional<std::string> ReadConfiguration(const std::string& iniText, WorkingState& st) {
    st.signalHigh = 0;
    st.signalLow = 9000;
    st.creditLine = display::CreditLine();

    support::FieldReader in(iniText);
    int fieldsRead = 0;
    bool complete = true;
    int strayQuoteField = 0;  // the first field with a quote inside, 1-based
    // The first field that should hold a number and does not.
    std::optional<std::string> notANumber;
    auto refuse = [&](const char* name) {
        if (!notANumber) notANumber = NotANumber(name, fieldsRead);
    };
    // Each read counts only when the data still held a field for it.
    auto counted = [&] {
        if (in.RanOut()) complete = false;
        if (complete) ++fieldsRead;
        if (complete && !strayQuoteField && in.LastFieldHadStrayQuote()) strayQuoteField = fieldsRead;
    };
    auto text = [&](std::string& field) {
        field = in.ReadText();
        counted();
    };
    auto number = [&](float& field, const char* name) {
        field = in.ReadNumber();
        counted();
        if (complete && in.LastNumberMalformed()) refuse(name);
    };
    // A text field whose value is taken as a number later.
    auto numberText = [&](std::string& field, const char* name) {
        text(field);
        if (complete && !HoldsNumber(field)) refuse(name);
    };
    text(st.comPort);
    numberText(st.portBaseText, "portBaseText");
    text(st.memoryFileName);
    numberText(st.frequencyText, "frequencyText");
    text(st.startMode);
    number(st.lowLimit, "lowLimit");
    number(st.highLimit, "highLimit");
    number(st.step, "step");
    text(st.soundSwitch);
    text(st.shellCommand);
    number(st.pauseBusy, "pauseBusy");
    number(st.pauseScan, "pauseScan");
    number(st.priorityFrequency, "priorityFrequency");
    number(st.priorityInterval, "priorityInterval");
    text(st.signalInput);
    if (notANumber) return notANumber;
    if (!complete) return ShortFileError(fieldsRead);
    // "mem"ories.txt" would open "mem": a hand edit gone wrong, not a name.
    if (strayQuoteField)
        return std::string(kConfigFile) + ": field " + std::to_string(strayQuoteField) + " (" +
               kFieldNames[strayQuoteField - 1] + ") holds a stray double quote";
    if (auto reserved = ReservedNameReason(st.memoryFileName))
        return std::string(kConfigFile) + ": the memory file name " + *reserved;

    if (st.portBaseText == "0") {
        if (st.comPort == "1") st.portBaseText = "&H3F8";
        if (st.comPort == "2") st.portBaseText = "&H2F8";
    }

    // Walk the mode list up to the start mode; an unknown word ends on FM-W.
    st.modeCursor = 0;
    do {
        st.mode = modeList[static_cast<std::size_t>(st.modeCursor)];
        ++st.modeCursor;
    } while (st.mode != st.startMode && st.mode != "FM-W");

    st.portBase = support::NumericValue(st.portBaseText);
    st.frequency = support::NumericValue(st.frequencyText);
    st.modeCode = 10;
    st.shift = 600;
    st.scanMode = core::ScanMode::Frequency;
    return std::nullopt;
}

std::optional<std::string> ReservedNameReason(const std::string& name) {
    namespace fs = std::filesystem;
    if (name.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path path(name);

    // Temporaries are made beside their target, wherever that is.
    const std::string base = path.filename().string();
    for (const char* temporary : {"dummy.$$$", "mok.sav.$$$"}) {
        const std::string t = temporary;
        if (base == t || base.starts_with(t + "."))
            return "\"" + name + "\" is a temporary name of the program";
    }

    // The program's own files live in the working directory: compare what
    // the names resolve to, so ./mok.sav, sub/../mok.sav or a link to it
    // count as mok.sav.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return std::nullopt;
    static const std::pair<const char*, const char*> kOwnFiles[] = {
        {kConfigFile, "the configuration file"}, {"mok.set", "the band setup file"},
        {"mok.sav", "the settings file"},        {"mok.conf", "the options file"},
        {"mok.sav.lock", "the lock file"},
    };
    for (const auto& [file, what] : kOwnFiles) {
        std::error_code ownEc;
        const fs::path own = fs::weakly_canonical(fs::absolute(file, ownEc), ownEc);
        if (ownEc) continue;
        std::error_code sameEc;
        // A hard link is the same file under another name.
        if (resolved == own || fs::equivalent(resolved, own, sameEc))
            return "\"" + name + "\" is " + what + " " + file;
    }
    return std::nullopt;
}

std::optional<std::string> SerialDeviceFor(const std::string& comPort) {
    if (comPort == "1") return "/dev/ttyS0";
    if (comPort == "2") return "/dev/ttyS1";
    if (comPort.find('/') != std::string::npos) return comPort;
    return std::nullopt;
}

std::optional<std::string> StartUp(Context& ctx) {
    if (!ctx.render) ctx.render = display::Render;
    ctx.io.display.SetGraphicsMode();
    display::DrawPanel(ctx);
    return receiver::Link(ctx).Open();
}

}  // namespace core
