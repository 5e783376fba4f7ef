/*
 * Turns SigMF metadata text into the format, rate and centre of a recording, and writes such text
 * back. Parsing goes from the outer object inwards and stops at the first check that fails, so the
 * variant holds either complete metadata or one line of reason. The writer sets the same keys that
 * the parser reads.
 */
#include "platform/sdr/Sigmf.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace sdr {

namespace {

using Json = nlohmann::json;

// A missing key, a quoted number and a non-finite value all give nothing, so callers test presence
// and range only.
std::optional<double> Number(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::variant<SigmfMeta, std::string> ParseSigmfMeta(const std::string& text) {
    // The false turns exceptions off: malformed text gives a discarded value, which the next check
    // catches.
    const Json meta = Json::parse(text, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) return std::string("not SigMF metadata (no JSON object)");
    const auto global = meta.find("global");
    if (global == meta.end() || !global->is_object()) return std::string("no \"global\" object");
    SigmfMeta out;
    const auto type = global->find("core:datatype");
    if (type == global->end() || !type->is_string()) return std::string("no core:datatype");
    const auto format = FormatOfSigmfType(type->get<std::string>());
    if (!format)
        return "core:datatype " + type->get<std::string>() + " is not one of cu8, ci8, ci16_le, cf32_le";
    out.format = *format;
    // An absent or non-numeric count passes as one channel; 2 is refused.
    if (auto channels = Number(*global, "core:num_channels"); channels && *channels != 1)
        return std::string("more than one channel");
    const auto rate = Number(*global, "core:sample_rate");
    if (!rate || *rate < 1000 || *rate > 1e9) return std::string("no core:sample_rate from 1 kS/s to 1 GS/s");
    out.sampleRate = *rate;
    const auto captures = meta.find("captures");
    // The empty test must precede [0], since indexing past the end of a const array is undefined.
    // Later captures are ignored.
    if (captures == meta.end() || !captures->is_array() || captures->empty() || !(*captures)[0].is_object())
        return std::string("no captures");
    const auto frequency = Number((*captures)[0], "core:frequency");
    if (!frequency || *frequency <= 0 || *frequency > 1e11)
        return std::string("captures[0] has no core:frequency");
    out.centreHz = *frequency;
    return out;
}

std::string SigmfMetaText(const SigmfMeta& meta) {
    Json j;
    j["global"] = {{"core:datatype", SigmfTypeOf(meta.format)},
                   {"core:sample_rate", meta.sampleRate},
                   {"core:version", "1.0.0"},
                   {"core:recorder", "mok"}};
    j["captures"] = Json::array({{{"core:sample_start", 0}, {"core:frequency", meta.centreHz}}});
    j["annotations"] = Json::array();
    return j.dump(2) + "\n";
}

}  // namespace sdr
