// IQ from a SoapySDR device (an RTL-SDR, an Airspy, a HackRF, an SDRplay, a
// remote device, a sound card's stereo input...), by its argument string.
#pragma once

#include <ostream>

#include "platform/sdr/IqSource.h"
#include "platform/sdr/RtlTcpSource.h"

namespace SoapySDR {
class Device;
class Stream;
}  // namespace SoapySDR

namespace sdr {

class SoapySource : public IqSource {
public:
    // `args` as SoapySDR takes them ("driver=rtlsdr,serial=00000001"); they
    // also go to the stream (the audio driver's chan=stereo_iq is one).
    SoapySource(std::string args, DeviceSettings settings);
    ~SoapySource() override;

    std::optional<std::string> Open() override;
    void Close() override;
    double SampleRate() const override { return rate_; }
    double CentreHz() const override { return centre_; }
    bool CanRetune() const override { return true; }
    bool Retune(double centreHz) override;
    double SettleSeconds() const override;
    ReadResult Read(std::complex<float>* out, std::size_t count, double timeoutSeconds) override;
    std::string Describe() const override { return description_; }
    std::string Error() const override { return error_; }

private:
    std::string args_;
    DeviceSettings settings_;
    double rate_ = 0;
    double centre_;
    std::string driver_;
    std::string description_;
    std::string error_;
    SoapySDR::Device* device_ = nullptr;
    SoapySDR::Stream* stream_ = nullptr;
};

// The argument string of the first device SoapySDR finds, or nothing.
std::optional<std::string> FirstSoapyDevice();

// Every device SoapySDR finds, one a line, as --source takes it, with what
// SoapySDR says of it.
void ListSoapyDevices(std::ostream& out);

}  // namespace sdr
