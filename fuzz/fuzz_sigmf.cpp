// The SigMF metadata reader and the --source reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sdr/Sigmf.h"
#include "platform/sdr/SourceSpec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto meta = sdr::ParseSigmfMeta(text);
    if (const auto* m = std::get_if<sdr::SigmfMeta>(&meta)) {
        // Written as a negated range, so that a NaN, which fails every comparison, aborts too.
        if (!(m->sampleRate >= 1000 && m->sampleRate <= 1e9) || !(m->centreHz > 0) ||
            !std::isfinite(m->centreHz))
            std::abort();
        // What it reads, written again, reads the same.
        const auto again = sdr::ParseSigmfMeta(sdr::SigmfMetaText(*m));
        const auto* n = std::get_if<sdr::SigmfMeta>(&again);
        // The numbers are compared exactly, so the written text has to carry every digit that the
        // reader needs to get the same value back.
        if (!n || n->format != m->format || n->sampleRate != m->sampleRate || n->centreHz != m->centreHz)
            std::abort();
    } else if (std::get<std::string>(meta).empty() ||
               std::get<std::string>(meta).find('\n') != std::string::npos) {
        // A refusal has to be one line that is not empty.
        std::abort();
    }
    const auto spec = sdr::ParseSourceSpec(text);
    if (const auto* s = std::get_if<sdr::SourceSpec>(&spec)) {
        // Port and host are checked for the rtl_tcp kind only; ports run from 1 to 65535, both
        // ends included.
        if (s->kind == sdr::SourceSpec::Kind::RtlTcp && (s->port < 1 || s->port > 65535 || s->host.empty()))
            std::abort();
    }
    return 0;
}
