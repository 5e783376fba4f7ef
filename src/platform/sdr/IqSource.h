// A source of IQ samples that the SDR link's worker owns: a SoapySDR device,
// an rtl_tcp server or a recording. Every call is made on the worker only.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>

namespace sdr {

class IqSource {
public:
    virtual ~IqSource() = default;
    // Reach the device, the server or the file; an error line when it cannot.
    virtual std::optional<std::string> Open() = 0;
    virtual void Close() = 0;
    virtual double SampleRate() const = 0;
    virtual double CentreHz() const = 0;
    // A recording cannot be retuned: its window stays where it was made.
    virtual bool CanRetune() const { return false; }
    // Move the window; what is read afterwards was captured at the new
    // centre once SettleSeconds have passed (the link drops those). False
    // when the source is lost.
    virtual bool Retune(double centreHz) {
        (void)centreHz;
        return false;
    }
    // How long after a retune the samples are still the old window's or
    // the tuner's swing: the device's buffers in flight and its settling.
    virtual double SettleSeconds() const { return 0; }

    enum class Status { Ok, Lost, Ended };
    struct ReadResult {
        std::size_t count = 0;
        Status status = Status::Ok;
    };
    // Fill `out` with `count` samples; fewer only when the source was lost
    // or has ended, or nothing came within `timeoutSeconds` (then Lost).
    virtual ReadResult Read(std::complex<float>* out, std::size_t count, double timeoutSeconds) = 0;

    // For the window title: "RTL-SDR 00000001", "rtl_tcp at host:1234".
    virtual std::string Describe() const = 0;
    // Why it was lost, for messages.
    virtual std::string Error() const { return {}; }
};

}  // namespace sdr
