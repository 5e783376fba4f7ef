/*
 * Maps sample formats to their sizes and their file and SigMF names, and decodes raw bytes into
 * complex floats. The size and the decoder must agree on each format's layout, because callers use
 * the size to work out how many samples their bytes hold. Decoding assembles wider values byte by
 * byte, so it depends on neither the host's byte order nor the buffer's alignment.
 */
#include "platform/sdr/SampleFormat.h"

#include <cstring>

namespace sdr {

std::size_t BytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::CU8:
        case SampleFormat::CS8:
            return 2;
        case SampleFormat::CS16:
            return 4;
        case SampleFormat::CF32:
            return 8;
    }
    return 2;
}

std::optional<SampleFormat> FormatOfExtension(const std::string& extension) {
    if (extension == ".cu8") return SampleFormat::CU8;
    if (extension == ".cs8") return SampleFormat::CS8;
    if (extension == ".cs16") return SampleFormat::CS16;
    if (extension == ".cf32") return SampleFormat::CF32;
    return std::nullopt;
}

// SigMF writes signed integers as "ci", unlike the ".cs" file extensions. Matching is exact, so a
// big-endian type such as "ci16_be" gives nothing.
std::optional<SampleFormat> FormatOfSigmfType(const std::string& datatype) {
    if (datatype == "cu8") return SampleFormat::CU8;
    if (datatype == "ci8") return SampleFormat::CS8;
    if (datatype == "ci16_le") return SampleFormat::CS16;
    if (datatype == "cf32_le") return SampleFormat::CF32;
    return std::nullopt;
}

std::string SigmfTypeOf(SampleFormat format) {
    switch (format) {
        case SampleFormat::CU8:
            return "cu8";
        case SampleFormat::CS8:
            return "ci8";
        case SampleFormat::CS16:
            return "ci16_le";
        case SampleFormat::CF32:
            return "cf32_le";
    }
    return "cu8";
}

void ConvertSamples(SampleFormat format, const std::uint8_t* bytes, std::size_t count,
                    std::complex<float>* out) {
    switch (format) {
        case SampleFormat::CU8:
            // The midpoint lies between two codes: 0 gives -1 and 255 gives 1, while 127 and 128
            // give about -0.004 and 0.004, so no input is exactly zero.
            for (std::size_t i = 0; i < count; ++i)
                out[i] = {(bytes[2 * i] - 127.5f) / 127.5f, (bytes[2 * i + 1] - 127.5f) / 127.5f};
            break;
        case SampleFormat::CS8:
            // The cast restores the sign: byte 0x80 is -128 and gives -1, while the largest, 127,
            // gives about 0.992.
            for (std::size_t i = 0; i < count; ++i)
                out[i] = {static_cast<std::int8_t>(bytes[2 * i]) / 128.0f,
                          static_cast<std::int8_t>(bytes[2 * i + 1]) / 128.0f};
            break;
        case SampleFormat::CS16:
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* b = bytes + 4 * i;
                // Low byte first: 0x00, 0x80 makes 0x8000, which as a signed value is -32768 and
                // scales to -1.
                const auto re = static_cast<std::int16_t>(b[0] | b[1] << 8);
                const auto im = static_cast<std::int16_t>(b[2] | b[3] << 8);
                out[i] = {re / 32768.0f, im / 32768.0f};
            }
            break;
        case SampleFormat::CF32:
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t words[2];
                for (int k = 0; k < 2; ++k) {
                    const std::uint8_t* b = bytes + 8 * i + 4 * k;
                    words[k] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                               static_cast<std::uint32_t>(b[2]) << 16 |
                               static_cast<std::uint32_t>(b[3]) << 24;
                }
                float re, im;
                // Copying the bits reinterprets them as a float without breaking aliasing rules.
                // Values are neither scaled nor clamped, so a file's magnitudes above 1 pass
                // through.
                std::memcpy(&re, &words[0], 4);
                std::memcpy(&im, &words[1], 4);
                out[i] = {re, im};
            }
            break;
    }
}

}  // namespace sdr
