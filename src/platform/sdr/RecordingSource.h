// IQ from a recording: a SigMF pair or a raw file of one of the sample
// formats, read from the start to its end.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdr/IqSource.h"
#include "platform/sdr/SourceSpec.h"

namespace sdr {

class RecordingSource : public IqSource {
public:
    // `sampleRate` and `centreHz` are what the command line gives: needed
    // for a raw file, and they override a SigMF file's when given.
    RecordingSource(SourceSpec spec, std::optional<double> sampleRate, std::optional<double> centreHz);
    ~RecordingSource() override;

    std::optional<std::string> Open() override;
    void Close() override;
    double SampleRate() const override { return sampleRate_; }
    double CentreHz() const override { return centreHz_; }
    ReadResult Read(std::complex<float>* out, std::size_t count, double timeoutSeconds) override;
    std::string Describe() const override;

    // Samples in the file.
    std::uint64_t Length() const { return length_; }
    // The name the operator knows it by: the file name without its extension.
    std::string Name() const;

private:
    SourceSpec spec_;
    double sampleRate_ = 0;
    double centreHz_ = 0;
    int fd_ = -1;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// "145.000 MHz": how the titles and messages name a frequency.
std::string MegahertzText(double hz);

}  // namespace sdr
