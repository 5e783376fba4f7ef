#include "platform/sdl/SdlSpeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/QuietStderr.h"

namespace sdl {

namespace {

constexpr double kTickSeconds = 1.0 / 18.2;
constexpr std::int16_t kLevel = 6000;  // a square wave is loud; keep it modest
// Sound still waiting beyond this is stale (the clock fell behind); drop it.
constexpr double kMaxBacklog = 0.5;
// No sound of the program is nearly this long; it bounds the buffer.
constexpr double kMaxToneSeconds = 30.0;
// The device closes after this long without a sound.
constexpr double kQuietSeconds = 5.0;

}  // namespace

void SquareWave(int hz, double seconds, int rate, std::int16_t level, double& phase,
                std::vector<std::int16_t>& out) {
    out.clear();
    if (!(seconds > 0) || rate <= 0) return;
    const auto count = static_cast<std::size_t>(std::llround(seconds * rate));
    out.resize(count, 0);
    // Above half the sample rate a tone cannot be made; it is silence.
    if (hz <= 0 || static_cast<long long>(hz) * 2 > rate) return;
    const double perSample = static_cast<double>(hz) / rate;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = phase < 0.5 ? level : static_cast<std::int16_t>(-level);
        phase += perSample;
        if (phase >= 1.0) phase -= std::floor(phase);
    }
}

SdlSpeaker::SdlSpeaker(platform::Clock& clock, bool sound) : clock_(clock), sound_(sound) {}

void SdlSpeaker::Start() {
    if (started_) return;
    started_ = true;
    owe_ = nullptr;
    if (!sound_) return;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        // The file and null drivers are for whoever asks for them by name; for
        // the rest of us they mean there is no sound device.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver == nullptr || (std::getenv("SDL_AUDIODRIVER") == nullptr &&
                                  (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0))) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        available_ = true;
    }
    // Their time has passed already: they are only heard, a little late.
    for (const Held& h : held_) Queue(h.hz, h.seconds);
    held_.clear();
}

SdlSpeaker::~SdlSpeaker() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (available_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSpeaker::OpenDevice() {
    if (device_ != 0) return true;
    Start();
    if (!available_) return false;
    QuietStderr quiet;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0 || have.freq <= 0) {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        // No device to be had: stay silent rather than try again at every beep.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        available_ = false;
        return false;
    }
    rate_ = have.freq;
    phase_ = 0;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlSpeaker::CloseIfQuiet(double now) {
    if (device_ == 0 || now - lastSound_ < kQuietSeconds || SDL_GetQueuedAudioSize(device_) != 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlSpeaker::Queue(int hz, double seconds) {
    // Silence needs no device; a tone opens it.
    if (device_ == 0 && (hz <= 0 || !OpenDevice())) return;
    lastSound_ = clock_.Monotonic();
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
    if (owe_) {
        if (sound_) held_.push_back({hz, seconds});
        owe_(seconds);
        return;
    }
    Queue(hz, seconds);
    clock_.Sleep(seconds);
}

void SdlSpeaker::Silence(double ticks) { Tone(0, ticks); }

}  // namespace sdl
