// Sound as the program sees it: stretches of mono audio stamped on the
// program's clock, handed from a source (a sound card's input, the SDR's
// demodulator) to whoever keeps or plays them; and the recordings of hits.
// Sources call from their own threads; nothing here runs on the main thread
// except Recordings' calls, which never wait on a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Audio of "any channel": a sound card hears whatever the radio is tuned to.
inline constexpr std::int64_t kAnyChannel = -1;

struct AudioBlock {
    const float* samples = nullptr;  // full scale is 1
    std::size_t count = 0;
    double sampleRate = 0;
    double startTime = 0;  // time of samples[0] on the program's monotonic clock
    // The channel the audio is of, in 100 Hz units (an SDR demodulates one
    // channel at a time, and may hand over a channel's past); kAnyChannel
    // for a sound card.
    std::int64_t channel = kAnyChannel;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // On the source's thread; must return quickly (copy what it keeps).
    virtual void Audio(const AudioBlock& block) = 0;
};

// What one recording of a hit is: where, from when, and its tags.
struct RecordingRequest {
    std::string folder;                  // the recording folder (absolute)
    std::string subfolder;               // "YYYY-MM-DD", made inside it when missing
    std::string stem;                    // "HHMMSS_FREQUENCY_NAME", no extension
    double startTime = 0;                // on the program's monotonic clock, pre-roll included
    std::int64_t channel = kAnyChannel;  // only this channel's audio (kAnyChannel: all)
    // Tags of the file.
    std::string title, frequency, mode, name, group, start, receiver;
};

// The recorder of hits: takes a file from a start time until an end time
// given later, written off the main thread. Calls are quick and never touch
// a disk.
class Recordings {
public:
    virtual ~Recordings() = default;
    // A new recording; its id. Nothing (and a failure to tell) when the
    // recorder's queue is full.
    virtual std::optional<int> Begin(const RecordingRequest& request) = 0;
    // The recording ends at `endTime` and is renamed to its name once whole;
    // with keep false it is thrown away.
    virtual void End(int id, double endTime, bool keep) = 0;
    // The file name the recording has or will have, "YYYY-MM-DD/NAME.EXT",
    // relative to the recording folder; empty when it failed with nothing
    // kept. Asked before End.
    virtual std::string FileOf(int id) = 0;
    // True once after a recording could not be written (full disk,
    // unwritable folder), until one is written again; `why` says why.
    virtual bool TakeFailure(std::string& why) = 0;
    // The extension of the files ("mp3").
    virtual std::string Extension() const = 0;
};

}  // namespace platform
