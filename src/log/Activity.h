// What a hit log says about the band: the busiest channels, and busy time by
// frequency and hour of the day, drawn in the program's own style (its
// framebuffer, palette and font) for `mok activity`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log/HitLogReader.h"
#include "platform/Framebuffer.h"

namespace hitlog {

struct Channel {
    std::int64_t frequencyHz = 0;
    std::string station;      // who heard it, in a log of several stations
    std::string name, group;  // UTF-8, of the latest hit
    long long hits = 0;
    double seconds = 0;
    std::int64_t lastEpoch = 0;
    LocalTime last;  // end of the latest hit, as logged
    // Busy seconds in each hour of the day (local time as logged); a hit
    // over an hour's end counts in each hour it covers.
    std::array<double, 24> hours{};
};

class Activity {
public:
    // More channels than this and the log is refused: what is kept grows
    // with the channels, never with the rows. A channel is a frequency as
    // one station heard it.
    static constexpr std::size_t kMaxChannels = 250'000;
    static constexpr std::size_t kMaxStations = 1000;

    // Only hits that start (local date as logged) within [fromDate, toDate],
    // dates as yyyymmdd; 0 for no bound.
    Activity(int fromDate = 0, int toDate = 0) : fromDate_(fromDate), toDate_(toDate) {}
    // Why the row cannot be taken (too many channels), else nothing.
    std::optional<std::string> Add(const HitRow& row);

    long long Hits() const { return hits_; }
    double BusySeconds() const { return busySeconds_; }
    int FirstDate() const { return firstDate_; }
    int LastDate() const { return lastDate_; }
    // By busy time, the longest first (then more hits, then lower frequency).
    std::vector<Channel> Busiest(std::size_t count) const;
    // Keyed by frequency and station; the channel holds both.
    const std::unordered_map<std::int64_t, Channel>& Channels() const { return channels_; }
    bool HasStations() const { return !stations_.empty(); }
    std::int64_t LowestHz() const { return lowestHz_; }
    std::int64_t HighestHz() const { return highestHz_; }

private:
    int fromDate_, toDate_;
    long long hits_ = 0;
    double busySeconds_ = 0;
    int firstDate_ = 0, lastDate_ = 0;
    std::int64_t lowestHz_ = 0, highestHz_ = 0;
    std::unordered_map<std::int64_t, Channel> channels_;
    std::unordered_map<std::string, std::int64_t> stations_;  // name -> its number, from 1
};

struct Span {
    std::int64_t lowHz = 0, highHz = 0;
};

// Frequency across the picture: the hits' span with a small margin, kept
// within mok.ini's limits when those hold every hit.
Span ChooseSpan(std::int64_t lowestHz, std::int64_t highestHz, std::optional<Span> limits);

// Seconds as h:mm:ss ("0:00:12", "123:04:05").
std::string BusyTime(double seconds);

// The table of the busiest channels as text lines of 80 columns (UTF-8),
// the log's names and groups with their control bytes escaped; with a
// station column when a channel names its station.
std::vector<std::string> ChannelTable(const std::vector<Channel>& channels);

inline constexpr std::size_t kTableRows = 10;

// The whole picture. `title` names the period; an empty activity says so.
void DrawActivity(platform::Framebuffer& fb, const Activity& activity, std::optional<Span> limits);

// Where the heat map lies, for tests: pixel x of a frequency, y of an hour.
int HeatMapX(const Span& span, std::int64_t frequencyHz);
int HeatMapY(int hour);

}  // namespace hitlog
