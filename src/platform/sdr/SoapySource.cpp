/*
 * Streams complex float samples from receive channel 0 of a SoapySDR device. Open configures the
 * device and starts the stream, Read fills the caller's buffer from it, and Retune moves the
 * centre and discards what was buffered before. All of them share the device and stream pointers,
 * so Open has to succeed before Retune or Read can work. Close releases both and also cleans up
 * when Open fails. Exceptions from the library end here as return values or stored error text, and
 * two free functions find and list devices without opening them.
 */
#include "platform/sdr/SoapySource.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>
#include <SoapySDR/Types.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>

namespace sdr {

namespace {

// With buffers of 64 kB the RTL-SDR hands on 14 ms at a time (its driver's
// 256 kB would be 55 ms of the old window after every retune).
constexpr const char* kRtlSdrBufferLength = "65536";
constexpr double kRtlSdrSettleSeconds = 0.02;
constexpr double kDeviceSettleSeconds = 0.01;

// SoapySDR's own chatter would write over the terminal; warnings and worse
// still go to stderr.
void QuietSoapy() {
    // The static initialiser runs once, so later calls leave the log level alone.
    static const bool done = [] {
        SoapySDR::setLogLevel(SOAPY_SDR_WARNING);
        return true;
    }();
    (void)done;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string DriverName(const std::string& driver) {
    static const std::map<std::string, std::string> kNames = {
        {"rtlsdr", "RTL-SDR"}, {"airspy", "Airspy"},     {"airspyhf", "Airspy HF+"},
        {"hackrf", "HackRF"},  {"sdrplay", "SDRplay"},   {"lime", "LimeSDR"},
        {"uhd", "USRP"},       {"plutosdr", "PlutoSDR"}, {"remote", "SoapyRemote"},
        {"audio", "audio"},    {"bladerf", "bladeRF"},
    };
    const auto it = kNames.find(Lower(driver));
    // A driver missing from the table keeps its own spelling.
    return it == kNames.end() ? driver : it->second;
}

// The steady clock does not jump when the system time is set, so deadlines built on it hold. Only
// differences between readings mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The rate nearest an RTL-SDR's 2.4 MS/s that the device lists.
double DefaultRate(SoapySDR::Device& device) {
    // Zero means no candidate yet. The strict comparison keeps the first of two equally near
    // rates.
    double best = 0;
    auto consider = [&](double rate) {
        if (rate > 0 && (best == 0 || std::abs(rate - kRtlSdrRate) < std::abs(best - kRtlSdrRate)))
            best = rate;
    };
    // Clamping gives the nearest point of each range: 0.25 to 3.2 MS/s yields 2.4 itself, 3 to 10
    // MS/s yields 3.
    for (const auto& range : device.getSampleRateRange(SOAPY_SDR_RX, 0))
        consider(std::clamp(kRtlSdrRate, range.minimum(), range.maximum()));
    for (double rate : device.listSampleRates(SOAPY_SDR_RX, 0)) consider(rate);
    return best > 0 ? best : kRtlSdrRate;
}

// The keys that pick out one device, driver first, as --source takes them.
std::string DeviceArgs(const SoapySDR::Kwargs& device) {
    std::string args;
    // Keys the device lacks are skipped without leaving a stray comma, as in
    // driver=rtlsdr,serial=7.
    for (const char* key : {"driver", "serial", "device_id", "remote"}) {
        const auto it = device.find(key);
        if (it == device.end()) continue;
        if (!args.empty()) args += ',';
        args += std::string(key) + "=" + it->second;
    }
    return args;
}

}  // namespace

SoapySource::SoapySource(std::string args, DeviceSettings settings)
    : args_(std::move(args)), settings_(settings), centre_(settings.centreHz) {}

SoapySource::~SoapySource() { Close(); }

// The stream has to go before the device that owns it. Each step has its own try, so a failing
// stream still lets the device be released, and nothing escapes into the destructor. The null
// pointers make a second call harmless.
void SoapySource::Close() {
    if (device_ && stream_) {
        try {
            device_->deactivateStream(stream_);
            device_->closeStream(stream_);
        } catch (const std::exception&) {
        }
    }
    stream_ = nullptr;
    if (device_) {
        try {
            SoapySDR::Device::unmake(device_);
        } catch (const std::exception&) {
        }
    }
    device_ = nullptr;
}

std::optional<std::string> SoapySource::Open() {
    // Releases whatever an earlier Open left, so a lost device can be opened again on the same
    // object.
    Close();
    QuietSoapy();
    const std::string where = "SoapySDR device " + (args_.empty() ? std::string("(the first)") : args_);
    try {
        SoapySDR::Kwargs args = SoapySDR::KwargsFromString(args_);
        const auto found = SoapySDR::Device::enumerate(args);
        if (found.empty()) return where + ": not found (see mok --list-sdr)";
        device_ = SoapySDR::Device::make(args);
        if (!device_) return where + ": cannot be opened";
        driver_ = device_->getDriverKey();
        const auto& first = found.front();
        std::string who;
        if (auto s = first.find("serial"); s != first.end() && !s->second.empty())
            who = s->second;
        else if (auto l = first.find("label"); l != first.end())
            who = l->second;
        description_ = DriverName(driver_) + (who.empty() ? std::string() : " " + who);
        rate_ = settings_.sampleRate > 0 ? settings_.sampleRate : DefaultRate(*device_);
        device_->setSampleRate(SOAPY_SDR_RX, 0, rate_);
        // The device may settle on a rate other than the one asked for, so the real one is read
        // back.
        rate_ = device_->getSampleRate(SOAPY_SDR_RX, 0);
        if (settings_.gainDb) {
            // Automatic gain goes off first, as it could otherwise override the fixed value set
            // next.
            if (device_->hasGainMode(SOAPY_SDR_RX, 0)) device_->setGainMode(SOAPY_SDR_RX, 0, false);
            device_->setGain(SOAPY_SDR_RX, 0, *settings_.gainDb);
        } else if (device_->hasGainMode(SOAPY_SDR_RX, 0)) {
            device_->setGainMode(SOAPY_SDR_RX, 0, true);
        }
        if (settings_.ppm != 0 && device_->hasFrequencyCorrection(SOAPY_SDR_RX, 0))
            device_->setFrequencyCorrection(SOAPY_SDR_RX, 0, settings_.ppm);
        // The centre starts from the settings and follows each successful Retune, so reopening
        // returns to the last window.
        device_->setFrequency(SOAPY_SDR_RX, 0, centre_);
        SoapySDR::Kwargs streamArgs = args;
        // A bufflen given in the device arguments wins over the default.
        if (Lower(driver_) == "rtlsdr" && streamArgs.count("bufflen") == 0)
            streamArgs["bufflen"] = kRtlSdrBufferLength;
        stream_ = device_->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0}, streamArgs);
        if (!stream_) {
            Close();
            return where + ": no stream of samples";
        }
        if (const int rc = device_->activateStream(stream_); rc != 0) {
            Close();
            return where + ": " + SoapySDR::errToStr(rc);
        }
    } catch (const std::exception& e) {
        Close();
        return where + ": " + e.what();
    }
    error_.clear();
    return std::nullopt;
}

// On failure the old centre is kept and the error text is set.
bool SoapySource::Retune(double centreHz) {
    if (!device_) return false;
    try {
        device_->setFrequency(SOAPY_SDR_RX, 0, centreHz);
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
    centre_ = centreHz;
    // The buffers already filled hold the old window: read them away.
    std::complex<float> scratch[4096];
    void* buffers[] = {scratch};
    // A zero timeout takes only what is already waiting, and the first read without samples ends
    // the loop. The cap of 1000 reads, about 4.1 million samples or 1.7 s at 2.4 MS/s, keeps a
    // device that always has more from holding the caller here.
    for (int i = 0; i < 1000; ++i) {
        int flags = 0;
        long long timeNs = 0;
        if (device_->readStream(stream_, buffers, std::size(scratch), flags, timeNs, 0) <= 0) break;
    }
    return true;
}

double SoapySource::SettleSeconds() const {
    // A configured time wins even when it is 0.
    if (settings_.settle) return *settings_.settle;
    return Lower(driver_) == "rtlsdr" ? kRtlSdrSettleSeconds : kDeviceSettleSeconds;
}

IqSource::ReadResult SoapySource::Read(std::complex<float>* out, std::size_t count, double timeoutSeconds) {
    if (!device_ || !stream_) return {0, Status::Lost};
    // One deadline covers the whole request, not each partial read.
    const double deadline = Now() + timeoutSeconds;
    std::size_t done = 0;
    while (done < count) {
        void* buffers[] = {out + done};
        int flags = 0;
        long long timeNs = 0;
        // Each wait is at most 0.1 s and never negative: with 0.03 s left it is 30000
        // microseconds, past the deadline 0.
        const long waitUs = static_cast<long>(std::max(0.0, std::min(0.1, deadline - Now())) * 1e6);
        const int n = device_->readStream(stream_, buffers, count - done, flags, timeNs, waitUs);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Samples lost to a late reader: the stream goes on.
        if (n == SOAPY_SDR_OVERFLOW || n == 0) continue;
        // A timeout before the deadline only means that one short wait ran out.
        if (n == SOAPY_SDR_TIMEOUT && Now() < deadline) continue;
        error_ = n == SOAPY_SDR_TIMEOUT ? std::string("no samples from the device") : SoapySDR::errToStr(n);
        // The count still tells how many samples at the front of the buffer were filled before the
        // loss.
        return {done, Status::Lost};
    }
    return {done, Status::Ok};
}

std::optional<std::string> FirstSoapyDevice() {
    QuietSoapy();
    try {
        const auto found = SoapySDR::Device::enumerate();
        if (found.empty()) return std::nullopt;
        return DeviceArgs(found.front());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ListSoapyDevices(std::ostream& out) {
    QuietSoapy();
    SoapySDR::KwargsList found;
    // If enumeration throws, the list stays empty and the message below is printed.
    try {
        found = SoapySDR::Device::enumerate();
    } catch (const std::exception&) {
    }
    if (found.empty()) {
        out << "No SoapySDR devices found.\n";
        return;
    }
    for (const auto& device : found) {
        out << "soapy:" << DeviceArgs(device);
        if (auto label = device.find("label"); label != device.end()) out << "  " << label->second;
        out << "\n";
        for (const auto& [key, value] : device) out << "    " << key << " = " << value << "\n";
    }
}

}  // namespace sdr
