// Map: the calls of the main thread and the sources; the worker's loop; one
// recording's life (open, write, complete or fail); leftovers of a crash.
#include "platform/sound/Recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/SafeFolder.h"

namespace sound {

namespace {

constexpr std::size_t kChunk = 4096;
// A leftover younger than this may be a writer's that has not locked it yet.
constexpr double kLeftoverAge = 10;
constexpr const char* kPartSuffix = ".part";

// Six letters for a temporary name. A repeated name does no harm, since Open creates its file with
// O_EXCL and draws again; that is why the clock will do when getrandom fails. The - 1 leaves out
// the string's closing zero.
std::string RandomLetters() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        auto seed =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (auto& b : bytes) b = static_cast<unsigned char>(seed >>= 5);
    }
    std::string out;
    for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

// A new name outlasts a power cut only once its folder is synced too. This is a best effort: an
// error here is not reported.
void SyncFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// Renames `temp` to `folder/stem.ext`, or "stem-2.ext" and on when taken:
// never over another file. The name given, or nothing (errno says why).
std::optional<std::string> RenameToFree(const std::string& temp, const std::string& folder,
                                        const std::string& stem, const std::string& ext) {
    for (int n = 1; n < 1000; ++n) {
        const std::string name = stem + (n > 1 ? "-" + std::to_string(n) : "") + "." + ext;
        const std::string target = folder + "/" + name;
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
        // A file system without the flag: a hard link refuses a taken name too.
        if (link(temp.c_str(), target.c_str()) == 0) {
            // The link gave the file a second name; dropping the first leaves the open descriptor
            // and its lock as they were.
            unlink(temp.c_str());
            return name;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    // Callers build their message from errno, so running out of names must set it as well.
    errno = EEXIST;
    return std::nullopt;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// One recording as the worker sees it. Takes live in a vector local to Run and are touched by the
// worker alone, so their fields need no lock. The file is not made until the first samples are
// ready; until then fd is -1 and the writer is closed.
struct Recorder::Take {
    int id = 0;
    platform::RecordingRequest request;
    std::int64_t next = 0;  // the next sample to write
    // Empty until the End command arrives or the recorder finishes.
    std::optional<std::int64_t> end;
    bool keep = true;
    bool failed = false;
    int fd = -1;
    std::string folder;  // the day's folder as resolved
    std::string temp;
    SoundWriter writer;
    // The value of next at the last checkpoint of the writer.
    std::int64_t checkpoint = 0;
};

// The worker starts inside the initialiser list and may enter Run at once, so the members Run uses
// must be initialised before worker_.
Recorder::Recorder(RecorderOptions options)
    : options_(std::move(options)),
      format_(options_.format != nullptr ? options_.format : &Formats().front()),
      timeline_(options_.rate, options_.keepSeconds),
      worker_([this] { Run(); }) {}

Recorder::~Recorder() { Finish(); }

// ---------------------------------------------------------------- calls

void Recorder::Audio(const platform::AudioBlock& block) { timeline_.Write(block); }

// Runs on the caller's thread and only queues the work. The name is chosen here so that FileOf can
// answer before the worker has made a file. A full queue or a recorder that is finishing gives no
// id, and the caller then has nothing to end.
std::optional<int> Recorder::Begin(const platform::RecordingRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (commands_.size() >= kQueueLimit || finishing_) {
        // NoteFailure would take mutex_ a second time, so its steps are repeated here under the
        // lock already held.
        if (!failed_) {
            failed_ = true;
            told_ = false;
            why_ = "the recorder is behind";
        }
        return std::nullopt;
    }
    const int id = nextId_++;
    Command command;
    command.kind = Command::Kind::Begin;
    command.id = id;
    command.request = request;
    command.request.stem = FreeStem(request.subfolder, request.stem);
    files_[id] = request.subfolder + "/" + command.request.stem + "." + format_->word;
    commands_.push_back(std::move(command));
    ++unfinished_;
    wake_.notify_one();
    return id;
}

// Call with mutex_ held. It knows only the names given in this run: asked twice for "a" it gives
// "a" and then "a-2". Files already in the folder are met later, by RenameToFree.
std::string Recorder::FreeStem(const std::string& subfolder, const std::string& stem) {
    // Only today's names can be met again.
    for (auto it = given_.begin(); it != given_.end();)
        it = it->first == subfolder ? std::next(it) : given_.erase(it);
    auto& names = given_[subfolder];
    for (int n = 1;; ++n) {
        std::string candidate = n > 1 ? stem + "-" + std::to_string(n) : stem;
        if (names.insert(candidate).second) return candidate;
    }
}

// Takes no notice of the queue limit: a recording whose end got lost would keep its take in the
// worker and leave Drain waiting.
void Recorder::End(int id, double endTime, bool keep) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Never dropped: each begun recording has one end.
    Command command;
    command.kind = Command::Kind::End;
    command.id = id;
    command.endTime = endTime;
    command.keep = keep;
    commands_.push_back(std::move(command));
    wake_.notify_one();
}

std::string Recorder::FileOf(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(id);
    return found == files_.end() ? std::string() : found->second;
}

// Hands out a failure once per spell. The spell lasts until Complete succeeds and clears failed_,
// so ten failing recordings in a row give one message.
bool Recorder::TakeFailure(std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_ || told_) return false;
    told_ = true;
    why = why_;
    return true;
}

void Recorder::NoteFailure(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;  // the spell goes on: told once
    failed_ = true;
    told_ = false;
    why_ = why;
}

// May be called again, as the destructor does: after the first join the thread is no longer
// joinable. finishing_ makes Advance end each take at the audio received so far, and stop_ lets
// Run leave once no command and no take remains.
void Recorder::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

// A round already running may have taken its batch before this call, so it does not count. With
// rounds_ at 5, an idle worker gives the target 6 and a busy one 7.
void Recorder::CatchUp() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A whole round that began after this call.
    const std::uint64_t target = rounds_ + (inRound_ ? 2 : 1);
    poked_ = true;
    wake_.notify_one();
    idle_.wait(lock, [&] { return rounds_ >= target || stop_; });
}

// Counts recordings from Begin until the worker drops them, so one that has not been ended keeps
// this waiting.
void Recorder::Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return unfinished_ == 0; });
}

// ---------------------------------------------------------------- worker

void Recorder::Run() {
    // Done before the first command is taken, so this run has no temporary files of its own yet.
    if (!options_.folder.empty()) FinishLeftovers(options_.folder);
    std::vector<std::unique_ptr<Take>> takes;
    for (;;) {
        std::deque<Command> batch;
        bool finishing;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // New audio does not wake the worker; the 50 ms limit is what keeps running takes
            // moving between commands.
            wake_.wait_for(lock, std::chrono::milliseconds(50),
                           [this] { return stop_ || poked_ || !commands_.empty(); });
            poked_ = false;
            inRound_ = true;
            batch.swap(commands_);
            finishing = finishing_;
            // Checked after the swap, under the same lock: commands queued before the stop are
            // still carried out.
            if (stop_ && batch.empty() && takes.empty()) break;
        }
        for (auto& command : batch) {
            if (command.kind == Command::Kind::Begin) {
                auto take = std::make_unique<Take>();
                take->id = command.id;
                take->request = std::move(command.request);
                take->next = timeline_.IndexOf(take->request.startTime);
                take->checkpoint = take->next;
                takes.push_back(std::move(take));
                continue;
            }
            for (auto& take : takes) {
                if (take->id != command.id) continue;
                // An end before the start, or before samples already written, is moved up to next,
                // so the length is never negative.
                take->end = std::max(take->next, timeline_.IndexOf(command.endTime));
                take->keep = command.keep;
            }
        }
        for (std::size_t i = 0; i < takes.size();) {
            if (!Advance(*takes[i], finishing)) {
                ++i;
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const Take& done = *takes[i];
                // A name that got no file may be given again.
                const auto file = files_.find(done.id);
                if ((done.failed && (file == files_.end() || file->second.empty())) || !done.keep) {
                    const auto day = given_.find(done.request.subfolder);
                    if (day != given_.end()) day->second.erase(done.request.stem);
                }
                files_.erase(done.id);
                --unfinished_;
            }
            // The following take slides into place i, so i stays put.
            takes.erase(takes.begin() + static_cast<std::ptrdiff_t>(i));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted only after the takes have moved on, so a CatchUp that returns finds the work
            // of its round done.
            ++rounds_;
            inRound_ = false;
        }
        idle_.notify_all();
    }
}

// Moves one take as far as the audio allows. True means it is over and Run may drop it; false
// means it needs another round.
bool Recorder::Advance(Take& take, bool finishing) {
    const std::int64_t head = timeline_.Head();
    // No more audio is waited for: an open end, or one beyond the head, becomes the head.
    if (finishing && (!take.end || *take.end > head)) take.end = std::max(take.next, head);
    if (!take.keep && take.end) {
        if (take.writer.IsOpen()) take.writer.Close();
        if (take.fd >= 0) {
            // Removed while still locked, so another run cannot take it for a leftover in between.
            unlink(take.temp.c_str());
            close(take.fd);
            take.fd = -1;
        }
        return true;
    }
    // A failed take writes nothing more but stays until its end is known, so that the End command
    // still finds it.
    if (take.failed) return take.end.has_value();
    const auto settle = static_cast<std::int64_t>(options_.settleSeconds * options_.rate);
    // The newest settleSeconds are left for a later round: at a rate of 48000 and 0.5 s, reading
    // stops 24000 samples behind the head. Finishing reads right up to the head.
    const std::int64_t ready = finishing ? head : head - settle;
    const std::int64_t upto = take.end ? std::min(*take.end, ready) : ready;
    if (upto > take.next) {
        // Opening waits for the first samples, so a recording without sound leaves no file behind.
        if (!take.writer.IsOpen() && !Open(take)) return take.end.has_value();
        float buffer[kChunk];
        std::size_t lost = 0;
        while (take.next < upto) {
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, upto - take.next));
            lost += timeline_.Read(take.next, count, take.request.channel, buffer);
            if (!take.writer.Write(buffer, count)) {
                Fail(take, "cannot write: " + take.writer.Error());
                return take.end.has_value();
            }
            take.next += static_cast<std::int64_t>(count);
        }
        // Lost samples do not fail the take. Each chunk is written at its full count, which keeps
        // next in step with the timeline.
        if (lost > 0) NoteFailure("audio lost: the disk was too slow");
        // At least one second of audio lies between two checkpoints, and a round makes one at
        // most.
        if (take.next - take.checkpoint >= options_.rate) {
            take.writer.Checkpoint();
            take.checkpoint = take.next;
        }
    }
    if (!take.end || take.next < *take.end) return false;
    if (!take.writer.IsOpen()) {
        take.keep = false;  // no sound came at all: nothing to keep
        return true;
    }
    // The result is not needed: Complete has already reported a failure, and the take is over
    // either way.
    Complete(take);
    return true;
}

// Leaves the take with a locked temporary file and an open writer. Each failure goes through Fail,
// which copes with a file that was or was not made.
bool Recorder::Open(Take& take) {
    const auto& request = take.request;
    std::string root;
    if (auto error = platform::WritableFolder(request.folder, true, root)) {
        Fail(take, request.folder + ": " + *error);
        return false;
    }
    if (auto error = platform::WritableFolder(root + "/" + request.subfolder, true, take.folder)) {
        Fail(take, root + "/" + request.subfolder + ": " + *error);
        return false;
    }
    for (int attempt = 0; attempt < 100 && take.fd < 0; ++attempt) {
        take.temp =
            take.folder + "/" + request.stem + "." + format_->word + "." + RandomLetters() + kPartSuffix;
        // O_EXCL and O_NOFOLLOW make sure that no existing file or link is opened. Reading is
        // needed too, since Fail inspects the file through this descriptor.
        take.fd = open(take.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another draw; after any other error errno is kept for the
        // message.
        if (take.fd < 0 && errno != EEXIST) break;
    }
    if (take.fd < 0) {
        Fail(take, take.folder + ": " + Errno("cannot make a file"));
        return false;
    }
    // Held until the file has its name: a later run leaves a locked file alone.
    flock(take.fd, LOCK_EX | LOCK_NB);
    Tags tags;
    tags.title = request.title;
    tags.artist = request.receiver;
    tags.album = request.group;
    tags.date = request.start;
    tags.comment = "frequency " + request.frequency + ", mode " + request.mode +
                   (request.name.empty() ? "" : ", name " + request.name) +
                   (request.group.empty() ? "" : ", group " + request.group) + ", start " + request.start +
                   ", receiver " + request.receiver;
    if (auto error = take.writer.Open(take.fd, *format_, options_.rate, tags)) {
        Fail(take, take.temp + ": " + *error);
        return false;
    }
    return true;
}

void Recorder::Fail(Take& take, const std::string& why) {
    take.failed = true;
    // Closed before the file is inspected below, so that the check sees it as the writer leaves
    // it.
    if (take.writer.IsOpen()) take.writer.Close();
    // Cut short (a full disk): what was written is kept when it plays, so
    // the log's row still names a file; a file that does not play goes.
    std::string kept;
    if (take.fd >= 0) {
        const auto info = ReadSoundInfo(take.fd);
        const auto name = info && info->frames > 0 && fsync(take.fd) == 0
                              ? RenameToFree(take.temp, take.folder, take.request.stem, format_->word)
                              : std::nullopt;
        if (name) {
            kept = take.request.subfolder + "/" + *name;
            SyncFolder(take.folder);
        } else {
            unlink(take.temp.c_str());
        }
        // Closing gives up the lock, so it comes after the file has been renamed or removed.
        close(take.fd);
        take.fd = -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[take.id] = kept;
    }
    // Outside the block above, because NoteFailure locks mutex_ itself.
    NoteFailure(why);
}

// The order matters: the writer is closed, the data synced, and only then is the name given, so a
// crash does not leave the final name on samples that never reached the disk. The folder is synced
// last to make the name itself last.
bool Recorder::Complete(Take& take) {
    if (!take.writer.Close()) {
        Fail(take, "cannot write: " + take.writer.Error());
        return false;
    }
    if (fsync(take.fd) != 0) {
        Fail(take, Errno("cannot write"));
        return false;
    }
    const auto name = RenameToFree(take.temp, take.folder, take.request.stem, format_->word);
    if (!name) {
        Fail(take, Errno("cannot name the file"));
        return false;
    }
    SyncFolder(take.folder);
    close(take.fd);
    take.fd = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    // May differ from the name Begin gave, when a file in the folder already had it.
    files_[take.id] = take.request.subfolder + "/" + *name;
    failed_ = false;  // a failure after this one is told again
    return true;
}

// ---------------------------------------------------------------- leftovers

int Recorder::FinishLeftovers(const std::string& folder) {
    namespace fs = std::filesystem;
    int named = 0;
    std::error_code ec;
    const uid_t user = geteuid();
    for (fs::directory_iterator day(folder, ec), end; !ec && day != end; day.increment(ec)) {
        std::error_code dayError;
        // Linked folders are passed over, so the work stays inside the recordings folder.
        if (!day->is_directory(dayError) || day->is_symlink(dayError)) continue;
        // Gathered first, because renaming or removing files during the walk could upset what the
        // iterator returns.
        std::vector<fs::path> parts;
        for (fs::directory_iterator file(day->path(), dayError); !dayError && file != end;
             file.increment(dayError)) {
            const std::string name = file->path().filename().string();
            if (name.size() > std::strlen(kPartSuffix) &&
                name.compare(name.size() - std::strlen(kPartSuffix), std::string::npos, kPartSuffix) == 0)
                parts.push_back(file->path());
        }
        for (const auto& part : parts) {
            // "STEM.EXT.XXXXXX.part"
            std::string base = part.filename().string();
            // "a.b.wav.Xy12Zq.part" loses its suffix and its random letters and splits at the last
            // dot into the stem "a.b" and the extension "wav".
            base.resize(base.size() - std::strlen(kPartSuffix));
            const auto random = base.rfind('.');
            if (random == std::string::npos) continue;
            base.resize(random);
            const auto dot = base.rfind('.');
            if (dot == std::string::npos || dot == 0) continue;
            const std::string stem = base.substr(0, dot), ext = base.substr(dot + 1);
            // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a special file from holding up the
            // start. The tests below use the descriptor, so they concern the very file opened.
            const int fd = open(part.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat sb {};
            // When fstat fails, the age is 0 and the file is left alone.
            const double age = fstat(fd, &sb) == 0 ? static_cast<double>(time(nullptr) - sb.st_mtime) : 0;
            if (!S_ISREG(sb.st_mode) || sb.st_uid != user || age < kLeftoverAge ||
                flock(fd, LOCK_EX | LOCK_NB) != 0) {
                close(fd);
                continue;
            }
            // The lock is ours from here on. A file without a playable frame is removed; any other
            // gets its proper name, or a numbered one if that is taken.
            const auto info = ReadSoundInfo(fd);
            if (!info || info->frames <= 0)
                unlink(part.c_str());
            else if (RenameToFree(part.string(), day->path().string(), stem, ext))
                ++named;
            SyncFolder(day->path().string());
            close(fd);
        }
    }
    return named;
}

}  // namespace sound
