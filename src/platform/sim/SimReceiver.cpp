// The simulated receiver.
//   - stations file parsing and the built-in plan
//   - acting on the command blocks read
//   - busy line, level bytes and joystick from the station tuned to
#include "platform/sim/SimReceiver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>

#include "platform/Modes.h"
#include "platform/TerminalText.h"
#include "platform/Trimmed.h"

namespace sim {

namespace {

// A stations file may come with CR LF line ends.
constexpr std::string_view kLineBlanks = " \t\r";
constexpr double kByteSeconds = 1.0 / 480.0;  // 10 bits at 4800 baud

// The whole field must be one finite number. from_chars stops at the first character it cannot
// use, so "12x" fails on ptr != end; it does accept "inf" and "nan", which isfinite turns away.
std::optional<double> ParseNumber(const std::string& field) {
    double value = 0;
    const char* begin = field.data();
    const char* end = begin + field.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (field.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A cycle starts at clock zero with its on part. With 20 s on and 40 s off, t = 70 has phase 10
// and is on, t = 85 has phase 25 and is off. Without an off time the station is always on,
// whatever onSeconds says.
bool StationOn(const Station& s, double t) {
    const double period = s.onSeconds + s.offSeconds;
    if (s.offSeconds <= 0 || period <= 0) return true;
    return std::fmod(t, period) < s.onSeconds;
}

}  // namespace

std::optional<std::vector<Station>> ParseStations(const std::string& text, std::string& error) {
    std::vector<Station> stations;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto fail = [&](const std::string& why) {
            error = "stations line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        // The comment goes before the trimming, so a line holding only a comment ends up empty and
        // is skipped, yet still counts in the line number.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = std::string(platform::Trimmed(line, kLineBlanks));
        if (line.empty()) continue;

        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ',')) fields.emplace_back(platform::Trimmed(field, kLineBlanks));
        // getline yields no field after a last comma. Without this, "1450000," would pass as a
        // lone frequency; with it the empty level is refused.
        if (line.back() == ',') fields.push_back({});
        if (fields.size() != 1 && fields.size() != 2 && fields.size() != 4)
            return fail("expected frequency[,level[,onSeconds,offSeconds]]");

        Station s;
        const auto frequency = ParseNumber(fields[0]);
        if (!frequency || *frequency <= 0 || *frequency > 99999999)
            return fail("bad frequency '" + platform::Echoed(fields[0]) + "'");
        s.frequency = static_cast<float>(*frequency);
        if (fields.size() >= 2) {
            const auto level = ParseNumber(fields[1]);
            if (!level || *level < 0 || *level > 63 || *level != std::floor(*level))
                return fail("level must be a whole number from 0 to 63");
            s.level = static_cast<int>(*level);
        }
        if (fields.size() == 4) {
            const auto on = ParseNumber(fields[2]);
            const auto off = ParseNumber(fields[3]);
            if (!on || !off || *on < 0 || *off < 0)
                return fail("on and off times must be seconds, 0 or more");
            // Such a station would never be heard. Both times at 0 remain allowed and mean always
            // on.
            if (*on == 0 && *off > 0) return fail("a station with an off time needs an on time");
            s.onSeconds = *on;
            s.offSeconds = *off;
        }
        stations.push_back(s);
    }
    return stations;
}

std::vector<Station> DefaultStations() {
    return {
        {1440250, 12, 3, 9},    // short bursts near the low limit
        {1442500, 30, 20, 40},  //
        {1445125, 55, 10, 20},  //
        {1450000, 45, 0, 0},    // always on: the beacon of the demo
        {1453750, 20, 5, 25},   //
        {1458000, 60, 30, 30},  //
    };
}

SimReceiver::SimReceiver(platform::Clock& clock, std::vector<Station> stations)
    : clock_(clock), stations_(std::move(stations)) {}

// The reader is reset so that half a block from an earlier opening cannot join the first bytes of
// this one. The tuning survives closing and opening.
bool SimReceiver::Open(bool readWrite) {
    open_ = true;
    writable_ = readWrite;
    reader_.Reset();
    return true;
}

void SimReceiver::Close() {
    open_ = false;
    writable_ = false;
    reader_.Reset();
}

// Bytes pass one at a time through reader_, and only a finished block changes the tuning. Blocks
// with other codes are ignored and the write still succeeds; it fails only on a port that is
// closed or opened for reading.
bool SimReceiver::Write(const std::uint8_t* bytes, std::size_t count) {
    if (!open_ || !writable_) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto block = reader_.Take(bytes[i]);
        if (!block) continue;
        if (block->code == platform::blocks::kFrequencyCode)
            tunedFrequency_ = static_cast<float>(block->units);
        else if (platform::ModeOfCode(block->code))
            tunedModeCode_ = block->code;
    }
    return true;
}

// Stations match within half a unit of 100 Hz, and the first active one in plan order wins. The
// pointer leads into stations_, so it does not outlive a SetStations call.
const Station* SimReceiver::ActiveStation() {
    const double t = clock_.Monotonic();
    for (const Station& s : stations_) {
        if (std::fabs(static_cast<double>(s.frequency) - static_cast<double>(tunedFrequency_)) < 0.5 &&
            StationOn(s, t))
            return &s;
    }
    return nullptr;
}

double SimReceiver::NextChange(double seconds) const {
    double next = std::numeric_limits<double>::infinity();
    for (const Station& s : stations_) {
        if (!(std::fabs(static_cast<double>(s.frequency) - static_cast<double>(tunedFrequency_)) < 0.5))
            continue;
        const double period = s.onSeconds + s.offSeconds;
        if (s.offSeconds <= 0 || period <= 0) continue;  // always on
        const double phase = std::fmod(seconds, period);
        // The cycle began at seconds - phase; the next edge is the end of its on part or of the
        // whole cycle. With 20 s on and 40 s off, 70 gives 60 + 20 = 80, and 85 gives 60 + 60 =
        // 120.
        const double edge = seconds - phase + (phase < s.onSeconds ? s.onSeconds : period);
        next = std::min(next, edge);
    }
    return next;
}

std::uint8_t SimReceiver::ModemStatus() {
    if (forcedStatus_) return *forcedStatus_;
    return ActiveStation() ? 0x40 : 0;
}

std::optional<std::uint8_t> SimReceiver::ReadByte(double timeoutSeconds) {
    const double timeout = timeoutSeconds > 0 ? timeoutSeconds : 0;
    // A timeout shorter than one byte on the line is waited out in full and brings nothing, as on
    // a closed or silent port.
    if (!open_ || silent_ || timeout < kByteSeconds) {
        clock_.Sleep(timeout);
        return std::nullopt;
    }
    clock_.Sleep(kByteSeconds);
    if (forcedByte_) return *forcedByte_;
    // Looked up after the sleep, so the level is that of the moment the byte arrives.
    const Station* s = ActiveStation();
    return static_cast<std::uint8_t>(s ? s->level : 0);
}

int SimReceiver::JoystickReading() {
    if (forcedJoystick_) return *forcedJoystick_;
    const Station* s = ActiveStation();
    // The highest level, 63, reads 252.
    return s ? s->level * 4 : 0;
}

}  // namespace sim
