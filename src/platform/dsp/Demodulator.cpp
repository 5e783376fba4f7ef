// Map: the mode's figures; the chain of liquid-dsp objects (mix, resample
// to the channel rate, channel filter, gain control, demodulator, audio
// filters, decimation to 48 kHz); the work on a block.
#include "platform/dsp/Demodulator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {

constexpr float kStopBand = 60;  // dB
constexpr double kPi = 3.14159265358979323846;

struct Figures {
    double channelRate;    // samples a second where the channel is filtered and demodulated
    double lowHz, highHz;  // the pass band around the channel's frequency
    double deviation;      // FM: the deviation that gives full scale
    double deemphasis;     // seconds; 0 for none
};

Figures FiguresOf(Mode mode) {
    switch (mode) {
        case Mode::Lsb:
            return {48000, -3000, -200, 0, 0};
        case Mode::Usb:
            return {48000, 200, 3000, 0, 0};
        case Mode::AmN:
            return {48000, -2500, 2500, 0, 0};
        case Mode::AmW:
            return {48000, -5000, 5000, 0, 0};
        case Mode::FmN:
            // Land mobile voice: 2.5 kHz deviation; its pre-emphasis rises
            // from 300 Hz, so the de-emphasis falls from there (530 us).
            return {48000, -6000, 6000, 5000, 530e-6};
        case Mode::FmW:
            return {240000, -100000, 100000, 75000, 75e-6};
    }
    return {48000, -6000, 6000, 5000, 0};
}

}  // namespace

double ChannelBandwidth(Mode mode) {
    switch (mode) {
        case Mode::Lsb:
        case Mode::Usb:
            return 2800;
        case Mode::AmN:
            return 5000;
        case Mode::AmW:
            return 10000;
        case Mode::FmN:
            return 12500;
        case Mode::FmW:
            return 200000;
    }
    return 12500;
}

std::vector<float> LowPass(unsigned length, double cutoff) {
    std::vector<float> taps(length);
    liquid_firdes_kaiser(length, static_cast<float>(cutoff), kStopBand, 0, taps.data());
    double sum = 0;
    for (float t : taps) sum += t;
    for (float& t : taps) t = static_cast<float>(t / sum);
    return taps;
}

struct Demodulator::Chain {
    Figures figures{};
    bool fm = false, am = false, ssb = false;
    // The mixer: a phasor turned by one step a sample, in double precision
    // (liquid's oscillator leaves spurs 25 dB down at some offsets).
    std::complex<double> phasor{1, 0};
    msresamp_crcf resampler = nullptr;
    firfilt_cccf channel = nullptr;  // complex taps: a side band is not symmetric
    unsigned channelLength = 0;
    agc_crcf gain = nullptr;
    bool gainSet = false;
    std::size_t seen = 0;  // samples at the channel rate since the start
    freqdem fmDemod = nullptr;
    iirfilt_rrrf deemphasis = nullptr;
    iirfilt_rrrf dcBlock = nullptr;  // SSB's hum
    // AM: the carrier's level, the envelope smoothed over about 0.1 s; the
    // audio is the envelope's swing about it, so any level sounds the same.
    double carrier = 0;
    double carrierStep = 0;
    std::size_t carrierCount = 0;     // samples in the estimate: it starts as their plain mean
    iirfilt_rrrf lowCut = nullptr;    // FM-N: the sub-audible tone (CTCSS)
    firdecim_rrrf toAudio = nullptr;  // FM-W: 240 kHz to 48 kHz, 15 kHz audio
    unsigned decimation = 1;
    unsigned toAudioLength = 0;
    float level = 1;
    std::vector<std::complex<float>> mixed, resampled, filtered;
    std::vector<float> demodulated, pending;

    ~Chain() {
        if (resampler) msresamp_crcf_destroy(resampler);
        if (channel) firfilt_cccf_destroy(channel);
        if (gain) agc_crcf_destroy(gain);
        if (fmDemod) freqdem_destroy(fmDemod);
        if (deemphasis) iirfilt_rrrf_destroy(deemphasis);
        if (dcBlock) iirfilt_rrrf_destroy(dcBlock);
        if (lowCut) iirfilt_rrrf_destroy(lowCut);
        if (toAudio) firdecim_rrrf_destroy(toAudio);
    }
};

Demodulator::Demodulator(Mode mode, double inputRate)
    : mode_(mode), inputRate_(inputRate), chain_(std::make_unique<Chain>()) {
    Chain& c = *chain_;
    c.figures = FiguresOf(mode);
    const Figures& f = c.figures;
    c.fm = mode == Mode::FmN || mode == Mode::FmW;
    c.am = mode == Mode::AmN || mode == Mode::AmW;
    c.ssb = mode == Mode::Lsb || mode == Mode::Usb;
    c.resampler = msresamp_crcf_create(static_cast<float>(f.channelRate / inputRate), kStopBand);

    // The channel filter: a low pass as wide as half the band, moved to the
    // band's middle (for a side band, off the carrier).
    if (mode != Mode::FmW) {
        const double half = (f.highHz - f.lowHz) / 2;
        const double middle = (f.highHz + f.lowHz) / 2;
        c.channelLength = 129;
        const std::vector<float> taps = LowPass(c.channelLength, half / f.channelRate);
        std::vector<std::complex<float>> shifted(c.channelLength);
        const double centre = (c.channelLength - 1) / 2.0;
        for (unsigned i = 0; i < c.channelLength; ++i) {
            const double phase = 2 * kPi * middle / f.channelRate * (i - centre);
            shifted[i] = taps[i] * std::complex<float>(static_cast<float>(std::cos(phase)),
                                                       static_cast<float>(std::sin(phase)));
        }
        c.channel = firfilt_cccf_create(shifted.data(), c.channelLength);
    }
    if (c.ssb) {
        c.gain = agc_crcf_create();
        // Settles within a syllable; room for the peaks below full scale.
        agc_crcf_set_bandwidth(c.gain, 5e-4f);
        agc_crcf_set_scale(c.gain, 0.35f);
        c.dcBlock = iirfilt_rrrf_create_dc_blocker(5e-3f);
    }
    if (c.am) c.carrierStep = 1 - std::exp(-1.0 / (0.1 * f.channelRate));
    if (c.fm) {
        c.fmDemod = freqdem_create(static_cast<float>(f.deviation / f.channelRate));
        // One pole at 1 / (2 pi tau): y[n] = (1 - a) x[n] + a y[n-1].
        const float a = static_cast<float>(std::exp(-1.0 / (f.deemphasis * f.channelRate)));
        float b[2] = {1 - a, 0};
        float den[2] = {1, -a};
        c.deemphasis = iirfilt_rrrf_create(b, 2, den, 2);
    }
    if (mode == Mode::FmN) {
        c.lowCut =
            iirfilt_rrrf_create_prototype(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_HIGHPASS, LIQUID_IIRDES_SOS, 4,
                                          static_cast<float>(250 / kAudioRate), 0, 1, kStopBand);
    }
    if (mode == Mode::FmW) {
        c.decimation = static_cast<unsigned>(std::lround(f.channelRate / kAudioRate));
        c.toAudioLength = 12 * c.decimation + 1;
        std::vector<float> taps = LowPass(c.toAudioLength, 15000 / f.channelRate);
        c.toAudio = firdecim_rrrf_create(c.decimation, taps.data(), c.toAudioLength);
    }
    // About the same loudness in every mode for a usual modulation (FM-N's
    // de-emphasis takes the middle of the voice down by about 10 dB).
    c.level = mode == Mode::FmN ? 2.0f : mode == Mode::FmW ? 0.7f : 0.9f;
    Reset();
}

Demodulator::~Demodulator() = default;

void Demodulator::Reset() {
    Chain& c = *chain_;
    c.phasor = {1, 0};
    msresamp_crcf_reset(c.resampler);
    if (c.channel) firfilt_cccf_reset(c.channel);
    if (c.gain) agc_crcf_reset(c.gain);
    c.gainSet = false;
    c.seen = 0;
    if (c.fmDemod) freqdem_reset(c.fmDemod);
    if (c.deemphasis) iirfilt_rrrf_reset(c.deemphasis);
    if (c.dcBlock) iirfilt_rrrf_reset(c.dcBlock);
    c.carrier = 0;
    c.carrierCount = 0;
    if (c.lowCut) iirfilt_rrrf_reset(c.lowCut);
    if (c.toAudio) firdecim_rrrf_reset(c.toAudio);
    c.pending.clear();
}

double Demodulator::DelaySeconds() const {
    const Chain& c = *chain_;
    double delay = msresamp_crcf_get_delay(c.resampler) / c.figures.channelRate;
    if (c.channel) delay += (c.channelLength - 1) / 2.0 / c.figures.channelRate;
    if (c.toAudio) delay += (c.toAudioLength - 1) / 2.0 / c.figures.channelRate;
    return delay;
}

void Demodulator::Process(const std::complex<float>* iq, std::size_t count, double offsetHz,
                          std::vector<float>& out) {
    if (count == 0) return;
    Chain& c = *chain_;
    const Figures& f = c.figures;
    c.mixed.resize(count);
    const std::complex<double> turn = std::polar(1.0, -2 * kPi * offsetHz / inputRate_);
    std::complex<double> w = c.phasor;
    for (std::size_t i = 0; i < count; ++i) {
        c.mixed[i] = iq[i] * std::complex<float>(static_cast<float>(w.real()), static_cast<float>(w.imag()));
        w *= turn;
    }
    c.phasor = w / std::abs(w);

    c.resampled.resize(static_cast<std::size_t>(std::ceil(1 + 2 * f.channelRate / inputRate_ * count)) + 8);
    unsigned produced = 0;
    msresamp_crcf_execute(c.resampler, c.mixed.data(), static_cast<unsigned>(count), c.resampled.data(),
                          &produced);
    if (produced == 0) return;
    std::complex<float>* samples = c.resampled.data();
    if (c.channel) {
        c.filtered.resize(produced);
        firfilt_cccf_execute_block(c.channel, samples, produced, c.filtered.data());
        samples = c.filtered.data();
    }
    c.seen += produced;
    if (c.gain) {
        // The gain starts from the signal once the filters have filled.
        if (!c.gainSet && c.seen > 2 * c.channelLength) {
            agc_crcf_init(c.gain, samples, produced);
            c.gainSet = true;
        }
        agc_crcf_execute_block(c.gain, samples, produced, samples);
    }

    c.demodulated.resize(produced);
    float* audio = c.demodulated.data();
    if (c.fm) {
        freqdem_demodulate_block(c.fmDemod, samples, produced, audio);
        iirfilt_rrrf_execute_block(c.deemphasis, audio, produced, audio);
        if (c.lowCut) iirfilt_rrrf_execute_block(c.lowCut, audio, produced, audio);
    } else if (c.am) {
        const bool filled = c.seen > 2 * c.channelLength;
        for (unsigned i = 0; i < produced; ++i) {
            const double envelope = std::abs(samples[i]);
            if (!filled) {
                audio[i] = 0;  // the filters still filling
                continue;
            }
            ++c.carrierCount;
            c.carrier +=
                std::max(c.carrierStep, 1.0 / static_cast<double>(c.carrierCount)) * (envelope - c.carrier);
            // 100 % modulation swings half scale.
            audio[i] = c.carrier > 0 ? static_cast<float>(0.5 * (envelope / c.carrier - 1)) : 0.0f;
        }
    } else {
        for (unsigned i = 0; i < produced; ++i) audio[i] = samples[i].real();
        iirfilt_rrrf_execute_block(c.dcBlock, audio, produced, audio);
    }

    if (c.toAudio) {
        c.pending.insert(c.pending.end(), audio, audio + produced);
        const std::size_t blocks = c.pending.size() / c.decimation;
        const std::size_t start = out.size();
        out.resize(start + blocks);
        firdecim_rrrf_execute_block(c.toAudio, c.pending.data(), static_cast<unsigned>(blocks),
                                    out.data() + start);
        c.pending.erase(c.pending.begin(),
                        c.pending.begin() + static_cast<std::ptrdiff_t>(blocks * c.decimation));
        for (std::size_t i = start; i < out.size(); ++i) out[i] = std::clamp(out[i] * c.level, -1.0f, 1.0f);
        return;
    }
    for (unsigned i = 0; i < produced; ++i) out.push_back(std::clamp(audio[i] * c.level, -1.0f, 1.0f));
}

}  // namespace dsp
