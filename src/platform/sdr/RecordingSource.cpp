/*
 * Serves a file as a finite IQ source. Open settles the format, rate and centre, then opens the
 * data file and counts its whole samples, so nothing can be read before it succeeds. Read moves
 * position_ forward from there, converting each stretch to floats, and reports Ended once it
 * delivers less than was asked for. A file that ends exactly on a block boundary therefore shows
 * its end only on the following call, with a count of zero.
 */
#include "platform/sdr/RecordingSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/SafeFile.h"
#include "platform/sdr/Sigmf.h"

namespace sdr {

std::string MegahertzText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f MHz", hz / 1e6);
    return text;
}

RecordingSource::RecordingSource(SourceSpec spec, std::optional<double> sampleRate,
                                 std::optional<double> centreHz)
    : spec_(std::move(spec)), sampleRate_(sampleRate.value_or(0)), centreHz_(centreHz.value_or(0)) {}

RecordingSource::~RecordingSource() { Close(); }

// Metadata only fills in a rate or centre that is still zero or below, so values given to the
// constructor win, and values found by one Open are kept by the next.
std::optional<std::string> RecordingSource::Open() {
    Close();
    if (spec_.kind == SourceSpec::Kind::Sigmf) {
        auto read = platform::ReadRegularFile(spec_.metaPath);
        if (!read.data) return spec_.metaPath + ": " + read.error;
        auto meta = ParseSigmfMeta(*read.data);
        if (auto* why = std::get_if<std::string>(&meta)) return spec_.metaPath + ": " + *why;
        const auto& m = std::get<SigmfMeta>(meta);
        spec_.format = m.format;
        if (sampleRate_ <= 0) sampleRate_ = m.sampleRate;
        if (centreHz_ <= 0) centreHz_ = m.centreHz;
    } else if (sampleRate_ <= 0 || centreHz_ <= 0) {
        return spec_.dataPath + ": a raw recording needs --sample-rate and --centre";
    }
    // O_NONBLOCK keeps open from hanging on a FIFO with no writer; the fstat check below then
    // rejects anything but a regular file.
    fd_ = open(spec_.dataPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return spec_.dataPath + ": " + std::strerror(errno);
    struct stat s {};
    if (fstat(fd_, &s) != 0 || !S_ISREG(s.st_mode)) {
        Close();
        return spec_.dataPath + ": not a regular file";
    }
    // The division drops an incomplete last sample: 10 bytes of CS16 make 2 samples.
    length_ = static_cast<std::uint64_t>(s.st_size) / BytesPerSample(spec_.format);
    if (length_ == 0) {
        Close();
        return spec_.dataPath + ": holds no samples";
    }
    position_ = 0;
    return std::nullopt;
}

void RecordingSource::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

IqSource::ReadResult RecordingSource::Read(std::complex<float>* out, std::size_t count, double) {
    if (fd_ < 0) return {0, Status::Lost};
    const std::size_t bps = BytesPerSample(spec_.format);
    const std::uint64_t left = length_ - position_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    bytes_.resize(want * bps);
    std::size_t got = 0;
    while (got < bytes_.size()) {
        const ssize_t n =
            pread(fd_, bytes_.data() + got, bytes_.size() - got, static_cast<off_t>(position_ * bps + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // cut short since it was opened
        got += static_cast<std::size_t>(n);
    }
    // Only whole samples count, so position_ stays on a sample boundary even when the file was cut
    // in the middle of one.
    const std::size_t samples = got / bps;
    ConvertSamples(spec_.format, bytes_.data(), samples, out);
    position_ += samples;
    return {samples, samples < count ? Status::Ended : Status::Ok};
}

std::string RecordingSource::Name() const {
    std::string name = std::filesystem::path(spec_.dataPath).filename().string();
    const auto dot = name.rfind('.');
    // Only the last extension goes: "a.b.cu8" becomes "a.b", while ".cu8" stays whole rather than
    // becoming empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string RecordingSource::Describe() const {
    return "recording " + Name() + " at " + MegahertzText(centreHz_);
}

}  // namespace sdr
