/*
 * Turns one JSON message from a station into a CSV row, or refuses it with a reason in `error`.
 * CollectHit checks the size, then the JSON, the event and the station, and accepts an opening at
 * that point with no row. A closing goes on through a check of each field used, and the row is put
 * together after the last check has passed, so a refusal never leaves half a row. The columns must
 * stay in the order CollectedHeader gives.
 */
#include "log/CollectedHit.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "log/HitLog.h"
#include "log/HitLogReader.h"

namespace hitlog {

namespace {

// Tested before parsing, so an oversized message costs no parse.
constexpr std::size_t kMaxPayload = 16 * 1024;
// Counted in bytes, so text outside ASCII reaches it with fewer characters.
constexpr std::size_t kMaxText = 256;
constexpr long long kMaxHz = 1'000'000'000'000LL;  // 1 THz: beyond any receiver
constexpr double kMaxSeconds = 366.0 * 24 * 3600;

using Json = nlohmann::json;

// Refusing control bytes, line ends among them, keeps each checked field on one CSV line. Empty
// text passes.
bool PlainText(std::string_view text) {
    if (text.size() > kMaxText) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Quotes a field holding a comma or a quote and doubles inner quotes: a"b becomes "a""b". Line
// ends don't trigger quoting here; the message's texts have been through PlainText, which refuses
// them.
void AppendField(std::string& row, std::string_view field) {
    if (field.find_first_of(",\"") == std::string_view::npos) {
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

// Returns a pointer into `object`, valid only while that object lives. Null means the member is
// absent or of the wrong type. With `nullable`, a JSON null gives the address of a static empty
// string instead, so the caller can tell it from an error.
const std::string* Text(const Json& object, const char* name, bool nullable = false) {
    const auto it = object.find(name);
    if (it == object.end()) return nullptr;
    if (nullable && it->is_null()) {
        static const std::string empty;
        return &empty;
    }
    return it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::string CollectedHeader() {
    std::string header(kHeader);
    // Takes off the header's line end so that the station joins the same line as the thirteenth
    // column. This relies on kHeader ending in exactly one '\n'.
    header.pop_back();
    return header + ",station\n";
}

std::optional<Collected> CollectHit(std::string_view payload, std::string_view station, std::string& error) {
    if (payload.size() > kMaxPayload) {
        error = "longer than " + std::to_string(kMaxPayload) + " bytes";
        return std::nullopt;
    }
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
    // next.
    const Json object = Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    const std::string* event = Text(object, "event");
    if (event == nullptr || (*event != "open" && *event != "close")) {
        error = "no event of open or close";
        return std::nullopt;
    }
    if (const std::string* named = Text(object, "station"); named == nullptr || *named != station) {
        error = "names another station than its topic";
        return std::nullopt;
    }
    Collected collected;
    collected.isClose = *event == "close";
    if (!collected.isClose) return collected;

    const char* const texts[] = {"start", "end", "mode", "name", "group", "kind", "receiver"};
    // Filled in the order of `texts`; the fixed indexes below (0 start, 1 end, 5 kind and so on)
    // depend on it.
    const std::string* values[7];
    for (int i = 0; i < 7; ++i) {
        values[i] = Text(object, texts[i]);
        if (values[i] == nullptr || !PlainText(*values[i])) {
            error = std::string("no plain text ") + texts[i];
            return std::nullopt;
        }
    }
    const std::string* audio = Text(object, "audio", true);
    if (audio == nullptr || !PlainText(*audio)) {
        error = "no audio of text or null";
        return std::nullopt;
    }
    if (!ParseIsoTime(*values[0]) || !ParseIsoTime(*values[1])) {
        error = "a start or end that is not a time";
        return std::nullopt;
    }
    const std::string& kind = *values[5];
    if (kind != "scan" && kind != "priority" && kind != "monitor") {
        error = "no kind of scan, priority or monitor";
        return std::nullopt;
    }
    const auto hz = object.find("frequency_hz");
    // The type test must come before get, which throws on a value of another type. An integer too
    // large for long long but held as unsigned turns negative and is refused as well.
    if (hz == object.end() || !hz->is_number_integer() || hz->get<long long>() < 0 ||
        hz->get<long long>() > kMaxHz) {
        error = "no frequency_hz from 0 to 1 THz";
        return std::nullopt;
    }
    const auto seconds = object.find("seconds");
    if (seconds == object.end() || !seconds->is_number() || !std::isfinite(seconds->get<double>()) ||
        seconds->get<double>() < 0 || seconds->get<double>() > kMaxSeconds) {
        error = "no seconds from 0 to a year";
        return std::nullopt;
    }
    const auto peak = object.find("peak_level");
    if (peak == object.end() ||
        !(peak->is_null() ||
          (peak->is_number_integer() && peak->get<long long>() >= 0 && peak->get<long long>() <= 63))) {
        error = "no peak_level from 0 to 63 or null";
        return std::nullopt;
    }

    const long long frequency = hz->get<long long>();
    char number[96];
    std::string& row = collected.row;
    row = *values[0] + "," + *values[1];
    // The MHz column is worked out from the checked hertz, not read from the message: 3.2 seconds
    // on 145500000 gives ",3.2,145500000,145.500000,".
    std::snprintf(number, sizeof number, ",%.1f,%lld,%lld.%06lld,", seconds->get<double>(), frequency,
                  frequency / 1000000, frequency % 1000000);
    row += number;
    AppendField(row, *values[2]);
    row += ',';
    AppendField(row, *values[3]);
    row += ',';
    AppendField(row, *values[4]);
    row += ',';
    // A null level leaves the field empty, which keeps it apart from a level of 0.
    if (!peak->is_null()) row += std::to_string(peak->get<long long>());
    row += ',';
    row += kind;
    row += ',';
    AppendField(row, *values[6]);
    row += ',';
    AppendField(row, *audio);  // the station's own file, relative to its log
    row += ',';
    AppendField(row, std::string(station));
    row += '\n';
    // End and length are left out: the same station, start, frequency and kind make the same key.
    // Line ends part the pieces, as the checked start and kind can't contain one.
    collected.key = std::string(station) + '\n' + *values[0] + '\n' + std::to_string(frequency) + '\n' + kind;
    return collected;
}

}  // namespace hitlog
