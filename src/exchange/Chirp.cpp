// CHIRP CSV.
//   CsvRows     - fields of each row, quotes and line ends as CSV has them
//   ReadChirp   - header columns, then one memory a row
//   WriteChirp  - the header CHIRP writes, receive only (Duplex "off")
#include "exchange/Chirp.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "exchange/Frequency.h"
#include "exchange/Text.h"
#include "platform/Modes.h"
#include "platform/Trimmed.h"

namespace exchange {

namespace {

struct Row {
    int line = 0;  // where the row starts
    std::vector<std::string> fields;
};

// Splits CSV text into rows: a quoted field may hold commas, line ends and
// doubled quotes.
class CsvRows {
public:
    explicit CsvRows(std::string_view data) : data_(data) {}

    // Fills the caller's row and returns false once only blank lines and comments are left. Each
    // call starts at a row boundary, because the one before consumed its own line end.
    bool Next(Row& row) {
        const std::size_t n = data_.size();
        // Empty lines are no rows; a line that starts with "#" is a comment,
        // quotes and all.
        for (;;) {
            while (pos_ < n && IsLineEnd(data_[pos_])) TakeLineEnd();
            if (pos_ >= n || data_[pos_] != '#') break;
            while (pos_ < n && !IsLineEnd(data_[pos_])) ++pos_;
        }
        if (pos_ >= n) return false;
        // Taken before the fields are read, since a quoted field with line ends moves line_ on and
        // refusals should point to the row's first line.
        row.line = line_;
        row.fields.clear();
        // Field stops on a comma, a line end or the end of the data. After a comma another field
        // is always read, so "a," gives two fields, the second empty.
        for (;;) {
            row.fields.push_back(Field());
            if (pos_ < n && data_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < n) TakeLineEnd();
            return true;
        }
    }

private:
    static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

    // Counts CR LF as one line end, and a lone CR or LF as one too. The caller must have checked
    // that pos_ is on a line end.
    void TakeLineEnd() {
        if (data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    // A quote opens a quoted field only as the first character; later in an unquoted field it is
    // plain text. For example, "a""b"c in the file reads as a"bc. A quote that is never closed
    // takes in the rest of the data.
    std::string Field() {
        const std::size_t n = data_.size();
        std::string field;
        if (pos_ < n && data_[pos_] == '"') {
            ++pos_;
            while (pos_ < n) {
                const char c = data_[pos_];
                if (c == '"') {
                    if (pos_ + 1 < n && data_[pos_ + 1] == '"') {
                        field += '"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (IsLineEnd(c)) {
                    field += c;
                    // Both characters of a CR LF are kept in the field but count as one line, in
                    // step with TakeLineEnd.
                    if (c == '\r' && pos_ + 1 < n && data_[pos_ + 1] == '\n') field += data_[++pos_];
                    ++pos_;
                    ++line_;
                    continue;
                }
                field += c;
                ++pos_;
            }
        }
        // Text after a closing quote, or an unquoted field, runs to the
        // comma or the line end.
        while (pos_ < n && data_[pos_] != ',' && !IsLineEnd(data_[pos_])) field += data_[pos_++];
        return field;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// Matching is exact, case included, and the first table entry that fits wins. The test for an
// empty chirpAlso keeps empty text from matching a mode that has no second name.
const platform::Mode* ModeIn(std::string_view text) {
    for (const auto& m : platform::kModes)
        if (text == m.chirp || (!m.chirpAlso.empty() && text == m.chirpAlso)) return &m;
    return nullptr;
}

// A frequency as CHIRP reads it: MHz, or a number with its unit behind it
// ("146.52 MHz", "146520 kHz").
ListUnits FrequencyIn(std::string_view text) {
    // The last digit or point ends the number: "146.52 MHz" splits into "146.52" and "MHz".
    // Without either, the whole text counts as the number with no unit, and UnitsFromDecimal gets
    // to judge it.
    const auto last = text.find_last_of("0123456789.");
    const std::string_view number = last == std::string_view::npos ? text : text.substr(0, last + 1);
    const std::string_view unit =
        platform::Trimmed(last == std::string_view::npos ? std::string_view() : text.substr(last + 1),
                          platform::kBlanksAndTabs);
    // Only the text from the file is lowered, so the names passed in must be lower case. The
    // four-iterator equal also compares lengths, so "m" does not pass for "mhz".
    const auto is = [&unit](std::string_view name) {
        return std::equal(unit.begin(), unit.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    // The second argument is the power of ten from the written unit to list units of 100 Hz:
    // 146.52 MHz and 146520 kHz both come to 1465200.
    if (unit.empty() || is("mhz")) return UnitsFromDecimal(number, 4);
    if (is("khz")) return UnitsFromDecimal(number, 1);
    if (is("hz")) return UnitsFromDecimal(number, -2);
    ListUnits bad;
    bad.fault = ListUnits::Fault::NotANumber;
    return bad;
}

// A field as CSV writes it: quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
    // Inside the quotes each quote is doubled, which Field undoes on reading: a"b is written as
    // "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The order of these 21 columns is fixed by the row text built in WriteChirp; change both
// together.
constexpr const char* kHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,"
    "CrossMode,"
    "Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

}  // namespace

// A missing header or Frequency column makes the whole text unreadable and returns at once. A bad
// row is only added to refusals, and reading goes on with the next one.
Reading ReadChirp(std::string_view data, const ReadOptions& options) {
    Reading reading;
    // A UTF-8 byte order mark would otherwise stick to the first column name and keep it from
    // being found.
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    CsvRows rows(data);
    Row row;
    if (!rows.Next(row)) {
        reading.unreadable = Refusal{1, "no header line"};
        return reading;
    }
    // The first column of each name counts.
    std::map<std::string, std::size_t, std::less<>> columns;
    // emplace leaves an existing key alone, which is what makes the first of two equal names
    // count. Names are trimmed, but their case must match.
    for (std::size_t i = 0; i < row.fields.size(); ++i)
        columns.emplace(platform::Trimmed(row.fields[i], platform::kBlanksAndTabs), i);
    auto column = [&columns](std::string_view name) -> std::optional<std::size_t> {
        auto it = columns.find(name);
        return it == columns.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    };
    const auto frequencyColumn = column("Frequency");
    if (!frequencyColumn) {
        reading.unreadable = Refusal{row.line, "no Frequency column"};
        return reading;
    }
    const auto nameColumn = column("Name"), modeColumn = column("Mode"), skipColumn = column("Skip"),
               commentColumn = column("Comment");

    while (rows.Next(row)) {
        // A column the header lacks and a row too short to reach it both read as empty text, so
        // only Frequency is required.
        auto field = [&row](const std::optional<std::size_t>& c) -> std::string {
            return c && *c < row.fields.size() ? row.fields[*c] : std::string();
        };
        auto refuse = [&](std::string reason) { reading.refusals.push_back({row.line, std::move(reason)}); };

        // Kept as a string of its own, because field returns a temporary that is gone after this
        // statement.
        const std::string frequencyText(platform::Trimmed(field(frequencyColumn), platform::kBlanksAndTabs));
        if (frequencyText.empty()) {
            refuse("no frequency");
            continue;
        }
        const ListUnits units = FrequencyIn(frequencyText);
        if (auto why = FrequencyRefusal(units, frequencyText, "MHz")) {
            refuse(*why);
            continue;
        }
        const std::string modeText(platform::Trimmed(field(modeColumn), platform::kBlanksAndTabs));
        // Stands when the Mode column is missing, empty or "Auto"; other text must name a known
        // mode or the row is refused.
        std::string mode = "FM-N";
        if (!modeText.empty() && modeText != "Auto") {
            const platform::Mode* m = ModeIn(modeText);
            if (!m) {
                refuse("mode " + Quoted(modeText) + " cannot be received");
                continue;
            }
            mode = m->word;
        }

        Incoming in;
        in.line = row.line;
        in.record.frequency = units.units;
        in.rounded = units.rounded;
        in.record.mode = mode;
        const bool marked = platform::Trimmed(field(skipColumn), platform::kBlanksAndTabs) == "S";
        // A group given in the options replaces the Comment text for every row.
        const std::string group = options.group ? *options.group : field(commentColumn);
        if (auto why = FitRecord(in.record, field(nameColumn), marked, group, in.shortened)) {
            refuse(*why);
            continue;
        }
        reading.records.push_back(std::move(in));
    }
    return reading;
}

// Each record either becomes one row or goes to leftOut with its index in records, so the caller
// can tell which are missing.
Writing WriteChirp(const std::vector<memories::MemoryRecord>& records) {
    Writing w;
    w.text = kHeader;
    w.text += "\r\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const auto hz = HzFromUnits(r.frequency);
        if (!hz) {
            w.leftOut.push_back({i, "frequency is not a positive number of hertz"});
            continue;
        }
        const platform::Mode* mode = platform::FindMode(r.mode);
        if (!mode) {
            w.leftOut.push_back({i, "mode " + Quoted(r.mode) + " has no CHIRP mode"});
            continue;
        }
        const NameParts name = SplitName(r.name);
        // Location counts written rows, not records, and so has no gaps: if the second of three
        // records is left out, the others get 0 and 1. The group goes under Comment and the mark
        // under Skip as "S", where ReadChirp looks for them.
        w.text += std::to_string(w.written) + "," + CsvField(Utf8FromCp437(name.text)) + "," + MHzText(*hz) +
                  ",off,0.000000,,88.5,88.5,023,NN,023,Tone->Tone," + std::string(mode->chirp) + ",25.00," +
                  (name.marked ? "S" : "") + ",50W," + CsvField(Utf8FromCp437(r.group)) + ",,,,\r\n";
        ++w.written;
    }
    return w;
}

}  // namespace exchange
