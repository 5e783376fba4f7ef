// The recorder of hits: the last stretch of audio kept by time (so a
// recording can begin before the hit opened), and one worker thread that
// writes each recording under a temporary name of its own, locked while it
// is written, and renames it once whole. A full disk or an unwritable
// folder loses that recording only (a file cut short by a full disk is kept
// as far as it plays); the next one tries again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/Sound.h"
#include "platform/sound/SoundFile.h"
#include "platform/sound/Timeline.h"

namespace sound {

struct RecorderOptions {
    const Format* format = nullptr;  // nullptr: the first of Formats()
    int rate = 16000;                // what the sources hand over
    // How much audio is kept: the pre-roll, the hang and a slow disk's
    // backlog must fit.
    double keepSeconds = 30;
    // Audio younger than this is not written yet: a source may still hand
    // over a channel's past for it.
    double settleSeconds = 0.25;
    // The folder whose leftovers of an earlier run are finished at start
    // (empty: none looked for).
    std::string folder;
};

class Recorder : public platform::Recordings, public platform::AudioSink {
public:
    explicit Recorder(RecorderOptions options);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Audio(const platform::AudioBlock& block) override;

    std::optional<int> Begin(const platform::RecordingRequest& request) override;
    void End(int id, double endTime, bool keep) override;
    std::string FileOf(int id) override;
    bool TakeFailure(std::string& why) override;
    std::string Extension() const override { return format_->word; }

    // The end of the run: every recording ends where the audio ends (or
    // at its own end, when sooner) and is finished; then the worker stops.
    void Finish();
    // For tests: wait until every recording asked for so far is finished;
    // until the worker has written all it can have now.
    void Drain();
    void CatchUp();

    // Recordings an earlier run left under their temporary names (it
    // crashed or was killed): one that plays gets its name, one that does
    // not is removed; a file still locked by its writer is left alone.
    // Returns how many were named.
    static int FinishLeftovers(const std::string& folder);

    static constexpr std::size_t kQueueLimit = 64;

private:
    struct Take;
    struct Command {
        enum class Kind { Begin, End } kind = Kind::Begin;
        int id = 0;
        platform::RecordingRequest request;
        double endTime = 0;
        bool keep = true;
    };

    void Run();
    // Writes what the take can have now; true when it is done with.
    bool Advance(Take& take, bool finishing);
    bool Open(Take& take);
    void Fail(Take& take, const std::string& why);
    bool Complete(Take& take);
    void NoteFailure(const std::string& why);
    // `stem`, or "stem-2" and on: one not given out yet (under mutex_).
    std::string FreeStem(const std::string& subfolder, const std::string& stem);

    RecorderOptions options_;
    const Format* format_;
    Timeline timeline_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Command> commands_;
    std::map<int, std::string> files_;  // id -> file name, relative to the folder
    // The names given out this run, by day: two hits in one second on one
    // channel get names of their own before either file is made.
    std::map<std::string, std::set<std::string>> given_;
    int nextId_ = 1;
    int unfinished_ = 0;
    std::uint64_t rounds_ = 0;  // of the worker's loop
    bool poked_ = false;
    bool inRound_ = false;
    bool finishing_ = false;
    bool stop_ = false;
    bool failed_ = false;
    bool told_ = false;
    std::string why_;
    std::thread worker_;
};

}  // namespace sound
