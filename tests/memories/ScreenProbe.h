// A context over the headless machine that also records the screen as it was
// whenever a key was taken, and for each tone whether any text was on the
// screen (a browser page still shown) or the screen had just been cleared.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/Platform.h"
#include "state/Context.h"

namespace testing_support {

class ScreenProbe {
public:
    struct ToneSeen {
        int hz;
        bool textShown;
    };

    // `render`: the panel's render for the probe's context (the fixture's).
    ScreenProbe(platform::Platform& io, const core::WorkingState& st,
                const std::function<void(core::Context&)>& render)
        : keyboard_(io.keyboard, io.screen, shots),
          speaker_(io.speaker, io.screen, tones),
          io_{io.screen, io.display, keyboard_,   io.mouse, speaker_,
              io.clock,  io.serial,  io.gamePort, io.shell},
          ctx{st, io_} {
        ctx.render = render;
    }

    static std::string Text(const platform::Framebuffer& s, int row, int col, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>(s.CellAt(row, col + i).ch);
        return out;
    }

    std::vector<platform::Framebuffer> shots;
    std::vector<ToneSeen> tones;

private:
    class Keyboard : public platform::Keyboard {
    public:
        Keyboard(platform::Keyboard& inner, platform::Framebuffer& screen,
                 std::vector<platform::Framebuffer>& shots)
            : inner_(inner), screen_(screen), shots_(shots) {}
        std::string Poll() override {
            std::string key = inner_.Poll();
            if (!key.empty()) shots_.push_back(screen_);
            return key;
        }

    private:
        platform::Keyboard& inner_;
        platform::Framebuffer& screen_;
        std::vector<platform::Framebuffer>& shots_;
    };

    class Speaker : public platform::Speaker {
    public:
        Speaker(platform::Speaker& inner, platform::Framebuffer& screen, std::vector<ToneSeen>& tones)
            : inner_(inner), screen_(screen), tones_(tones) {}
        void Tone(int hz, double ticks) override {
            bool text = false;
            for (int r = 1; r <= platform::Framebuffer::kRows && !text; ++r) {
                for (int c = 1; c <= platform::Framebuffer::kCols && !text; ++c)
                    text = screen_.CellAt(r, c).written;
            }
            tones_.push_back({hz, text});
            inner_.Tone(hz, ticks);
        }
        void Silence(double ticks) override { inner_.Silence(ticks); }

    private:
        platform::Speaker& inner_;
        platform::Framebuffer& screen_;
        std::vector<ToneSeen>& tones_;
    };

    Keyboard keyboard_;
    Speaker speaker_;
    platform::Platform io_;

public:
    core::Context ctx;
};

}  // namespace testing_support
