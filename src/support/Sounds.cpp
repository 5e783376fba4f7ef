/*
 * Plays short beep patterns on the context's speaker. Sounding gates them: with the switch off it
 * returns before the panel is drawn, so a muted sound costs no redraw.
 */
#include "support/Sounds.h"

namespace support {

bool SoundOn(const core::Context& ctx) { return ctx.st.soundSwitch == "soundon"; }

namespace {
// A sound takes its time: the panel is shown before it.
bool Sounding(core::Context& ctx) {
    if (!SoundOn(ctx)) return false;
    core::ShowPanel(ctx);
    return true;
}
}  // namespace

void EntryTone(core::Context& ctx) {
    if (Sounding(ctx)) ctx.io.speaker.Tone(1300, 2);
}

void EntryBeep(core::Context& ctx) {
    if (!Sounding(ctx)) return;
    ctx.io.speaker.Tone(1300, 2);
    ctx.io.speaker.Silence(0.1);
}

void MessageBeep(core::Context& ctx) {
    if (Sounding(ctx)) ctx.io.speaker.Tone(2300, 2);
}

void FallingScale(core::Context& ctx) {
    if (!Sounding(ctx)) return;
    // Eight tones: 1000 Hz lasts 1 tick, 300 Hz lasts 0.3. Dividing by 1000.0 keeps the fraction;
    // an integer 1000 would give 0 below 1000 Hz.
    for (int hz = 1000; hz >= 300; hz -= 100) ctx.io.speaker.Tone(hz, hz / 1000.0);
}

void DeleteWarning(core::Context& ctx) {
    if (!Sounding(ctx)) return;
    for (int i = 0; i < 3; ++i) {
        ctx.io.speaker.Tone(2000, 2);
        ctx.io.speaker.Silence(1);
    }
}

}  // namespace support
