// The metadata of a SigMF recording (NAME.sigmf-meta beside NAME.sigmf-data):
// what the link needs of it and nothing more.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/sdr/SampleFormat.h"

namespace sdr {

struct SigmfMeta {
    SampleFormat format = SampleFormat::CU8;  // global core:datatype
    double sampleRate = 0;                    // global core:sample_rate
    double centreHz = 0;                      // captures[0] core:frequency
};

// The metadata from the text of a .sigmf-meta file, or why it is not one the
// link can play (one line).
std::variant<SigmfMeta, std::string> ParseSigmfMeta(const std::string& text);

// The metadata text the link's own recordings and the tests write.
std::string SigmfMetaText(const SigmfMeta& meta);

}  // namespace sdr
