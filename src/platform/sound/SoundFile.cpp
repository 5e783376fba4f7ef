/*
 * Encodes mono float samples into one of four formats, and measures or decodes finished files. A
 * SoundWriter goes through Open, then Write as often as needed, then Close; file_ is set once
 * libsndfile has opened the descriptor and is null again after Close, and Write, Checkpoint and
 * Close test for that null first. Both ReadSoundInfo overloads open a handle and pass it to
 * InfoOf, while ReadSamples opens and closes its own.
 */
#include "platform/sound/SoundFile.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>

namespace sound {

namespace {

SNDFILE* File(void* file) { return static_cast<SNDFILE*>(file); }

// Takes over the handle and closes it, so a caller must not use it afterwards. A null handle, from
// a failed open, gives nothing; a file that opens but holds no frames still gives a result, with
// `frames` 0.
std::optional<SoundInfo> InfoOf(SNDFILE* file, const SF_INFO& info) {
    if (file == nullptr) return std::nullopt;
    SoundInfo out;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.frames = static_cast<long long>(info.frames);
    // A FLAC cut short does not know its length: count what plays.
    if (info.frames <= 0 || info.frames == SF_COUNT_MAX) {
        // sf_readf_float counts frames, not floats: 4096 frames of stereo need 8192 floats.
        std::vector<float> buffer(4096 * static_cast<std::size_t>(std::max(1, info.channels)));
        long long frames = 0;
        sf_count_t got;
        while ((got = sf_readf_float(file, buffer.data(), 4096)) > 0) frames += got;
        out.frames = frames;
    }
    out.seconds = info.samplerate > 0 ? static_cast<double>(out.frames) / info.samplerate : 0;
    sf_close(file);
    return out;
}

}  // namespace

// FindFormat hands out pointers into this list, so it is static and const. The order matters too:
// the recorder takes the first entry when no format is given.
const std::vector<Format>& Formats() {
    static const std::vector<Format> formats = {
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    return formats;
}

const Format* FindFormat(const std::string& word) {
    for (const auto& f : Formats())
        if (word == f.word) return &f;
    return nullptr;
}

// Closes a file left open but drops the result; only Close tells whether the end was written.
SoundWriter::~SoundWriter() {
    if (file_ != nullptr) sf_close(File(file_));
}

std::optional<std::string> SoundWriter::Open(int fd, const Format& format, int rate, const Tags& tags) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format.sndfileFormat;
    if (!sf_format_check(&info)) return std::string("libsndfile cannot write ") + format.word;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    // There is no handle to ask after a failed open; null makes libsndfile give the error of that
    // open.
    if (file == nullptr) return std::string(sf_strerror(nullptr));
    file_ = file;
    wav_ = (format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    // Tags go in before the first sample: some containers write them first.
    const std::pair<int, const std::string*> strings[] = {
        {SF_STR_TITLE, &tags.title}, {SF_STR_ARTIST, &tags.artist},   {SF_STR_ALBUM, &tags.album},
        {SF_STR_DATE, &tags.date},   {SF_STR_COMMENT, &tags.comment},
    };
    for (const auto& [kind, text] : strings)
        if (!text->empty()) sf_set_string(file, kind, text->c_str());
    if ((format.sndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        // Speech from a receiver: a variable rate of modest quality is plenty.
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        double level = 0.5;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    return std::nullopt;
}

bool SoundWriter::Write(const float* samples, std::size_t count) {
    if (file_ == nullptr) return false;
    const sf_count_t done = sf_write_float(File(file_), samples, static_cast<sf_count_t>(count));
    if (done == static_cast<sf_count_t>(count) && sf_error(File(file_)) == SF_ERR_NO_ERROR) return true;
    error_ = sf_strerror(File(file_));
    return false;
}

void SoundWriter::Checkpoint() {
    if (file_ != nullptr && wav_) sf_command(File(file_), SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

bool SoundWriter::Close() {
    if (file_ == nullptr) return false;
    const int result = sf_close(File(file_));
    // The handle is gone after sf_close even when it fails, so the error text comes from the
    // returned number.
    file_ = nullptr;
    if (result == 0) return true;
    error_ = sf_error_number(result);
    return false;
}

std::optional<SoundInfo> ReadSoundInfo(const std::string& path) {
    SF_INFO info{};
    return InfoOf(sf_open(path.c_str(), SFM_READ, &info), info);
}

std::optional<SoundInfo> ReadSoundInfo(int fd) {
    // A descriptor just written to stands at its end, so it is rewound first; one that cannot seek
    // gives nothing.
    if (lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    SF_INFO info{};
    return InfoOf(sf_open_fd(fd, SFM_READ, &info, SF_FALSE), info);
}

std::optional<std::vector<float>> ReadSamples(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return std::nullopt;
    rate = info.samplerate;
    const auto channels = static_cast<std::size_t>(std::max(1, info.channels));
    std::vector<float> frame(4096 * channels);
    std::vector<float> out;
    sf_count_t got;
    // Channels are interleaved: in stereo, frames 0, 1 and 2 take their first channel from floats
    // 0, 2 and 4.
    while ((got = sf_readf_float(file, frame.data(), 4096)) > 0)
        for (sf_count_t i = 0; i < got; ++i) out.push_back(frame[static_cast<std::size_t>(i) * channels]);
    sf_close(file);
    return out;
}

}  // namespace sound
