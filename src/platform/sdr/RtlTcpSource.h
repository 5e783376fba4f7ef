// IQ from an rtl_tcp server: mok's own client of the protocol
// (RtlTcpProtocol.h). The server streams without pause; the client keeps up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdr/IqSource.h"

namespace sdr {

struct DeviceSettings {
    double sampleRate = 0;         // 0: the default (2.4 MS/s for an RTL-SDR)
    double centreHz = 145e6;       // where the first window is put
    std::optional<double> gainDb;  // nothing: automatic gain
    double ppm = 0;
    std::optional<double> settle;  // seconds after a retune; nothing: the device's own
};

// The rate of an RTL-SDR that carries the most channels without losing samples.
inline constexpr double kRtlSdrRate = 2.4e6;

class RtlTcpSource : public IqSource {
public:
    RtlTcpSource(std::string host, int port, DeviceSettings settings);
    ~RtlTcpSource() override;

    std::optional<std::string> Open() override;
    void Close() override;
    double SampleRate() const override { return rate_; }
    double CentreHz() const override { return centre_; }
    bool CanRetune() const override { return true; }
    bool Retune(double centreHz) override;
    double SettleSeconds() const override;
    ReadResult Read(std::complex<float>* out, std::size_t count, double timeoutSeconds) override;
    std::string Describe() const override;
    std::string Error() const override { return error_; }

private:
    bool Send(std::uint8_t code, std::uint32_t value);

    std::string host_;
    int port_;
    DeviceSettings settings_;
    double rate_;
    double centre_;
    int fd_ = -1;
    std::vector<std::uint8_t> bytes_;
    // The stream's bytes come in I, Q pairs: a byte of a pair split by a read.
    int heldByte_ = -1;
    std::string error_;
};

}  // namespace sdr
