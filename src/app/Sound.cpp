/*
 * Wires the sound of a run between its sources and the hit recorder. Listen attaches a listener to
 * the hit log; Open then configures it and builds the recorder before the sources that feed it,
 * which are either a sound input or the SDR demodulator. Close takes this down from the sources
 * towards the recorder, so that nothing still writes when the recordings are finished. What the
 * build lacks is refused with a line when the options need it.
 */
#include "app/Sound.h"

#include <filesystem>

#include "log/HitRecordings.h"
#ifdef MOK_HAVE_SDL
#include "platform/sdl/SdlAudio.h"
#endif
#ifdef MOK_HAVE_SOUND
#include "platform/sound/Recorder.h"
#endif
#ifdef MOK_HAVE_DSP
#include "platform/dsp/DemodWorker.h"
#endif

namespace app {

namespace {

// Shared by the recorder and the sound input, which must agree on it.
constexpr int kRecordRate = 16000;
// Beyond the pre-roll and the hang, what a slow disk may fall behind by.
constexpr double kBacklogSeconds = 30;

// The output the SDR's audio plays on: "" for the default device, nothing for none.
std::optional<std::string> OutputDevice(const Options& o) {
    // Headless is silent only while --audio-out is not given: "default" still opens the default
    // device in a headless run.
    if (o.audioOut == "none" || (o.audioOut.empty() && o.headless)) return std::nullopt;
    if (o.audioOut.empty() || o.audioOut == "default") return std::string();
    return o.audioOut;
}

}  // namespace

// An input counts only together with --record, because Open captures into a recorder and nowhere
// else.
bool UsesSoundDevice(const Options& o, bool sdr) {
    return (!o.record.empty() && o.audioIn != "none") || (sdr && OutputDevice(o).has_value());
}

void PrepareSound() {
#ifdef MOK_HAVE_SDL
    sdl::AskShortSoundDelays();
#endif
}

struct SoundSession::Impl {
    Options options;
    std::unique_ptr<platform::Recordings> recordingsOwner;
    // This, `recordings` and `recorder` point into the object recordingsOwner holds. The sources
    // are declared after the owner, so they are destroyed before it.
    platform::AudioSink* recorderSink = nullptr;
    platform::Recordings* recordings = nullptr;
    // True when the demodulator feeds the recorder, false when a sound input does.
    bool perChannel = false;
    std::unique_ptr<hitlog::HitRecordings> listener;
#ifdef MOK_HAVE_SOUND
    sound::Recorder* recorder = nullptr;
#endif
#ifdef MOK_HAVE_SDL
    std::unique_ptr<sdl::SdlCapture> capture;
    std::unique_ptr<sdl::SdlPlayback> playback;
#endif
#ifdef MOK_HAVE_DSP
    std::unique_ptr<dsp::DemodWorker> demod;
#endif
    std::string lastFailure;
    hitlog::Recorder* log = nullptr;
    std::string logPath;
};

SoundSession::SoundSession() : impl_(std::make_unique<Impl>()) {}
// Covers callers that leave early after Open. After an explicit Close it runs the steps a second
// time, so each of them must stand repeating.
SoundSession::~SoundSession() { Close(); }

std::optional<std::string> SoundSession::Open(const Options& o, bool sdr, const SoundClock& clock) {
    Impl& s = *impl_;
    s.options = o;
    const auto& now = clock.now;
    // The listener got default options in Listen, since the run's options arrive only here.
    if (s.listener) {
        hitlog::RecordingOptions options;
        options.folder = std::filesystem::path(o.record).lexically_normal().string();
        // Without a log file the path is empty and logFolder keeps its default.
        if (!s.logPath.empty())
            options.logFolder = std::filesystem::path(s.logPath).parent_path().lexically_normal().string();
        options.preroll = o.recordPreroll;
        options.hang = o.recordHang;
        options.minimum = o.recordMin;
        s.listener->Configure(options);
    }
    const bool input = o.audioIn != "none";
    if (!o.record.empty()) {
        // Without an SDR the sound input is the only source a recording could have.
        if (!input && !sdr)
            return std::string(
                "--record needs sound: --audio-in DEVICE or default (the radio's speaker or line out "
                "into the computer), or an SDR receiver");
#ifdef MOK_HAVE_SOUND
        sound::RecorderOptions options;
        options.format = sound::FindFormat(o.recordFormat);
        if (options.format == nullptr) return "--record-format " + o.recordFormat + ": not in this build";
        options.rate = kRecordRate;
        // With a pre-roll of 2 s and a hang of 3 s this keeps 35 s.
        options.keepSeconds = o.recordPreroll + o.recordHang + kBacklogSeconds;
        options.folder = o.record;
        auto recorder = std::make_unique<sound::Recorder>(options);
        // The plain pointers are taken before the move; moving the owner does not move the
        // recorder itself, so they stay valid.
        s.recorder = recorder.get();
        s.recorderSink = recorder.get();
        s.recordings = recorder.get();
        s.recordingsOwner = std::move(recorder);
#else
        return std::string("--record: this build has no recordings (it lacks libsndfile)");
#endif
    }
#ifdef MOK_HAVE_SDL
    // Without --record there is no sink, so an input named alone is never opened.
    if (input && s.recorderSink != nullptr) {
        std::string error;
        s.capture = sdl::SdlCapture::Open(o.audioIn == "default" ? std::string() : o.audioIn, kRecordRate,
                                          *s.recorderSink, now, error);
        if (!s.capture) return "--audio-in " + o.audioIn + ": " + error;
    }
    if (sdr) {
        if (const auto device = OutputDevice(o)) {
            std::string error;
            s.playback = sdl::SdlPlayback::Open(*device, o.volume, now, error);
            // Without a sound card a window still scans; asked for by name, it must be there.
            if (!s.playback && !o.audioOut.empty()) return "--audio-out " + o.audioOut + ": " + error;
        }
    }
#else
    if (input && s.recorderSink != nullptr)
        return std::string("--audio-in: this build has no sound (it lacks SDL2)");
#endif
#ifdef MOK_HAVE_DSP
    if (sdr) {
        dsp::DemodOptions options;
        // A tenth of a second over the pre-roll: 2 s of pre-roll keeps 2.1 s.
        options.historySeconds = o.recordPreroll + 0.1;
        options.timeOffset = clock.sampleTimeOffset;
        // Asked for only when the sample time is fixed, which main does for a recording played
        // headless.
        options.waitForRoom = clock.sampleTimeOffset.has_value();
        options.now = now;
        platform::AudioSink* speaker = nullptr;
#ifdef MOK_HAVE_SDL
        speaker = s.playback.get();
#endif
        // A radio's speaker, when given, is what the recordings hear.
        platform::AudioSink* recorder = input ? nullptr : s.recorderSink;
        // With a sound input given the demodulator gets no recorder, so the two never feed it at
        // once.
        s.perChannel = recorder != nullptr;
        // Nothing to hear and nothing to keep: nothing is demodulated.
        if (speaker != nullptr || recorder != nullptr)
            s.demod = std::make_unique<dsp::DemodWorker>(speaker, recorder, options);
    }
#else
    if (sdr && !input && s.recorderSink != nullptr)
        return std::string("--record: this build cannot demodulate (it lacks liquid-dsp); use --audio-in");
#endif
    // Reached only when everything above opened, so a refused start never hands the listener a
    // recorder.
    if (s.listener && s.recordings != nullptr) {
        s.listener->Use(*s.recordings);
        s.listener->PerChannel(s.perChannel);
    }
    return std::nullopt;
}

// Must come before Open: called later, the listener would stay unconfigured and never be given the
// recorder.
void SoundSession::Listen(hitlog::Recorder& log, const std::string& logPath) {
    Impl& s = *impl_;
    s.logPath = logPath;
    s.log = &log;
    s.listener = std::make_unique<hitlog::HitRecordings>(hitlog::RecordingOptions{});
    log.Listen(*s.listener, true);  // a recording's cut keeps to the hit's real end
}

// Stays true after Close, which finishes the recorder but keeps it.
bool SoundSession::Recording() const { return impl_->recordings != nullptr; }

sdr::IqTap SoundSession::Tap() {
#ifdef MOK_HAVE_DSP
    if (impl_->demod) return impl_->demod->Tap();
#endif
    return {};
}

// The demodulator stops before the playback it writes to is destroyed, and the recorder finishes
// after both possible sources. The demodulator object stays, still built on the old speaker
// pointer, so the caller first takes the tap off the SDR link, as main does.
void SoundSession::Close() {
    Impl& s = *impl_;
#ifdef MOK_HAVE_SDL
    s.capture.reset();
#endif
#ifdef MOK_HAVE_DSP
    if (s.demod) s.demod->Stop();
#endif
#ifdef MOK_HAVE_SDL
    s.playback.reset();
#endif
#ifdef MOK_HAVE_SOUND
    if (s.recorder != nullptr) {
        s.recorder->Finish();
        std::string why;
        if (s.recorder->TakeFailure(why)) s.lastFailure = why;
    }
#endif
    // The listener's failure is used only when no other is known, so the recorder's own reason
    // wins.
    if (s.listener && !s.listener->LastFailure().empty() && s.lastFailure.empty())
        s.lastFailure = s.listener->LastFailure();
}

std::string SoundSession::LastFailure() const { return impl_->lastFailure; }

// A system with no devices still succeeds and prints "(none)"; only a failed query returns false.
bool ListAudio(std::ostream& out, std::string& error) {
#ifdef MOK_HAVE_SDL
    const auto devices = sdl::ListAudioDevices(error);
    if (!devices) return false;
    out << "Sound outputs (--audio-out):\n";
    if (devices->outputs.empty()) out << "  (none)\n";
    for (const auto& name : devices->outputs) out << "  " << name << "\n";
    out << "Sound inputs (--audio-in):\n";
    if (devices->inputs.empty()) out << "  (none)\n";
    for (const auto& name : devices->inputs) out << "  " << name << "\n";
    return true;
#else
    (void)out;
    error = "this build has no sound (it lacks SDL2)";
    return false;
#endif
}

}  // namespace app
