// Reading a hit log back: every row checked against the format the program
// writes and the bounds of its numbers, handed to the caller one at a time
// (a log may hold millions, and be read as a stream).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hitlog {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int utcOffsetMinutes = 0;
    int Date() const { return year * 10000 + month * 100 + day; }  // 20261221
    int SecondOfDay() const { return hour * 3600 + minute * 60 + second; }
    std::int64_t Epoch() const;  // seconds since 1970 in UTC
};

// One row; the texts point into the log or into a scratch buffer and live
// only for the callback.
struct HitRow {
    LocalTime start, end;
    double seconds = 0;
    std::int64_t frequencyHz = 0;
    std::string_view mode, name, group;  // UTF-8
    std::optional<int> peakLevel;
    std::string_view kind, receiver;
    // The recording, relative to the log's folder; empty when none (and in
    // a log of eleven columns).
    std::string_view audio;
    // The station that heard it, in a log mok collect gathered; else empty.
    std::string_view station;
};

// Where a log is refused or what was skipped; line 0 for the file as a whole.
struct ReadError {
    std::size_t line = 0;
    std::string reason;
};

// What the caller does with a row: nothing to say, or why the log is
// refused at it.
using RowSink = std::function<std::optional<std::string>(const HitRow&)>;

struct ReadOutcome {
    std::optional<ReadError> error;  // the log is refused
    // The last line, without its line end and not a whole row (a full disk,
    // a row being written), was skipped.
    std::optional<ReadError> torn;
};

// The bounds of a row: what no hit of this program's receivers reaches.
inline constexpr std::size_t kMaxRowBytes = 4096;
inline constexpr std::int64_t kMaxFrequencyHz = 1'000'000'000'000;  // 1 THz
inline constexpr double kMaxHitSeconds = 10.0 * 366 * 86400;        // ten years

// Calls `row` for every row of the log's text. An empty text is an empty
// log; otherwise the first line must be the header.
ReadOutcome ReadHitLog(std::string_view text, const RowSink& row);

// The same for a file of any size, read as a stream in bounded memory.
ReadOutcome ReadHitLogFile(const std::string& path, const RowSink& row);

// "2026-12-21T10:06:05+00:00" (or with Z for the offset).
std::optional<LocalTime> ParseIsoTime(std::string_view text);

}  // namespace hitlog
