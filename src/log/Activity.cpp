// Map: gathering the rows; the span and the text formats; the table; the
// picture (title, heat map with its hour and frequency scales, key, table).
#include "log/Activity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/Cp437Table.h"
#include "platform/TerminalText.h"

namespace hitlog {

namespace {

// The map fills x 48 to 631 and y 32 to 223, with the frame one pixel outside. In 8 by 16 text
// cells that is columns 7 to 79 from row 3 down, and two hours make one text row. The labels count
// on this, so the sizes must change together.
constexpr int kMapLeft = 48;
constexpr int kMapWidth = 584;
constexpr int kMapTop = 32;
constexpr int kHourHeight = 8;
constexpr int kMapBottom = kMapTop + 24 * kHourHeight - 1;  // 223
// From least to most busy. The map cells and the key both index this array, which keeps them in
// agreement.
constexpr std::array<std::uint8_t, 8> kHeat = {1, 9, 3, 11, 10, 14, 12, 15};
constexpr std::uint8_t kFrame = 4;   // as the band scope's frame
constexpr std::uint8_t kLabel = 7;   // as the band scope's labels
constexpr std::uint8_t kTitle = 15;  // as the panel's labels
constexpr std::uint8_t kValue = 10;  // as the status display's values
constexpr std::uint8_t kHead = 14;
constexpr std::uint8_t kNotice = 12;  // as the message line

// UTF-8 to the font's code page; what it lacks becomes '?'.
std::string Cp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = c;
        // The number of bytes that must follow the lead byte, or -1 when the byte cannot start a
        // character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out += '?';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F with one byte following, 0x0F
        // with two, 0x07 with three.
        if (extra > 0) code = c & (0x3F >> extra);
        bool ok = i + static_cast<std::size_t>(extra) < utf8.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= utf8.size()) {
                ok = false;
                break;
            }
            const unsigned char next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (next & 0x3F);
        }
        // A broken sequence moves on by one byte only, so a good character right behind it is
        // still found.
        i += ok ? static_cast<std::size_t>(extra) + 1 : 1;
        if (!ok) {
            out += '?';
            continue;
        }
        if (code >= 0x20 && code < 0x7F) {
            out += static_cast<char>(code);
            continue;
        }
        char found = '?';
        // The search goes upward from 1, so the lowest matching code is taken and code 0 is never
        // produced.
        for (std::size_t b = 1; b < 256; ++b) {
            if (platform::kCp437ToUnicode[b] == code) {
                found = static_cast<char>(b);
                break;
            }
        }
        out += found;
    }
    return out;
}

// Cut or pad to `width` characters (UTF-8 code points).
std::string Fitted(std::string_view utf8, std::size_t width) {
    // Padding by bytes would shift the columns behind a name with accents. "Zürich" at width 8 is
    // six characters in seven bytes and gets two blanks.
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size() && count < width; ++count) {
        // Continuation bytes stay with their lead byte, so a cut never falls inside a character.
        std::size_t len = 1;
        while (i + len < utf8.size() && (static_cast<unsigned char>(utf8[i + len]) & 0xC0) == 0x80) ++len;
        out.append(utf8.substr(i, len));
        i += len;
    }
    // The loop stops at `width`, so this difference cannot wrap below zero.
    out.append(width - count, ' ');
    return out;
}

// Digits beyond the last place are dropped, not rounded: 145512500 Hz gives 145.5125 with four
// decimals and 145.512 with three. Any value of `decimals` other than 4 means three.
std::string Mhz(std::int64_t hz, int decimals) {
    char text[40];
    const std::int64_t whole = hz / 1000000;
    const std::int64_t part = hz % 1000000;
    if (decimals == 4)
        std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(whole),
                      static_cast<long long>(part / 100));
    else
        std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(whole),
                      static_cast<long long>(part / 1000));
    return text;
}

// The date is packed as year, month and day in one number: 20240307 becomes 2024-03-07.
std::string DateText(int date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
    return text;
}

// A duration in at most 6 characters, for the key.
std::string Short(double seconds) {
    // The unit changes with the size to keep the label short: 45 gives 45s, 90 gives 1.5m and 7200
    // gives 2.0h.
    char text[32];
    if (seconds < 10)
        std::snprintf(text, sizeof text, "%.1fs", seconds);
    else if (seconds < 60)
        std::snprintf(text, sizeof text, "%.0fs", seconds);
    else if (seconds < 600)
        std::snprintf(text, sizeof text, "%.1fm", seconds / 60);
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%.0fm", seconds / 60);
    else if (seconds < 360000)
        std::snprintf(text, sizeof text, "%.1fh", seconds / 3600);
    else
        std::snprintf(text, sizeof text, "%.0fh", seconds / 3600);
    return text;
}

// `col` counts from 1. The text is cut at the right edge, so the last column has room for one
// character. The row is not checked and must be valid.
void Text(platform::Framebuffer& fb, int row, int col, std::uint8_t colour, std::string_view cp437) {
    col = std::clamp(col, 1, platform::Framebuffer::kCols);
    const std::size_t room = static_cast<std::size_t>(platform::Framebuffer::kCols - col + 1);
    fb.Locate(row, col);
    fb.SetColour(colour);
    fb.Print(cp437.substr(0, room), false);
}

void Box(platform::Framebuffer& fb, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    fb.Line(x0, y0, x1, y0, colour);
    fb.Line(x1, y0, x1, y1, colour);
    fb.Line(x1, y1, x0, y1, colour);
    fb.Line(x0, y1, x0, y0, colour);
}

// Both corners belong to the rectangle, so a width is x1 - x0 + 1.
void FillRect(platform::Framebuffer& fb, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) fb.PSet(x, y, colour);
}

}  // namespace

// Nothing is returned both for a counted row and for one outside the period; a text comes back
// only when a table is full. The limits are tested before the totals change, so a refused row adds
// no hits or seconds.
std::optional<std::string> Activity::Add(const HitRow& row) {
    // The start date alone decides. A hit that begins the day before the period is left out whole,
    // even if it runs into it. A bound of 0 is open.
    const int date = row.start.Date();
    if ((fromDate_ != 0 && date < fromDate_) || (toDate_ != 0 && date > toDate_)) return std::nullopt;
    // A frequency (at most 1 THz, 40 bits) and the station's number above it.
    std::int64_t key = row.frequencyHz;
    if (!row.station.empty()) {
        auto station = stations_.find(std::string(row.station));
        if (station == stations_.end()) {
            if (stations_.size() >= kMaxStations)
                return "more than " + std::to_string(kMaxStations) + " stations";
            // Numbers start at 1, so a row with a station never shares a key with a row without
            // one.
            station = stations_.emplace(std::string(row.station), stations_.size() + 1).first;
        }
        // The frequency stays below bit 40, so the sum is unique for each pair. Station 2 at
        // 145500000 Hz has the key 2 * 2^40 + 145500000.
        key += station->second << 40;
    }
    auto found = channels_.find(key);
    if (found == channels_.end()) {
        if (channels_.size() >= kMaxChannels)
            return "more than " + std::to_string(kMaxChannels) +
                   " frequencies (choose a period: --from, --to)";
        found = channels_.emplace(key, Channel{}).first;
        found->second.station.assign(row.station);
    }
    // The first counted row seeds the extremes; otherwise the minimums below would compare with a
    // value that came from no row.
    if (hits_ == 0) {
        firstDate_ = lastDate_ = date;
        lowestHz_ = highestHz_ = row.frequencyHz;
    }
    ++hits_;
    busySeconds_ += row.seconds;
    firstDate_ = std::min(firstDate_, date);
    lastDate_ = std::max(lastDate_, date);
    lowestHz_ = std::min(lowestHz_, row.frequencyHz);
    highestHz_ = std::max(highestHz_, row.frequencyHz);
    Channel& c = found->second;
    c.frequencyHz = row.frequencyHz;
    ++c.hits;
    c.seconds += row.seconds;
    const std::int64_t epoch = row.end.Epoch();
    // Name, group and time come from the hit that ended last, whatever order the rows arrive in.
    // On equal ends the row added later wins.
    if (c.hits == 1 || epoch >= c.lastEpoch) {
        c.lastEpoch = epoch;
        c.last = row.end;
        c.name.assign(row.name);
        c.group.assign(row.group);
    }
    // Whole days count in every hour; the rest from the start's hour on.
    double left = row.seconds;
    // Taking whole days out first bounds the loop below to about one turn of the clock. For 200000
    // seconds each hour gets 7200 and 27200 remain.
    const double days = std::floor(left / 86400);
    if (days > 0) {
        for (double& hour : c.hours) hour += days * 3600;
        left -= days * 86400;
    }
    int t = row.start.SecondOfDay();
    while (left > 0) {
        const int hour = t / 3600;
        // The first part runs only to the end of the hour it starts in. With 27200 seconds from
        // 23:30, hour 23 gets 1800, hours 0 to 6 get 3600 each and hour 7 the last 200.
        const double part = std::min(left, static_cast<double>(3600 - t % 3600));
        c.hours[static_cast<std::size_t>(hour)] += part;
        left -= part;
        // From the second part on, `t` stands on a full hour, and hour 23 is followed by hour 0.
        t = (hour + 1) % 24 * 3600;
    }
    return std::nullopt;
}

// Returns copies, ordered by busy time, then hits, then the lower frequency, so that ties do not
// hang on the order of the map.
std::vector<Channel> Activity::Busiest(std::size_t count) const {
    std::vector<Channel> all;
    all.reserve(channels_.size());
    for (const auto& [hz, c] : channels_) all.push_back(c);
    auto before = [](const Channel& a, const Channel& b) {
        if (a.seconds != b.seconds) return a.seconds > b.seconds;
        if (a.hits != b.hits) return a.hits > b.hits;
        return a.frequencyHz < b.frequencyHz;
    };
    // Asking for more channels than there are gives them all; without this the middle iterator
    // would run past the end.
    count = std::min(count, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(), before);
    all.resize(count);
    return all;
}

// The limits count only when they are in order and hold every frequency; otherwise they are
// ignored as a whole, so no channel falls off the map. For a single frequency the limits that hold
// it are the span.
Span ChooseSpan(std::int64_t lowestHz, std::int64_t highestHz, std::optional<Span> limits) {
    const bool limitsHold =
        limits && limits->lowHz < limits->highHz && limits->lowHz <= lowestHz && highestHz <= limits->highHz;
    if (highestHz == lowestHz && limitsHold) return *limits;
    // A single channel outside the limits still gets a band around it.
    const std::int64_t margin =
        highestHz == lowestHz ? std::max<std::int64_t>(12500, lowestHz / 1000) : (highestHz - lowestHz) / 20;
    Span span{std::max<std::int64_t>(0, lowestHz - margin), highestHz + margin};
    // The margin may not reach past the limits: with 144 to 146 MHz the upper end above goes back
    // to 146.
    if (limitsHold) {
        span.lowHz = std::max(span.lowHz, limits->lowHz);
        span.highHz = std::min(span.highHz, limits->highHz);
    }
    return span;
}

// Hours are not folded into days: 3661 seconds give 1:01:01 and 100 hours give 100:00:00.
std::string BusyTime(double seconds) {
    // Rows are bounded, their sum is not: past a thousand million hours it stays there.
    const long long whole = std::llround(std::clamp(seconds, 0.0, 3.6e12));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The first line is the heading, so the result has one line more than `channels`. A single channel
// with a station switches the whole table to the station layout.
std::vector<std::string> ChannelTable(const std::vector<Channel>& channels) {
    const bool stations =
        std::any_of(channels.begin(), channels.end(), [](const Channel& c) { return !c.station.empty(); });
    std::vector<std::string> lines;
    lines.push_back(stations ? " FREQ MHZ  NAME           GROUP     STATION      HITS      BUSY LAST HEARD"
                             : " FREQ MHZ  NAME                 GROUP            HITS      BUSY LAST HEARD");
    for (const auto& c : channels) {
        char numbers[96];
        // Both layouts put 46 characters in front of this part, which adds 34 when the numbers fit
        // their fields, for a line of 80. A width changed in one place must be made up in another,
        // and in the heading.
        std::snprintf(numbers, sizeof numbers, " %6lld %9s %04d-%02d-%02d %02d:%02d", c.hits,
                      BusyTime(c.seconds).c_str(), c.last.year, c.last.month, c.last.day, c.last.hour,
                      c.last.minute);
        char freq[32];
        std::snprintf(freq, sizeof freq, "%9s  ", Mhz(c.frequencyHz, 4).c_str());
        std::string line = freq;
        if (stations) {
            // TerminalSafe goes first, so the width is counted on the text that is really put out.
            line += Fitted(platform::TerminalSafe(c.name), 14) + " " +
                    Fitted(platform::TerminalSafe(c.group), 9) + " " +
                    Fitted(platform::TerminalSafe(c.station), 10);
        } else {
            line += Fitted(platform::TerminalSafe(c.name), 20) + " " +
                    Fitted(platform::TerminalSafe(c.group), 14);
        }
        lines.push_back(line + numbers);
    }
    return lines;
}

// The low end lands on x 48 and the high end on 631; a frequency outside the span is held at the
// nearer edge.
int HeatMapX(const Span& span, std::int64_t frequencyHz) {
    const double width = static_cast<double>(span.highHz - span.lowHz);
    // A span without width would divide by zero, so everything goes to the middle.
    if (!(width > 0)) return kMapLeft + kMapWidth / 2;
    const double f = static_cast<double>(frequencyHz - span.lowHz) / width;
    return kMapLeft + static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * (kMapWidth - 1)));
}

int HeatMapY(int hour) { return kMapTop + hour * kHourHeight; }

// The steps build on each other: the span gives the columns, the columns the block width, the
// blocks the heat, and the range of the heat both the colours and the key. Text is placed by row
// and column, the map by pixel.
void DrawActivity(platform::Framebuffer& fb, const Activity& activity, std::optional<Span> limits) {
    fb.Clear();
    // Title.
    std::string title = "MOK HIT LOG";
    if (activity.Hits() > 0) {
        title += "  " + DateText(activity.FirstDate());
        if (activity.LastDate() != activity.FirstDate()) title += " TO " + DateText(activity.LastDate());
        title += "  " + std::to_string(activity.Hits()) + (activity.Hits() == 1 ? " HIT  " : " HITS  ") +
                 BusyTime(activity.BusySeconds()) + " BUSY";
    }
    Text(fb, 1, 1, kTitle, title);
    Text(fb, 2, 1, kLabel, "BUSY TIME BY FREQUENCY (ACROSS) AND HOUR OF THE DAY (DOWN)");
    for (int hour = 0; hour < 24; hour += 2) {
        char label[8];
        std::snprintf(label, sizeof label, "%02d:00", hour);
        Text(fb, 3 + hour / 2, 1, kLabel, label);
    }

    // With no hits there is no lowest or highest frequency to make a span from, so the empty frame
    // is drawn and the rest skipped.
    if (activity.Hits() == 0) {
        const std::string_view notice = "NO HITS IN THE LOG";
        // Centred over the 73 text columns of the map, which begin at column 7: 18 characters
        // start at column 34.
        Text(fb, 8, 7 + (73 - static_cast<int>(notice.size())) / 2, kNotice, notice);
        Box(fb, kMapLeft - 1, kMapTop - 1, kMapLeft + kMapWidth, kMapBottom + 1, kFrame);
        return;
    }

    const Span span = ChooseSpan(activity.LowestHz(), activity.HighestHz(), limits);

    // Each channel is a block as wide as the closest two channels allow.
    std::vector<int> xs;
    for (const auto& [key, c] : activity.Channels()) xs.push_back(HeatMapX(span, c.frequencyHz));
    std::sort(xs.begin(), xs.end());
    // Several channels can share a pixel column, for example two stations on one frequency. Left
    // in, they would make the gap 0.
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // Six pixels is the widest a block gets, however far apart the channels are.
    int gap = 6;
    for (std::size_t i = 1; i < xs.size(); ++i) gap = std::min(gap, xs[i] - xs[i - 1]);
    const int block = std::max(1, gap);

    // Busy seconds per hour row and pixel column.
    std::vector<double> heat(static_cast<std::size_t>(24 * kMapWidth), 0.0);
    for (const auto& [key, c] : activity.Channels()) {
        const int centre = HeatMapX(span, c.frequencyHz) - kMapLeft;
        // A block of 6 reaches from 2 left of its centre to 3 right, a block of 1 is the centre
        // alone. As no block is wider than the smallest gap, neighbours never overlap; seconds add
        // up only for channels in the same column.
        const int x0 = std::clamp(centre - (block - 1) / 2, 0, kMapWidth - 1);
        const int x1 = std::clamp(centre + block / 2, 0, kMapWidth - 1);
        for (int hour = 0; hour < 24; ++hour)
            for (int x = x0; x <= x1; ++x)
                heat[static_cast<std::size_t>(hour * kMapWidth + x)] +=
                    c.hours[static_cast<std::size_t>(hour)];
    }
    double lowest = 0, highest = 0;
    for (double v : heat) {
        // Empty cells stay out of the range: the logarithm needs a lowest value above 0. Until a
        // busy cell is found, `lowest` is 0.
        if (v <= 0) continue;
        lowest = lowest == 0 ? v : std::min(lowest, v);
        highest = std::max(highest, v);
    }
    const double ratio = highest > lowest ? std::log(highest / lowest) : 0;
    auto level = [&](double v) {
        // All busy cells are equal, so they take the top colour and the division by `ratio` is
        // avoided.
        if (ratio == 0) return 7;
        // Equal steps of the logarithm, not of the seconds. Between 10 and 1000 seconds, a cell of
        // 200 gives 5.2 and so level 5. The highest cell gives 8 and is held at 7.
        return std::clamp(static_cast<int>(8 * std::log(v / lowest) / ratio), 0, 7);
    };
    for (int hour = 0; hour < 24; ++hour) {
        for (int x = 0; x < kMapWidth; ++x) {
            const double v = heat[static_cast<std::size_t>(hour * kMapWidth + x)];
            const int y0 = HeatMapY(hour);
            if (v > 0) {
                const std::uint8_t colour = kHeat[static_cast<std::size_t>(level(v))];
                for (int y = y0; y < y0 + kHourHeight; ++y) fb.PSet(kMapLeft + x, y, colour);
            } else if (hour % 6 == 0 && hour > 0 && x % 4 == 0) {
                fb.PSet(kMapLeft + x, y0, 8);  // a faint line every six hours
            }
        }
    }
    Box(fb, kMapLeft - 1, kMapTop - 1, kMapLeft + kMapWidth, kMapBottom + 1, kFrame);

    // Frequency scale under the map, in MHz.
    for (int k = 0; k <= 4; ++k) {
        // Multiplying before dividing makes the last mark fall exactly on the high end.
        const std::int64_t hz = span.lowHz + (span.highHz - span.lowHz) * k / 4;
        const int x = HeatMapX(span, hz);
        fb.Line(x, kMapBottom + 2, x, kMapBottom + 4, kFrame);
        // From 400 kHz up the five marks are at least 100 kHz apart and three decimals tell them
        // apart; a narrower span gets a fourth.
        const std::string label = Mhz(hz, span.highHz - span.lowHz >= 400000 ? 3 : 4);
        int col = x / 8 + 1 - static_cast<int>(label.size()) / 2;
        // Keeps the end labels within the columns of the map: seven characters start at column 73
        // at the latest and end at 79.
        col = std::clamp(col, 7, 80 - static_cast<int>(label.size()));
        Text(fb, 16, col, kLabel, label);
    }

    // The key: busy seconds in a cell, on a logarithmic scale.
    Text(fb, 17, 1, kLabel, "BUSY");
    for (int k = 0; k < 8; ++k) {
        const int x = kMapLeft + k * 72;
        // The inverse of `level`: the seconds at which step k begins. Between 10 and 1000 seconds,
        // step 4 begins at 100, shown as >1.7m. Step 0 begins at the lowest value itself and so
        // has no ">".
        const double bound = ratio == 0 ? lowest : lowest * std::exp(ratio * k / 8);
        std::string label = k == 0 ? "" : ">";  // appended: see GCC 12's -Wrestrict
        label += Short(bound);
        Text(fb, 17, x / 8 + 4, kLabel, label);
        // The patch lies inside text row 17, left of its label. Each step has 72 pixels, or nine
        // columns, for both.
        FillRect(fb, x + 2, 17 * 16 - 12, x + 18, 17 * 16 - 4, kHeat[static_cast<std::size_t>(k)]);
    }

    // The busiest channels.
    const auto table = ChannelTable(activity.Busiest(kTableRows));
    for (std::size_t i = 0; i < table.size(); ++i)
        Text(fb, 20 + static_cast<int>(i), 1, i == 0 ? kHead : kValue, Cp437(table[i]));
}

}  // namespace hitlog
