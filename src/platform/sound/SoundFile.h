// Sound files through libsndfile: the formats a recording may have, writing
// one on a descriptor the caller owns (so it can hold a lock on it), and
// reading back how long a file plays.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sound {

struct Format {
    const char* word;   // as --record-format takes it, also the extension
    int sndfileFormat;  // SF_FORMAT_* container | encoding
};

// flac, wav, ogg (Vorbis), mp3 (MPEG layer III).
const std::vector<Format>& Formats();
const Format* FindFormat(const std::string& word);

struct Tags {
    std::string title, artist, album, date, comment;
};

class SoundWriter {
public:
    SoundWriter() = default;
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // Starts a mono file at `rate` on `fd` (left open on close). An error
    // text when libsndfile refuses.
    std::optional<std::string> Open(int fd, const Format& format, int rate, const Tags& tags);
    // False when not all went in (a full disk); `Error` says why.
    bool Write(const float* samples, std::size_t count);
    // What is written so far becomes readable where the format allows it
    // (a WAV's header), so a crash leaves a file that plays.
    void Checkpoint();
    // Ends the file (the encoder's last frames, the header); false on failure.
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Error() const { return error_; }

private:
    void* file_ = nullptr;  // SNDFILE*
    bool wav_ = false;
    std::string error_;
};

// Seconds of sound in a file, or nothing when it cannot be read as one;
// `frames` > 0 tells a file that plays.
struct SoundInfo {
    double seconds = 0;
    long long frames = 0;
    int rate = 0;
    int channels = 0;
};
std::optional<SoundInfo> ReadSoundInfo(const std::string& path);
// The same for an open descriptor (left open).
std::optional<SoundInfo> ReadSoundInfo(int fd);

// The whole file as mono samples (the first channel), for tests and tools.
std::optional<std::vector<float>> ReadSamples(const std::string& path, int& rate);

}  // namespace sound
