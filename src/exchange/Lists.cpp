// Format detection and the record fitting both readers share.
#include "exchange/Lists.h"

#include "exchange/Text.h"
#include "platform/TerminalText.h"

namespace exchange {

std::optional<Format> DetectFormat(std::string_view data) {
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    if (data.starts_with("# Tag name")) return Format::Gqrx;
    // CHIRP writes comment lines in front of its header.
    while (data.starts_with('#') || data.starts_with('\r') || data.starts_with('\n')) {
        const auto end = data.find('\n');
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    }
    if (data.starts_with("Location,") || data.starts_with("\"Location\",")) return Format::Chirp;
    return std::nullopt;
}

std::optional<Format> FormatNamed(std::string_view name) {
    if (name == "chirp") return Format::Chirp;
    if (name == "gqrx") return Format::Gqrx;
    return std::nullopt;
}

std::optional<std::string> FitRecord(memories::MemoryRecord& record, const std::string& nameText, bool marked,
                                     const std::string& group, bool& shortened) {
    bool nameCut = false, groupCut = false;
    // A cut can end on a blank that was inside the text; it is not kept.
    const auto fit = [](const std::string& text, std::size_t length, bool& cut) {
        std::string fitted = Fitted(Cp437FromUtf8(text), length, cut);
        if (cut) fitted.erase(fitted.find_last_not_of(' ') + 1);
        return fitted;
    };
    const std::string text = fit(nameText, kNameTextLength, nameCut);
    record.group = fit(group, kGroupLength, groupCut);
    if (memories::IsEndMarker(record.group)) return "group " + Quoted(record.group) + " would end the list";
    record.name = MemoryName(text, marked);
    shortened = nameCut || groupCut;
    return std::nullopt;
}

// Built by appending: GCC 12's -Wrestrict misreads `"\"" + std::string(...)`.
std::string Quoted(std::string_view text) {
    std::string out;
    out += '"';
    out += platform::Echoed(text);  // a 10 MB field makes no 10 MB line
    out += '"';
    return out;
}

}  // namespace exchange
