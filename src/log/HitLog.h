// The hit log's rules, free of files and screens: a tracker fed every
// reading of the busy line, every level and every retune, which hands back
// each hit as it ends; and the CSV row a hit becomes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace hitlog {

enum class Kind { Scan, Priority, Monitor };
const char* KindWord(Kind kind);

// The line every hit log begins with.
inline constexpr std::string_view kHeader =
    "start,end,seconds,frequency_hz,frequency_mhz,mode,name,group,peak_level,kind,receiver,audio\n";
// The header of logs begun before the recordings: their rows keep eleven
// fields, so a reader of the first eleven columns reads both.
inline constexpr std::string_view kElevenHeader =
    "start,end,seconds,frequency_hz,frequency_mhz,mode,name,group,peak_level,kind,receiver\n";

// A moment as the log tells it (local time with its offset) and as it
// measures durations (the monotonic clock).
struct Stamp {
    platform::DateTime local;
    double monotonic = 0;
};

// What the receiver is tuned to: frequency in 100 Hz units and mode word.
struct Tuning {
    float frequency = 0;
    std::string mode;
    bool operator==(const Tuning&) const = default;
};

struct Hit {
    Stamp start, end;
    Tuning tuning;
    std::string name, group;  // CP437, as the panel shows them, trimmed
    std::optional<int> peakLevel;
    Kind kind = Kind::Monitor;
    // The recording of the hit, relative to the log's folder; empty when none.
    std::string audio;
};

// One reading of the busy line with what it was taken on.
struct Reading {
    Stamp at;
    bool busy = false;
    Tuning tuning;
    std::string name, group;
    Kind kind = Kind::Monitor;
};

// A hit runs from the first busy reading to the first quiet reading on the
// same tuning, a retune, or the end of the run.
class HitTracker {
public:
    // A busy reading opens a hit (closing one of another tuning first); a
    // quiet one closes it. Returns the hit that ended.
    std::optional<Hit> Read(const Reading& reading);
    // A level (0-63) taken with the latest reading.
    void Level(int level);
    // The open hit goes by this name and group from now on.
    void Name(const std::string& name, const std::string& group);
    // The receiver is about to be tuned to `next`: another tuning ends the hit.
    std::optional<Hit> Retune(const Stamp& at, const Tuning& next);
    std::optional<Hit> Close(const Stamp& at);
    bool IsOpen() const { return open_.has_value(); }
    bool IsOpenOn(const Tuning& tuning) const { return open_ && open_->tuning == tuning; }
    // The hit open now, or nullptr.
    const Hit* Open() const { return open_ ? &*open_ : nullptr; }

private:
    std::optional<Hit> open_;
};

// The shown name without its skip mark and the shown group, trimmed.
std::string ShownName(std::string_view shownName);
std::string ShownGroup(std::string_view shownGroup);

// "2026-12-21T10:06:05+00:00"
std::string IsoTime(const platform::DateTime& t);

// The hit's frequency in hertz and its length in seconds, as its row gives them.
long long FrequencyHz(const Tuning& tuning);
double Seconds(const Hit& hit);
// Panel text (code page 437) as UTF-8.
std::string Utf8(std::string_view cp437);

// One CSV line (RFC 4180 quoting, UTF-8, LF) for the hit; `receiver` names
// the link. Without `audio`, the eleven fields of a log begun before.
std::string FormatRow(const Hit& hit, std::string_view receiver, bool audio = true);

}  // namespace hitlog
