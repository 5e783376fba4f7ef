#include "platform/sdl/SdlSpeaker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace sdl {

namespace {

constexpr double kTickSeconds = 1.0 / 18.2;
constexpr std::int16_t kLevel = 6000;  // a square wave is loud; keep it modest
// Sound still waiting beyond this is stale (the clock fell behind); drop it.
constexpr double kMaxBacklog = 0.5;
// No sound of the program is nearly this long; it bounds the buffer.
constexpr double kMaxToneSeconds = 30.0;

}  // namespace

void SquareWave(int hz, double seconds, int rate, std::int16_t level, double& phase,
                std::vector<std::int16_t>& out) {
    out.clear();
    if (!(seconds > 0) || rate <= 0) return;
    const auto count = static_cast<std::size_t>(std::llround(seconds * rate));
    out.resize(count, 0);
    // Above half the sample rate a tone cannot be made; it is silence.
    if (hz <= 0 || hz * 2 > rate) return;
    const double perSample = static_cast<double>(hz) / rate;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = phase < 0.5 ? level : static_cast<std::int16_t>(-level);
        phase += perSample;
        if (phase >= 1.0) phase -= std::floor(phase);
    }
}

namespace {

// Holds stderr on /dev/null while it lives: a machine without a sound card
// makes the sound libraries print pages of errors, and no sound is no error here.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace

SdlSpeaker::SdlSpeaker(platform::Clock& clock, bool sound) : clock_(clock) {
    if (!sound) return;
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
}

SdlSpeaker::~SdlSpeaker() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlSpeaker::Queue(int hz, double seconds) {
    if (device_ == 0) return;
    const double backlog = static_cast<double>(SDL_GetQueuedAudioSize(device_)) / (2.0 * rate_);
    if (backlog > kMaxBacklog) SDL_ClearQueuedAudio(device_);
    if (hz <= 0 && SDL_GetQueuedAudioSize(device_) == 0) return;  // silence on an idle device is free
    SquareWave(hz, std::min(seconds, kMaxToneSeconds), rate_, kLevel, phase_, buffer_);
    if (!buffer_.empty()) {
        SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(buffer_.size() * sizeof(std::int16_t)));
    }
}

void SdlSpeaker::Tone(int hz, double ticks) {
    if (!(ticks > 0)) return;
    const double seconds = ticks * kTickSeconds;
    Queue(hz, seconds);
    clock_.Sleep(seconds);
}

void SdlSpeaker::Silence(double ticks) {
    if (!(ticks > 0)) return;
    const double seconds = ticks * kTickSeconds;
    Queue(0, seconds);
    clock_.Sleep(seconds);
}

}  // namespace sdl
