/*
 * Turns the text of a --source option into a SourceSpec, or into an error sentence as the other
 * alternative of the variant. The prefixes are tried first, then the two SigMF endings, then the
 * extension of a raw recording, and the first match decides. Nothing is opened here: a path is
 * judged by its name alone.
 */
#include "platform/sdr/SourceSpec.h"

#include "platform/RigModes.h"

namespace sdr {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::variant<SourceSpec, std::string> ParseSourceSpec(const std::string& text) {
    SourceSpec spec;
    if (text.empty()) return spec;
    if (text.rfind("soapy:", 0) == 0) {
        spec.soapyArgs = text.substr(6);
        return spec;
    }
    if (text.rfind("rtl_tcp:", 0) == 0) {
        spec.kind = SourceSpec::Kind::RtlTcp;
        const std::string address = text.substr(8);
        if (address.empty() || !platform::SplitHostPort(address, kRtlTcpDefaultPort, spec.host, spec.port) ||
            spec.host.empty() || spec.port < 1 || spec.port > 65535)
            return "'" + text + "' is not rtl_tcp:HOST:PORT";
        return spec;
    }
    for (const char* tail : {".sigmf-meta", ".sigmf-data"}) {
        if (EndsWith(text, tail)) {
            spec.kind = SourceSpec::Kind::Sigmf;
            // Both tails are 11 characters long, so either name of the pair leads to the same two
            // paths.
            const std::string base = text.substr(0, text.size() - 11);
            spec.metaPath = base + ".sigmf-meta";
            spec.dataPath = base + ".sigmf-data";
            return spec;
        }
    }
    const auto dot = text.rfind('.');
    // A slash after the last dot means the dot belongs to a folder, as in "rec.d/take".
    if (dot != std::string::npos && text.find('/', dot) == std::string::npos) {
        if (auto format = FormatOfExtension(text.substr(dot))) {
            spec.kind = SourceSpec::Kind::Raw;
            spec.dataPath = text;
            spec.format = *format;
            return spec;
        }
    }
    return "'" + text +
           "' is not soapy:ARGS, rtl_tcp:HOST:PORT, a .sigmf-meta file or a .cu8, .cs8, .cs16 or .cf32 "
           "recording";
}

}  // namespace sdr
