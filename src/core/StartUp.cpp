#include "core/StartUp.h"

#include <cstring>

#include "display/FrontPanel.h"
#include "memories/TextForm.h"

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

}  // namespace

std::optional<std::string> ReadConfiguration(const std::string& iniText, WorkingState& st) {
    st.signalHigh = 0;
    st.signalLow = 9000;
    st.creditLine = display::CreditLine();

    memories::FieldReader in(iniText);
    int fieldsRead = 0;
    bool complete = true;
    int strayQuoteField = 0;  // the first field with a quote inside, 1-based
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
    auto number = [&](float& field) {
        field = in.ReadNumber();
        counted();
    };
    text(st.comPort);
    text(st.portBaseText);
    text(st.memoryFileName);
    text(st.frequencyText);
    text(st.startMode);
    number(st.lowLimit);
    number(st.highLimit);
    number(st.step);
    text(st.soundSwitch);
    text(st.shellCommand);
    number(st.pauseBusy);
    number(st.pauseScan);
    number(st.priorityFrequency);
    number(st.priorityInterval);
    text(st.signalInput);
    if (!complete) return ShortFileError(fieldsRead);
    // "mem"ories.txt" would open "mem": a hand edit gone wrong, not a name.
    if (strayQuoteField)
        return std::string(kConfigFile) + ": field " + std::to_string(strayQuoteField) + " (" +
               kFieldNames[strayQuoteField - 1] + ") holds a stray double quote";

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

    st.portBase = memories::NumericValue(st.portBaseText);
    st.frequency = memories::NumericValue(st.frequencyText);
    st.modeCode = 10;
    st.shift = 600;
    st.scanMode = "frequency";
    return std::nullopt;
}

std::optional<std::string> SerialDeviceFor(const std::string& comPort) {
    if (comPort == "1") return "/dev/ttyS0";
    if (comPort == "2") return "/dev/ttyS1";
    if (comPort.find('/') != std::string::npos) return comPort;
    return std::nullopt;
}

std::optional<std::string> StartUp(Context& ctx) {
    ctx.io.display.SetGraphicsMode();
    display::DrawPanel(ctx);
    if (!ctx.io.serial.Open(true)) {
        std::string reason = ctx.io.serial.LastError();
        if (reason.empty()) reason = "cannot be opened";
        return "serial port " + ctx.io.serial.Name() + ": " + reason;
    }
    return std::nullopt;
}

}  // namespace core
