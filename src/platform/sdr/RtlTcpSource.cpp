#include "platform/sdr/RtlTcpSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/net/Tcp.h"
#include "platform/sdr/RtlTcpProtocol.h"
#include "platform/sdr/SampleFormat.h"

namespace sdr {

namespace {

// rtl_tcp hands on whole USB transfers of 128 k samples (55 ms at 2.4 MS/s):
// the one filling when the command came is partly the old window's.
constexpr double kRtlTcpSettleSeconds = 0.07;
constexpr double kConnectSeconds = 2.0;

}  // namespace

RtlTcpSource::RtlTcpSource(std::string host, int port, DeviceSettings settings)
    : host_(std::move(host)),
      port_(port),
      settings_(settings),
      rate_(settings.sampleRate > 0 ? settings.sampleRate : kRtlSdrRate),
      centre_(settings.centreHz) {}

RtlTcpSource::~RtlTcpSource() { Close(); }

void RtlTcpSource::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // A leftover byte belongs to the old connection and would shift every pair of the next one.
    heldByte_ = -1;
}

// Sends one command whole, resuming after partial writes, since a fragment would put the server
// out of step with later commands. A full socket buffer is waited on until a single one-second
// deadline; on failure the reason is left in error_.
bool RtlTcpSource::Send(std::uint8_t code, std::uint32_t value) {
    const auto bytes = rtltcp::EncodeCommand({code, value});
    std::size_t done = 0;
    const double deadline = net::NowSeconds() + 1.0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, net::PollMs(deadline)) <= 0) {
                error_ = "the server takes no commands";
                return false;
            }
        } else {
            error_ = n < 0 ? std::strerror(errno) : "connection closed";
            return false;
        }
    }
    return true;
}

std::optional<std::string> RtlTcpSource::Open() {
    Close();
    std::string why;
    fd_ = net::ConnectTcp(host_, port_, kConnectSeconds, why);
    const std::string where = "rtl_tcp server at " + host_ + ":" + std::to_string(port_);
    if (fd_ < 0) return where + ": " + why;
    std::uint8_t header[rtltcp::kHeaderBytes];
    std::size_t got = 0;
    const double deadline = net::NowSeconds() + kConnectSeconds;
    // TCP may deliver the 12 bytes in pieces, so they are gathered under one deadline. Asking only
    // for what is missing leaves the first samples in the socket for Read.
    while (got < sizeof header) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, net::PollMs(deadline)) <= 0) break;
        const ssize_t n = recv(fd_, header + got, sizeof header - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (!rtltcp::ParseHeader(header, got)) {
        Close();
        return where + ": no \"RTL0\" header (not an rtl_tcp server)";
    }
    const bool manual = settings_.gainDb.has_value();
    // The chain stops at the first failed command. A gain goes out only in manual mode, in tenths:
    // 28.0 dB is sent as 280. A negative ppm travels as two's complement, so -1 becomes
    // 0xFFFFFFFF.
    const bool sent =
        Send(rtltcp::kSampleRate, static_cast<std::uint32_t>(std::lround(rate_))) &&
        Send(rtltcp::kFrequency, static_cast<std::uint32_t>(std::llround(centre_))) &&
        Send(rtltcp::kGainMode, manual ? 1 : 0) &&
        (!manual || Send(rtltcp::kGain, static_cast<std::uint32_t>(std::lround(*settings_.gainDb * 10)))) &&
        Send(rtltcp::kFrequencyCorrection,
             static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(settings_.ppm)))) &&
        Send(rtltcp::kAgc, manual ? 0 : 1);
    if (!sent) {
        const std::string error = where + ": " + error_;
        Close();
        return error;
    }
    error_.clear();
    return std::nullopt;
}

bool RtlTcpSource::Retune(double centreHz) {
    if (fd_ < 0) return false;
    if (!Send(rtltcp::kFrequency, static_cast<std::uint32_t>(std::llround(centreHz)))) return false;
    // Set only after the command went out whole, so a failed retune still reports the old centre.
    centre_ = centreHz;
    // What already waits here was sent before the command: drop it, keeping
    // the pairs in step.
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
        bytes_.resize(static_cast<std::size_t>(waiting));
        const ssize_t n = recv(fd_, bytes_.data(), bytes_.size(), MSG_DONTWAIT);
        if (n > 0) {
            std::size_t count = static_cast<std::size_t>(n);
            // The first dropped byte completes the held one's pair. With a byte held and 6
            // dropped, 5 remain: two pairs and a new odd byte, which is held in turn.
            if (heldByte_ >= 0) {
                heldByte_ = -1;
                --count;
            }
            if (count % 2 == 1) heldByte_ = bytes_[static_cast<std::size_t>(n) - 1];
        }
    }
    return true;
}

double RtlTcpSource::SettleSeconds() const { return settings_.settle.value_or(kRtlTcpSettleSeconds); }

IqSource::ReadResult RtlTcpSource::Read(std::complex<float>* out, std::size_t count, double timeoutSeconds) {
    if (fd_ < 0) return {0, Status::Lost};
    const double deadline = net::NowSeconds() + timeoutSeconds;
    std::size_t done = 0;
    bytes_.resize(2 * count);
    while (done < count) {
        std::size_t have = 0;
        if (heldByte_ >= 0) {
            bytes_[0] = static_cast<std::uint8_t>(heldByte_);
            have = 1;
            heldByte_ = -1;
        }
        // Never asks for more than the caller still needs: for 4 samples with a byte held, that is
        // 7 bytes. A filled request thus ends on a pair and holds nothing over.
        const std::size_t want = 2 * (count - done) - have;
        ssize_t n = recv(fd_, bytes_.data() + have, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) n = 0;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing arrived to pair with it, so the byte goes back before waiting; otherwise a
            // timeout would lose it.
            if (have) heldByte_ = bytes_[0];
            pollfd p{fd_, POLLIN, 0};
            const int ready = poll(&p, 1, net::PollMs(deadline));
            if (ready == 0) {
                error_ = "no samples from the server";
                return {done, Status::Lost};
            }
            continue;
        }
        if (n <= 0) {
            error_ = n == 0 ? "the server closed the connection" : std::strerror(errno);
            Close();
            return {done, Status::Lost};
        }
        const std::size_t total = have + static_cast<std::size_t>(n);
        const std::size_t pairs = total / 2;
        ConvertSamples(SampleFormat::CU8, bytes_.data(), pairs, out + done);
        done += pairs;
        // With 1 byte held and 4 received, two pairs are converted and the fifth byte waits for
        // its partner.
        if (total % 2 == 1) heldByte_ = bytes_[total - 1];
    }
    return {done, Status::Ok};
}

std::string RtlTcpSource::Describe() const { return "rtl_tcp at " + host_ + ":" + std::to_string(port_); }

}  // namespace sdr
