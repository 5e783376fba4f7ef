/*
 * Turns the text of a hit log back into checked rows and hands them one by one to the caller's
 * sink. Both entry points, for text in memory and for a file, cut the input into lines and feed
 * them to one Parser, which learns the column count from the header and then splits, converts and
 * bounds-checks each later line. The row and the scratch buffer are reused from line to line, so a
 * sink must copy what it keeps. The first refusal ends the reading, while a malformed last row
 * without its line end is only noted as torn.
 */
#include "log/HitLogReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "log/HitLog.h"
#include "platform/SafeFile.h"

namespace hitlog {

namespace {

// Days since 1970-01-01, with years counted from March so that a leap day comes last. For
// 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468
// = 0.
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    // Division truncates toward zero, so a negative y is shifted first to round down. January of
    // year 0000 gives y = -1, era -1 and yoe 399, never a negative yoe.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The index needs m in 1 to 12; ParseIsoTime tests the month earlier in the same condition.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Does no bounds check: at + count must lie within the text, which ParseIsoTime ensures by testing
// the length first.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Splits one line into its fields by RFC 4180; quoted fields are copied
// into `scratch` without their quotes.
bool SplitFields(std::string_view line, std::vector<std::string_view>& fields, std::string& scratch) {
    fields.clear();
    scratch.clear();
    scratch.reserve(line.size());
    std::vector<std::pair<std::size_t, std::size_t>> quoted;  // field index -> scratch range
    std::size_t i = 0;
    for (;;) {
        if (i < line.size() && line[i] == '"') {
            const std::size_t begin = scratch.size();
            ++i;
            for (;;) {
                if (i >= line.size()) return false;  // no closing quote
                if (line[i] == '"') {
                    // A doubled quote stands for one quote inside the field: "a""b" yields a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        scratch += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                scratch += line[i++];
            }
            quoted.emplace_back(fields.size(), begin);
            fields.emplace_back();  // filled in below: scratch may still move
            // After the closing quote only a comma or the end of the line may follow.
            if (i < line.size() && line[i] != ',') return false;
        } else {
            const std::size_t comma = line.find(',', i);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            const std::string_view field = line.substr(i, end - i);
            if (field.find('"') != std::string_view::npos) return false;
            fields.push_back(field);
            i = end;
        }
        if (i >= line.size()) break;
        ++i;  // the comma
        // A comma at the very end still opens one more, empty field: "a," has two fields.
        if (i == line.size()) {
            fields.emplace_back();
            break;
        }
    }
    for (std::size_t k = 0; k < quoted.size(); ++k) {
        const std::size_t begin = quoted[k].second;
        // Quoted fields lie back to back in scratch, so each ends where the next begins. With
        // "ab",x,"c" scratch holds abc and the begins are 0 and 2.
        const std::size_t end = k + 1 < quoted.size() ? quoted[k + 1].second : scratch.size();
        fields[quoted[k].first] = std::string_view(scratch).substr(begin, end - begin);
    }
    return true;
}

template <typename T>
bool Number(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12x" fails, as does a value too large for T.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The offset is subtracted to reach UTC: 01:00:00 at +01:00 on 1970-01-01 gives 3600 - 60 * 60 =
// 0.
std::int64_t LocalTime::Epoch() const {
    return DaysFromCivil(year, month, day) * 86400 + SecondOfDay() - utcOffsetMinutes * 60;
}

std::optional<LocalTime> ParseIsoTime(std::string_view text) {
    // 25 characters with a numeric offset, 20 with Z. This test comes first because the fixed
    // positions below are read unchecked.
    if (text.size() != 25 && text.size() != 20) return std::nullopt;
    LocalTime t;
    if (!Digits(text, 0, 4, t.year) || text[4] != '-' || !Digits(text, 5, 2, t.month) || text[7] != '-' ||
        !Digits(text, 8, 2, t.day) || text[10] != 'T' || !Digits(text, 11, 2, t.hour) || text[13] != ':' ||
        !Digits(text, 14, 2, t.minute) || text[16] != ':' || !Digits(text, 17, 2, t.second))
        return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    if (text.size() == 20) {
        if (text[19] != 'Z') return std::nullopt;
        return t;
    }
    int oh = 0, om = 0;
    if ((text[19] != '+' && text[19] != '-') || !Digits(text, 20, 2, oh) || text[22] != ':' ||
        !Digits(text, 23, 2, om) || om > 59 || oh > 23)
        return std::nullopt;
    // The sign covers hours and minutes alike: -03:30 becomes -210.
    t.utcOffsetMinutes = (text[19] == '-' ? -1 : 1) * (oh * 60 + om);
    return t;
}

namespace {

// One line at a time: the header, then rows.
class Parser {
public:
    explicit Parser(const RowSink& sink) : sink_(sink) { fields_.reserve(16); }

    // False when the log is refused (outcome.error).
    bool Line(std::string_view line, bool ended) {
        // Counted before any test, so errors carry line numbers starting at 1.
        ++number_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines arrive without their line end, so the header constants are compared without their
        // last character.
        const std::string_view header = kHeader.substr(0, kHeader.size() - 1);
        const std::string_view eleven = kElevenHeader.substr(0, kElevenHeader.size() - 1);
        if (number_ == 1) {
            if (line == header) return true;
            // A log begun before the audio column.
            if (line == eleven) {
                width_ = 11;
                return true;
            }
            // A log of several stations: the station last.
            if (line.size() == header.size() + 8 && line.starts_with(header) && line.ends_with(",station")) {
                width_ = 13;
                return true;
            }
            // The first row of a log goes in with its header: cut short, it is an empty log.
            if (!ended && header.starts_with(line)) return Torn();
            return Refuse("not a hit log: the first line is not the header");
        }
        std::string why;
        if (Row(line, why)) {
            // A refusal by the sink is final, even on a last line without its line end; such a
            // line is handed on like the others when it parses whole.
            if (auto refused = sink_(row_)) return Refuse(std::move(*refused));
            return true;
        }
        if (!ended) return Torn();
        return Refuse("not a hit row: " + why);
    }

    bool Refuse(std::string reason) {
        outcome.error = ReadError{number_, std::move(reason)};
        return false;
    }

    ReadOutcome outcome;

private:
    // Returns true because a torn line does not refuse the log; the rows already handed on stand.
    bool Torn() {
        outcome.torn = ReadError{number_, "the last line is cut short: skipped"};
        return true;
    }

    bool Row(std::string_view line, std::string& why) {
        auto bad = [&why](const char* what) {
            why = what;
            return false;
        };
        if (!SplitFields(line, fields_, scratch_) || fields_.size() != width_)
            return bad(width_ == 11   ? "it needs 11 fields"
                       : width_ == 12 ? "it needs 12 fields"
                                      : "it needs 13 fields");
        HitRow& r = row_;
        // Clears the previous line's values; otherwise an empty peak level or a missing audio
        // column would show the last row's.
        r = HitRow{};
        const auto start = ParseIsoTime(fields_[0]);
        if (!start) return bad("start");
        const auto finish = ParseIsoTime(fields_[1]);
        if (!finish) return bad("end");
        r.start = *start;
        r.end = *finish;
        // from_chars accepts "nan" for a double. It fails every comparison, so the negated range
        // test refuses it where "< 0 || > max" would let it through.
        if (!Number(fields_[2], r.seconds) || !(r.seconds >= 0 && r.seconds <= kMaxHitSeconds))
            return bad("seconds");
        if (!Number(fields_[3], r.frequencyHz) || r.frequencyHz < 0 || r.frequencyHz > kMaxFrequencyHz)
            return bad("frequency_hz");
        // Checked for form and range only; the row carries the value in Hz.
        double mhz = 0;
        if (!Number(fields_[4], mhz) || !(mhz >= 0 && mhz <= kMaxFrequencyHz / 1e6))
            return bad("frequency_mhz");
        r.mode = fields_[5];
        r.name = fields_[6];
        r.group = fields_[7];
        // An empty field leaves peakLevel unset, which differs from a level of 0.
        if (!fields_[8].empty()) {
            int level = 0;
            if (!Number(fields_[8], level) || level < 0 || level > 63) return bad("peak_level");
            r.peakLevel = level;
        }
        r.kind = fields_[9];
        if (r.kind != "scan" && r.kind != "priority" && r.kind != "monitor") return bad("kind");
        r.receiver = fields_[10];
        if (width_ >= 12) r.audio = fields_[11];
        if (width_ == 13) {
            r.station = fields_[12];
            if (r.station.empty()) return bad("station");
        }
        return true;
    }

    // Held by reference: the caller's function must outlive the parser.
    const RowSink& sink_;
    std::vector<std::string_view> fields_;
    std::string scratch_;
    HitRow row_;
    std::size_t number_ = 0;
    // The column count under kHeader; only the two other accepted headers change it.
    std::size_t width_ = 12;
};

}  // namespace

ReadOutcome ReadHitLog(std::string_view text, const RowSink& row) {
    Parser parser(row);
    std::size_t begin = 0;
    // Text ending in a newline yields no extra empty line, and empty text yields no line at all,
    // hence no error.
    while (begin < text.size()) {
        const void* newline = std::memchr(text.data() + begin, '\n', text.size() - begin);
        const std::size_t end =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) : text.size();
        if (!parser.Line(text.substr(begin, end - begin), newline != nullptr)) break;
        // Without a newline end is text.size(), so begin passes it and the loop stops.
        begin = end + 1;
    }
    return std::move(parser.outcome);
}

ReadOutcome ReadHitLogFile(const std::string& path, const RowSink& row) {
    Parser parser(row);
    const auto read = platform::ReadLines(path, kMaxRowBytes, [&parser](std::string_view line, bool ended) {
        return parser.Line(line, ended);
    });
    // The parser's own refusal goes first, so its line and reason win over whatever the read
    // reports.
    if (parser.outcome.error) return std::move(parser.outcome);
    if (read.failure == platform::ReadFailure::TooLarge) {
        // A file of zeros (a sparse file) or of anything else ends here.
        parser.Refuse(read.lines == 0
                          ? "not a hit log: the first line is not the header"
                          : "not a hit row: longer than " + std::to_string(kMaxRowBytes) + " bytes");
        parser.outcome.error->line = read.lines + 1;
    } else if (read.failure != platform::ReadFailure::None) {
        parser.outcome.error = ReadError{0, read.error};
    }
    return std::move(parser.outcome);
}

}  // namespace hitlog
