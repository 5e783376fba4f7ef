/*
 * Follows the busy line and turns each finished hit into a CSV row. HitTracker holds at most one
 * open hit: Read opens it, Level and Name add to it, and Read, Retune or Close hands it back once.
 * FormatRow then writes it, taking length from the monotonic clock and start and end from local
 * time, so a change of the wall clock doesn't alter the length.
 */
#include "log/HitLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ScreenOutput.h"
#include "platform/Trimmed.h"

namespace hitlog {

namespace {

// Line ends trigger quoting here as well as commas and quotes, so such a field still reads back as
// one.
void AppendField(std::string& row, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        row.append(field);
        return;
    }
    row += '"';
    for (char c : field) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

}  // namespace

std::string Utf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (unsigned char c : cp437) {
        // Codes below 0x20 are picture characters in code page 437, so they go through the table
        // like those from 0x80 up.
        if (c < 0x80 && c >= 0x20)
            out += static_cast<char>(c);
        else
            out += platform::Cp437ToUtf8(c);
    }
    return out;
}

long long FrequencyHz(const Tuning& tuning) {
    const double units = static_cast<double>(tuning.frequency);
    // Units are 100 Hz: 1455000 gives 145500000. Zero, negative, infinite and NaN frequencies give
    // 0, and llround never sees a value that isn't finite.
    return std::isfinite(units) && units > 0 ? std::llround(units * 100.0) : 0;
}

double Seconds(const Hit& hit) {
    const double seconds = hit.end.monotonic - hit.start.monotonic;
    return seconds > 0 ? seconds : 0;
}

const char* KindWord(Kind kind) {
    switch (kind) {
        case Kind::Scan:
            return "scan";
        case Kind::Priority:
            return "priority";
        case Kind::Monitor:
            break;
    }
    return "monitor";
}

std::optional<Hit> HitTracker::Read(const Reading& reading) {
    std::optional<Hit> ended;
    // Closing comes first: a busy reading on another tuning ends the old hit and, as open_ is then
    // empty, opens the next at the same moment. A busy reading on the same tuning changes nothing.
    if (open_ && (!reading.busy || !(open_->tuning == reading.tuning))) ended = Close(reading.at);
    if (reading.busy && !open_) {
        Hit hit;
        hit.start = reading.at;
        hit.end = reading.at;
        hit.tuning = reading.tuning;
        hit.name = reading.name;
        hit.group = reading.group;
        hit.kind = reading.kind;
        open_ = std::move(hit);
    }
    return ended;
}

void HitTracker::Name(const std::string& name, const std::string& group) {
    if (!open_) return;
    open_->name = name;
    open_->group = group;
}

void HitTracker::Level(int level) {
    if (!open_) return;
    // The first level is compared with itself, so a hit whose levels are all 0 has a peak of 0,
    // not none.
    open_->peakLevel = std::max(open_->peakLevel.value_or(level), level);
}

std::optional<Hit> HitTracker::Retune(const Stamp& at, const Tuning& next) {
    if (open_ && !(open_->tuning == next)) return Close(at);
    return std::nullopt;
}

std::optional<Hit> HitTracker::Close(const Stamp& at) {
    if (!open_) return std::nullopt;
    Hit hit = std::move(*open_);
    // Emptied before returning, so a second Close yields nothing and no hit is logged twice.
    open_.reset();
    hit.end = at;
    return hit;
}

std::string ShownName(std::string_view shownName) {
    // Drops one leading mark at most: "*Tower" gives "Tower", "**A" gives "*A".
    if (!shownName.empty() && (shownName.front() == '*' || shownName.front() == ' '))
        shownName.remove_prefix(1);
    return std::string(platform::Trimmed(shownName));
}

std::string ShownGroup(std::string_view shownGroup) { return std::string(platform::Trimmed(shownGroup)); }

std::string IsoTime(const platform::DateTime& t) {
    // The sign is written apart from the hours, since -30 / 60 is 0 and would lose it: -30 gives
    // "-00:30", -210 gives "-03:30".
    const int offset = t.utcOffsetMinutes;
    const int magnitude = offset < 0 ? -offset : offset;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, offset < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
    return text;
}

// The caller must set `audio` to match the file's header: twelve fields with it, eleven without.
std::string FormatRow(const Hit& hit, std::string_view receiver, bool audio) {
    const double seconds = Seconds(hit);
    const long long hz = FrequencyHz(hit.tuning);
    char number[64];
    std::string row;
    row.reserve(160);
    row += IsoTime(hit.start.local);
    row += ',';
    row += IsoTime(hit.end.local);
    std::snprintf(number, sizeof number, ",%.1f,%lld,%lld.%06lld,", seconds, hz, hz / 1000000, hz % 1000000);
    row += number;
    AppendField(row, Utf8(hit.tuning.mode));
    row += ',';
    AppendField(row, Utf8(hit.name));
    row += ',';
    AppendField(row, Utf8(hit.group));
    row += ',';
    if (hit.peakLevel) row += std::to_string(*hit.peakLevel);
    row += ',';
    row += KindWord(hit.kind);
    row += ',';
    AppendField(row, receiver);
    if (audio) {
        row += ',';
        AppendField(row, hit.audio);
    }
    row += '\n';
    return row;
}

}  // namespace hitlog
