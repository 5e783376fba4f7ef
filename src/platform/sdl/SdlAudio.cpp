// Map: the audio subsystem and the device list; capture (a running count of
// samples anchors each block's time); playback (a ring the callback drains).
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/sdl/QuietStderr.h"

namespace sdl {

namespace {

constexpr int kPlayRate = 48000;
// Capture that falls further than this behind its count is stamped afresh
// (the device stopped or dropped samples).
constexpr double kDriftLimit = 0.25;
// The playback keeps at most this much waiting.
constexpr double kMaxWaiting = 0.12;

// The audio subsystem for as long as one of these lives.
class AudioSystem {
public:
    AudioSystem() {
        QuietStderr quiet;
        ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!ok_) error_ = SDL_GetError();
    }
    ~AudioSystem() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }

private:
    bool ok_ = false;
    std::string error_;
};

}  // namespace

void AskShortSoundDelays() {
    // PulseAudio hands SDL's capture over a second late unless the client
    // asks for less (read once, when SDL first connects); a stamp a second
    // late would shift every recording. The operator's own setting wins.
    setenv("PULSE_LATENCY_MSEC", "30", 0);
}

std::optional<AudioDevices> ListAudioDevices(std::string& error) {
    AudioSystem system;
    if (!system.Ok()) {
        error = "no sound system: " + system.Error();
        return std::nullopt;
    }
    AudioDevices devices;
    for (int capture = 0; capture < 2; ++capture) {
        const int count = SDL_GetNumAudioDevices(capture);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, capture);
            if (name != nullptr) (capture ? devices.inputs : devices.outputs).emplace_back(name);
        }
    }
    return devices;
}

// ---------------------------------------------------------------- capture

struct SdlCapture::Impl {
    AudioSystem system;
    SDL_AudioDeviceID device = 0;
    platform::AudioSink* sink = nullptr;
    TimeSource now;
    double rate = 0;
    bool anchored = false;
    double anchor = 0;  // time of the first sample counted
    std::uint64_t counted = 0;

    static void Callback(void* user, Uint8* stream, int length) {
        auto& self = *static_cast<Impl*>(user);
        const auto count = static_cast<std::size_t>(length) / sizeof(float);
        if (count == 0) return;
        // Samples reach us late and sometimes in bursts, never early: the
        // earliest start the count allows is the truest. A start much later
        // than the count says means the device stopped for a while.
        const double now = self.now();
        self.counted += count;
        const double estimate = now - static_cast<double>(self.counted) / self.rate;
        if (!self.anchored || estimate - self.anchor > kDriftLimit) {
            self.anchored = true;
            self.counted = count;
            self.anchor = now - static_cast<double>(count) / self.rate;
        } else if (estimate < self.anchor) {
            self.anchor = estimate;
        }
        platform::AudioBlock block;
        block.samples = reinterpret_cast<const float*>(stream);
        block.count = count;
        block.sampleRate = self.rate;
        block.startTime = self.anchor + static_cast<double>(self.counted - count) / self.rate;
        self.sink->Audio(block);
    }
};

SdlCapture::SdlCapture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlCapture::~SdlCapture() {
    if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);
}

std::unique_ptr<SdlCapture> SdlCapture::Open(const std::string& device, int rate, platform::AudioSink& sink,
                                             TimeSource now, std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->system.Ok()) {
        error = "no sound system: " + impl->system.Error();
        return nullptr;
    }
    impl->sink = &sink;
    impl->now = std::move(now);
    impl->rate = rate;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &Impl::Callback;
    want.userdata = impl.get();
    SDL_AudioSpec have{};
    {
        QuietStderr quiet;
        impl->device = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
    }
    if (impl->device == 0) {
        error = std::string("cannot open ") + (device.empty() ? "the default input" : device) + ": " +
                SDL_GetError();
        return nullptr;
    }
    SDL_PauseAudioDevice(impl->device, 0);
    return std::unique_ptr<SdlCapture>(new SdlCapture(std::move(impl)));
}

// ---------------------------------------------------------------- playback

struct SdlPlayback::Impl {
    AudioSystem system;
    SDL_AudioDeviceID device = 0;
    TimeSource now;
    float gain = 1;
    double bufferSeconds = 0;
    std::mutex mutex;
    std::vector<float> ring;  // waiting samples, oldest first
    std::size_t readAt = 0;
    bool sounding = false;
    std::atomic<double> onset{0};

    static void Callback(void* user, Uint8* stream, int length) {
        auto& self = *static_cast<Impl*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        const auto count = static_cast<std::size_t>(length) / sizeof(float);
        std::lock_guard<std::mutex> lock(self.mutex);
        const std::size_t waiting = self.ring.size() - self.readAt;
        const std::size_t take = std::min(waiting, count);
        std::memcpy(out, self.ring.data() + self.readAt, take * sizeof(float));
        std::fill(out + take, out + count, 0.0f);
        self.readAt += take;
        if (self.readAt == self.ring.size()) {
            self.ring.clear();
            self.readAt = 0;
        }
        if (take > 0 && !self.sounding) self.onset.store(self.now());
        self.sounding = take > 0;
    }
};

SdlPlayback::SdlPlayback(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlPlayback::~SdlPlayback() {
    if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);
}

std::unique_ptr<SdlPlayback> SdlPlayback::Open(const std::string& device, int volume, TimeSource now,
                                               std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (!impl->system.Ok()) {
        error = "no sound system: " + impl->system.Error();
        return nullptr;
    }
    impl->now = std::move(now);
    // The ear hears loudness about as the square of the setting.
    const double share = std::clamp(volume, 0, 100) / 100.0;
    impl->gain = static_cast<float>(share * share);
    SDL_AudioSpec want{};
    want.freq = kPlayRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;  // about 11 ms: the delay to the ear stays short
    want.callback = &Impl::Callback;
    want.userdata = impl.get();
    SDL_AudioSpec have{};
    {
        QuietStderr quiet;
        impl->device = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 0, &want, &have, 0);
    }
    if (impl->device == 0) {
        error = std::string("cannot open ") + (device.empty() ? "the default output" : device) + ": " +
                SDL_GetError();
        return nullptr;
    }
    impl->bufferSeconds = static_cast<double>(have.samples) / kPlayRate;
    SDL_PauseAudioDevice(impl->device, 0);
    return std::unique_ptr<SdlPlayback>(new SdlPlayback(std::move(impl)));
}

void SdlPlayback::Audio(const platform::AudioBlock& block) {
    if (block.count == 0 || block.sampleRate != kPlayRate) return;
    Impl& p = *impl_;
    std::lock_guard<std::mutex> lock(p.mutex);
    p.ring.erase(p.ring.begin(), p.ring.begin() + static_cast<std::ptrdiff_t>(p.readAt));
    p.readAt = 0;
    const auto limit = static_cast<std::size_t>(kMaxWaiting * kPlayRate);
    if (p.ring.size() + block.count > limit) {
        // Behind (the samples come faster than real time): start afresh.
        p.ring.clear();
    }
    const std::size_t at = p.ring.size();
    p.ring.resize(at + block.count);
    for (std::size_t i = 0; i < block.count; ++i) p.ring[at + i] = block.samples[i] * p.gain;
}

double SdlPlayback::OnsetTime() const { return impl_->onset.load(); }
double SdlPlayback::BufferSeconds() const { return impl_->bufferSeconds; }

}  // namespace sdl
