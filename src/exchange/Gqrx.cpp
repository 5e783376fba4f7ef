// gqrx bookmarks.
//   ReadGqrx   - tag section to its empty line (or first bookmark), then bookmark lines
//   WriteGqrx  - tags in order of first use, padded bookmark fields
#include "exchange/Gqrx.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "exchange/Frequency.h"
#include "exchange/Text.h"
#include "platform/Framebuffer.h"
#include "platform/Modes.h"
#include "platform/Trimmed.h"

namespace exchange {

namespace {

// Converts between gqrx's semicolon-separated bookmark text and memory records. Reading goes line
// by line past the tags, then checks a bookmark's frequency, mode and texts in turn; the first
// failure is noted under its line number and the loop moves on, so one bad row does not stop the
// rest. Writing collects tags and bookmark lines in one pass over the records but joins them only
// at the end, because the tag section comes first in the text.
constexpr const char* kTagHeader = "# Tag name          ;  color";
constexpr const char* kBookmarkHeader =
    "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags";
// Stands for an empty group in both directions: written in its place, and read back as empty.
constexpr const char* kUntagged = "Untagged";

// Empty fields are kept, so "a;;b" gives three parts, and even an empty line gives one, which
// makes front() on the result valid. The parts are views into the line and must not outlive it.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = line.find(separator, start);
        parts.push_back(
            line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool NamedBy(const platform::Mode& mode, std::string_view modulation) {
    if (SameIgnoringCase(mode.gqrx, modulation)) return true;
    // Empty aliases are passed over, or an empty modulation field would match them.
    for (auto also : mode.gqrxAlso)
        if (!also.empty() && SameIgnoringCase(also, modulation)) return true;
    return false;
}

std::optional<long long> WholeNumber(const std::string& text) {
    // Twelve digits cannot overflow a long long. Blanks and signs are refused, so the text must
    // come trimmed.
    if (text.empty() || text.size() > 12) return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Modes that share a modulation (AM) are told apart by the bandwidth: the
// nearer one, the wider on a tie. An empty bandwidth reads 0, gqrx's normal
// filter, which is the wide one.
const platform::Mode* ModeIn(std::string_view modulation, const std::string& bandwidthText,
                             std::string& reason) {
    std::vector<const platform::Mode*> named;
    for (const auto& m : platform::kModes)
        if (NamedBy(m, modulation)) named.push_back(&m);
    if (named.empty()) {
        reason = "modulation " + Quoted(modulation) + " cannot be received";
        return nullptr;
    }
    // With a single match the bandwidth is not looked at, so even an unreadable one is accepted.
    if (named.size() == 1) return named.front();
    const auto bandwidth = bandwidthText.empty() ? std::optional<long long>(0) : WholeNumber(bandwidthText);
    if (!bandwidth) {
        reason = "bandwidth " + Quoted(bandwidthText) + " is not a number of Hz";
        return nullptr;
    }
    // The smallest result wins. For modes 10000 and 5000 Hz wide, a bandwidth of 6000 gives 4000
    // and 1000, so the narrow one is taken; 0 gives -10000 and -5000, so the wide one is.
    const auto distance = [&](const platform::Mode* m) {
        return *bandwidth == 0 ? -static_cast<long long>(m->bandwidthHz)
                               : std::llabs(*bandwidth - m->bandwidthHz);
    };
    const platform::Mode* chosen = named.front();
    for (const platform::Mode* m : named) {
        const auto d = distance(m), best = distance(chosen);
        // At 7500 both of those modes are 2500 away, and the width decides. If the widths are
        // equal too, the earlier one in kModes stays.
        if (d < best || (d == best && m->bandwidthHz > chosen->bandwidthHz)) chosen = m;
    }
    return chosen;
}

// gqrx splits fields at ";" and tags at ",": neither may stand in them.
std::string Without(std::string text, std::string_view separators, char instead) {
    // Replacing single bytes is sound in UTF-8, because an ASCII separator never occurs inside a
    // longer character.
    for (char& c : text)
        if (separators.find(c) != std::string_view::npos) c = instead;
    return text;
}

// The width counts bytes, so a name with accented UTF-8 letters shows fewer columns. Longer text
// is not cut.
std::string Padded(std::string text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

}  // namespace

Reading ReadGqrx(std::string_view data, const ReadOptions& options) {
    Reading reading;
    // A byte order mark would otherwise stick to the first field and spoil a frequency standing
    // there.
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    bool inTags = true;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        auto end = data.find('\n', pos);
        std::string_view line =
            data.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? data.size() : end + 1;
        // Counted before any line is skipped, so the refusals name the line as an editor shows it.
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = platform::Trimmed(line, platform::kBlanksAndTabs);
        if (trimmed.empty() || trimmed.starts_with('#')) {
            // A "#" line leaves the tag section open. Once it is closed, a two-field line is
            // refused as a malformed bookmark.
            if (trimmed.empty()) inTags = false;
            continue;
        }
        // The tag section ends at its first empty line, or else at the first
        // line that is no tag and colour.
        const auto fields = Split(line, ';');
        if (inTags && fields.size() == 2) continue;
        inTags = false;

        // This only records the reason; the caller must still continue to the next line.
        auto refuse = [&](std::string reason) {
            reading.refusals.push_back({lineNumber, std::move(reason)});
        };
        if (fields.size() != 5) {
            refuse("5 fields expected, found " + std::to_string(fields.size()));
            continue;
        }
        const std::string hzText(platform::Trimmed(fields[0], platform::kBlanksAndTabs));
        // Hertz to units of 100 Hz: 118100000 becomes 1181000.
        const ListUnits units = UnitsFromDecimal(hzText, -2);
        if (auto why = FrequencyRefusal(units, hzText, "Hz")) {
            refuse(*why);
            continue;
        }
        std::string reason;
        const platform::Mode* mode =
            ModeIn(platform::Trimmed(fields[2], platform::kBlanksAndTabs),
                   std::string(platform::Trimmed(fields[3], platform::kBlanksAndTabs)), reason);
        if (!mode) {
            refuse(reason);
            continue;
        }
        std::string group;
        // A group given in the options replaces the file's tags, even when it is empty.
        if (options.group) {
            group = *options.group;
        } else {
            // A record has one group, so only the first tag counts: "Air,Tower" becomes Air.
            group = platform::Trimmed(memories::WithoutQuotes(std::string(Split(fields[4], ',').front())),
                                      platform::kBlanksAndTabs);
            if (group == kUntagged) group.clear();
        }
        // Quotes go first, so that the padding around them goes too.
        std::string name(
            platform::Trimmed(memories::WithoutQuotes(std::string(fields[1])), platform::kBlanksAndTabs));
        // The star is handed to FitRecord as a flag, not as text. Only one is taken off, so "**X"
        // leaves "*X".
        const bool marked = name.starts_with('*');
        if (marked) name.erase(0, 1);

        Incoming in;
        in.line = lineNumber;
        in.record.frequency = units.units;
        in.rounded = units.rounded;
        in.record.mode = mode->word;
        // The record joins the list only after this last check, so a refused line leaves nothing
        // behind.
        if (auto why = FitRecord(in.record, name, marked, group, in.shortened)) {
            refuse(*why);
            continue;
        }
        reading.records.push_back(std::move(in));
    }
    return reading;
}

Writing WriteGqrx(const std::vector<memories::MemoryRecord>& records) {
    Writing w;
    // The map tells whether a tag was seen before; the vector keeps the order for output.
    std::map<std::string, std::size_t> tagOrder;
    std::vector<std::string> tags;
    std::string bookmarks;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const auto hz = HzFromUnits(r.frequency);
        if (!hz) {
            // The index is the place in the records passed in, not in the output, so the caller
            // can trace it back to its own record.
            w.leftOut.push_back({i, "frequency is not a positive number of hertz"});
            continue;
        }
        const platform::Mode* mode = platform::FindMode(r.mode);
        if (!mode) {
            w.leftOut.push_back({i, "mode " + Quoted(r.mode) + " has no gqrx modulation"});
            continue;
        }
        std::string tag = r.group.empty()
                              ? kUntagged
                              : std::string(platform::Trimmed(Without(Utf8FromCp437(r.group), ",;", ' '),
                                                              platform::kBlanksAndTabs));
        // A group of separators alone, such as ";,", is blank after the replacement and trims to
        // nothing.
        if (tag.empty()) tag = kUntagged;
        if (tagOrder.emplace(tag, tags.size()).second) tags.push_back(tag);
        // The mark stays in front of the name only when it marks.
        const NameParts parts = SplitName(r.name);
        // Only ";" would split the name field, so a comma can take its place: "A;B" becomes "A,B".
        const std::string name =
            Without(Utf8FromCp437(parts.marked ? "*" + parts.text : parts.text), ";", ',');
        char bandwidth[16];
        std::snprintf(bandwidth, sizeof bandwidth, "%d", mode->bandwidthHz);
        // The five fields stand in the order ReadGqrx takes them by index, so a change here needs
        // the same change there.
        bookmarks += Padded(std::to_string(*hz), 12, true) + "; " + Padded(name, 25, false) + "; " +
                     Padded(std::string(mode->gqrx), 20, false) + "; " + Padded(bandwidth, 10, true) + "; " +
                     tag + "\n";
        ++w.written;
    }
    const auto& palette = platform::Framebuffer::Palette();
    w.text = std::string(kTagHeader) + "\n";
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Black would not show on gqrx's dark plot.
        char colour[16];
        // The index runs from 1 to 15 and then repeats, so the sixteenth tag has the first one's
        // colour again.
        std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(palette[1 + i % 15]));
        w.text += Padded(tags[i], 20, false) + "; " + colour + "\n";
    }
    // This empty line closes the tag section when the list is read back.
    w.text += "\n";
    w.text += kBookmarkHeader;
    w.text += "\n";
    w.text += bookmarks;
    return w;
}

}  // namespace exchange
