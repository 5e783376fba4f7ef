// Format detection and the record fitting both readers share.
#include "exchange/Lists.h"

#include "exchange/Text.h"

namespace exchange {

std::optional<Format> DetectFormat(std::string_view data) {
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
    if (data.starts_with("Location,")) return Format::Chirp;
    if (data.starts_with("# Tag name")) return Format::Gqrx;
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
    const std::string text = Fitted(Cp437FromUtf8(nameText), kNameTextLength, nameCut);
    record.group = Fitted(Cp437FromUtf8(group), kGroupLength, groupCut);
    if (memories::IsEndMarker(record.group)) return "group " + Quoted(record.group) + " would end the list";
    record.name = MemoryName(text, marked);
    shortened = nameCut || groupCut;
    return std::nullopt;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace exchange
