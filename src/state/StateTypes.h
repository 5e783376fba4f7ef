// The kinds of value the working state holds beyond plain numbers and texts:
// the operator's switches, the scan mode with its word, the direction of a
// manual step, what a store keeps, and the blanks of "no memory here".
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace core {

// An operator's switch holds -1 for on and 0 for off (mok.sav keeps them as
// such); a hand-edited file may leave another whole number, which counts as
// neither.
using Switch = int;
inline constexpr Switch kOn = -1;
inline constexpr Switch kOff = 0;

// Switching a switch over negates all its bits: on becomes off and back.
inline constexpr Switch Switched(Switch value) { return ~value; }

enum class ScanMode { Frequency, File, Group, Other };

// The scan mode as the status line shows it and mok.sav keeps it. A word that
// names none of the three modes (from a hand-edited file) scans nothing and
// is shown and saved as it came.
class ScanModeWord {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): assigned from the modes
    constexpr ScanModeWord(ScanMode mode = ScanMode::Frequency) : mode_(mode) {}

    // The word, compared exactly (case and blanks count).
    static ScanModeWord FromWord(std::string_view word) {
        ScanModeWord result(ScanMode::Other);
        if (word == "frequency") return ScanMode::Frequency;
        if (word == "file") return ScanMode::File;
        if (word == "group") return ScanMode::Group;
        result.other_ = word;
        return result;
    }

    constexpr ScanMode Mode() const { return mode_; }
    std::string Word() const {
        switch (mode_) {
            case ScanMode::Frequency:
                return "frequency";
            case ScanMode::File:
                return "file";
            case ScanMode::Group:
                return "group";
            case ScanMode::Other:
                break;
        }
        return other_;
    }

    constexpr bool operator==(ScanMode mode) const { return mode_ == mode; }
    bool operator==(const ScanModeWord&) const = default;

private:
    ScanMode mode_;
    std::string other_;  // the word of ScanMode::Other
};

inline std::ostream& operator<<(std::ostream& os, const ScanModeWord& mode) {
    return os << '"' << mode.Word() << '"';
}

// The way a manual Up or Down step goes while it is being settled (a marked
// memory it lands on makes the scan step carry it out again).
enum class Direction { Neither, Up, Down };

// What StoreMemory keeps when the frequency already has a memory: Name keeps
// that memory's group with the new name, Group keeps its name with the new
// group, Find stores the name and group handed over (a scan's find).
enum class StoreKind { Name = 1, Group = 2, Find = 3 };

// A run of equal steps from one frequency (a frequency scan, Up and Down).
// Its frequencies are start + steps x step, each worked out afresh from the
// start (scan::StepOn), so however long the run, it does not drift.
struct StepRun {
    float start = 0;
    float step = 0;
    std::int64_t steps = 0;
    // The frequency the run gave last; a frequency or step that is no longer
    // the run's (typed, clicked, folded, loaded) starts a new run from it.
    float reached = std::numeric_limits<float>::quiet_NaN();
};

// shownName and shownGroup when the current frequency has no memory.
inline const std::string kNoMemoryShown(20, ' ');

}  // namespace core
