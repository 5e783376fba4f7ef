// Where the SDR link's samples come from, as --source names it:
// "soapy:ARGS" (any SoapySDR argument string; nothing: the first device),
// "rtl_tcp:HOST[:PORT]", a SigMF pair, or a raw .cu8/.cs8/.cs16/.cf32 file.
#pragma once

#include <string>
#include <variant>

#include "platform/sdr/SampleFormat.h"

namespace sdr {

inline constexpr int kRtlTcpDefaultPort = 1234;

struct SourceSpec {
    enum class Kind { Soapy, RtlTcp, Sigmf, Raw };
    Kind kind = Kind::Soapy;
    std::string soapyArgs;
    std::string host;
    int port = kRtlTcpDefaultPort;
    std::string metaPath;                     // SigMF
    std::string dataPath;                     // SigMF and raw
    SampleFormat format = SampleFormat::CU8;  // raw
    bool IsRecording() const { return kind == Kind::Sigmf || kind == Kind::Raw; }
};

std::variant<SourceSpec, std::string> ParseSourceSpec(const std::string& text);

}  // namespace sdr
