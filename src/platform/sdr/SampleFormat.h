// The sample formats of IQ recordings and streams, and their conversion to
// complex floats of full scale 1.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sdr {

enum class SampleFormat {
    CU8,   // unsigned 8-bit I, Q (rtl_sdr, rtl_tcp): 127.5 is zero
    CS8,   // signed 8-bit
    CS16,  // signed 16-bit little-endian
    CF32,  // 32-bit float little-endian
};

// Bytes of one complex sample.
std::size_t BytesPerSample(SampleFormat format);

// The format a raw file's extension names (".cu8", ".cs8", ".cs16", ".cf32").
std::optional<SampleFormat> FormatOfExtension(const std::string& extension);
// The format a SigMF "core:datatype" names (cu8, ci8, ci16_le, cf32_le).
std::optional<SampleFormat> FormatOfSigmfType(const std::string& datatype);
std::string SigmfTypeOf(SampleFormat format);

// `count` complex samples from `bytes` (count * BytesPerSample bytes).
void ConvertSamples(SampleFormat format, const std::uint8_t* bytes, std::size_t count,
                    std::complex<float>* out);

}  // namespace sdr
