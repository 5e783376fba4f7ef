// All state that the subsystems share, with the program's own names and
// start values. Numbers are float, integers int16_t, texts CP437 bytes,
// switches kOn / kOff, one-pass flags int (1 / 0); the kinds of value are in
// StateTypes.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Modes.h"
#include "state/StateTypes.h"

namespace core {

// The mode words in the order of the mode key.
inline constexpr std::array<const char*, platform::kModes.size()> modeList = [] {
    std::array<const char*, platform::kModes.size()> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = platform::kModes[i].word.data();
    return words;
}();

struct WorkingState {
    // Configuration (mok.ini, in file order), then portBase derived from it.
    std::string comPort;
    std::string portBaseText;
    std::string memoryFileName;
    std::string frequencyText;
    std::string startMode;
    float lowLimit = 0;
    float highLimit = 0;
    float step = 0;
    std::string soundSwitch;
    std::string shellCommand;
    float pauseBusy = 0;
    float pauseScan = 0;
    float priorityFrequency = 0;
    float priorityInterval = 0;
    std::string signalInput;
    float portBase = 0;

    // Tuning.
    float frequency = 0;
    std::string mode;
    std::int16_t modeCursor = 0;  // index into modeList of the next F3 mode, 0..6
    float modeCode = 10;
    float shift = 600;
    float lastSentFrequency = 0;
    std::string lastSentMode;
    int retunePending = 0;
    int manualMode = 0;
    StepRun stepRun;  // the run of steps the frequency is on

    // Scanning.
    ScanModeWord scanMode = ScanMode::Frequency;
    Switch scanOn = kOff;
    Switch autoAddOn = kOff;
    Switch skipOff = kOff;
    Switch priorityOn = kOff;
    float priorityCounter = 0;
    int priorityCheck = 0;
    float returnFrequency = 0;
    std::string returnMode;
    std::string returnGroup;
    Direction direction = Direction::Neither;
    float wrapCount = 0;
    float seekFrequency = 0;
    std::string seekGroup;
    int busySeen = 0;
    int autoAddAllowed = 0;

    // Memories.
    std::string shownName;
    std::string shownGroup;
    std::string currentName;
    std::string currentGroup;

    // Signal.
    bool busyNow = false;  // the latest reading found the receiver busy
    float signalReading = 0;
    float signalLevel = 0;
    float signalHigh = 0;
    float signalLow = 9000;
    int levelFromReading = 0;
    float scopeMarker = 0;
    // The pointer over the band scope at the latest reading: its scope row 1
    // to 4 (0 when it is elsewhere) and the frequency it names there.
    int pointRow = 0;
    float pointFrequency = 0;

    // Input and display.
    std::string keyCode;
    int autoRepeat = 0;
    int endOfFileBeep = 0;
    std::int16_t mousePresent = 0;
    std::string creditLine;
    std::string dayText;
    std::string monthText;
};

}  // namespace core
