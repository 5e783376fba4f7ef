// The window backend's event handling, on SDL's null video driver (no
// display needed): events are pushed as a window system would send them and
// read back through the keyboard, mouse and clock the program uses.
#ifdef MOK_HAVE_SDL

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/KeyCodes.h"
#include "platform/sdl/SdlMachine.h"
#include "platform/sdl/SdlSpeaker.h"

namespace {

class SdlMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        machine = sdl::SdlMachine::Create(fb, sdl::SdlOptions{"mok test", false}, error);
        ASSERT_TRUE(machine) << error;
        machine->display().SetGraphicsMode();
    }
    void TearDown() override {
        machine.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    static void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }
    static void Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    static void Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    static void Close() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    }
    // Every key waiting, in order.
    std::vector<std::string> Keys() {
        std::vector<std::string> out;
        machine->clock().Sleep(0.01);  // a real wait, past the poll's event throttle
        for (std::string k = machine->keyboard().Poll(); !k.empty(); k = machine->keyboard().Poll())
            out.push_back(k);
        return out;
    }

    platform::Framebuffer fb;
    std::unique_ptr<sdl::SdlMachine> machine;
};

TEST_F(SdlMachineTest, KeysAndTextComeOnceEach) {
    Key(SDLK_SPACE);
    Text(" ");
    Key(SDLK_a);
    Text("a");
    Key(SDLK_KP_MULTIPLY, KMOD_NUM);
    Text("*");
    Key(SDLK_F1);
    Key(SDLK_RETURN, KMOD_LALT);  // full screen, not a key
    Key(SDLK_a, KMOD_LALT);
    Text("a");
    Key(SDLK_ESCAPE);
    const std::vector<std::string> expected = {" ", "a", "*", keys::F(1), keys::Extended(30), keys::kEsc};
    EXPECT_EQ(Keys(), expected);
}

TEST_F(SdlMachineTest, TypedKeysAllWaitButAHeldKeyDoesNotPileUp) {
    for (int i = 0; i < 40; ++i) Key(SDLK_F3);
    EXPECT_EQ(Keys().size(), 40u);
    Key(SDLK_UP);
    for (int i = 0; i < 10; ++i) Key(SDLK_UP, KMOD_NONE, true);
    Key(SDLK_5, KMOD_NONE, true);
    Text("5");
    EXPECT_EQ(Keys(), std::vector<std::string>{keys::kUp});
    Key(SDLK_UP, KMOD_NONE, true);  // the program has caught up: the repeat counts
    EXPECT_EQ(Keys(), std::vector<std::string>{keys::kUp});
}

TEST_F(SdlMachineTest, ClosingTheWindowQuitsButAltF4IsTheSetupKey) {
    SDL_SetModState(KMOD_LALT);  // window managers close on Alt+F4
    Close();
    EXPECT_EQ(Keys(), std::vector<std::string>{keys::AltF(4)});
    SDL_SetModState(KMOD_NONE);
    Close();
    EXPECT_THROW(machine->clock().Sleep(0.02), platform::QuitRequest);
    EXPECT_THROW(machine->keyboard().Poll(), platform::QuitRequest);
    EXPECT_THROW(machine->mouse().Buttons(), platform::QuitRequest);
    EXPECT_THROW(machine->clock().Idle(0.01), platform::QuitRequest);
}

TEST_F(SdlMachineTest, PointerKeepsToItsLimitsAndAQuickClickIsSeen) {
    platform::MouseDriver& mouse = machine->mouse();
    EXPECT_TRUE(mouse.Reset());
    mouse.SetLimits(0, 122, 639, 479);
    Mouse(SDL_MOUSEMOTION, 100, 50);
    machine->clock().Sleep(0.01);
    EXPECT_EQ(mouse.X(), 100);
    EXPECT_EQ(mouse.Y(), 122);
    mouse.SetPos(212, 318);
    EXPECT_EQ(mouse.X(), 212);
    EXPECT_EQ(mouse.Y(), 318);
    // Pressed and let go before the program looked: it still sees the press.
    Mouse(SDL_MOUSEBUTTONDOWN, 300, 200);
    Mouse(SDL_MOUSEBUTTONUP, 300, 200);
    Mouse(SDL_MOUSEBUTTONDOWN, 300, 200, SDL_BUTTON_RIGHT);
    machine->clock().Sleep(0.01);
    EXPECT_EQ(mouse.Buttons(), 2);  // as they are, until a round takes the presses in
    machine->keyboard().Poll();
    EXPECT_EQ(mouse.Buttons(), 3);
    EXPECT_EQ(mouse.X(), 300);
    machine->clock().Sleep(0.15);
    EXPECT_EQ(mouse.Buttons(), 3);  // however long the program takes over it
    machine->keyboard().Poll();     // the next round
    EXPECT_EQ(mouse.Buttons(), 2);  // the right one is still held
}

TEST_F(SdlMachineTest, TheWheelGivesUpAndDownANotchAndCtrlAltGNoKey) {
    auto wheel = [](int y, float precise) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
#if SDL_VERSION_ATLEAST(2, 0, 18)
        e.wheel.preciseY = precise;
#endif
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    };
    wheel(2, 2.0f);
    wheel(-1, -1.0f);
    Key(SDLK_g, KMOD_LCTRL | KMOD_LALT);
    Text("g");
    EXPECT_EQ(Keys(), (std::vector<std::string>{keys::kUp, keys::kUp, keys::kDown}));
}

// Short sleeps are slept with the next longer wait, but the program's clock
// shows each sleep's time at once, and never goes back.
TEST_F(SdlMachineTest, EverySleepTakesItsTimeOnTheProgramsClock) {
    platform::Clock& clock = machine->clock();
    double before = clock.Monotonic();
    for (double s : {0.002, 0.002, 0.003, 0.02, 0.001}) {
        clock.Sleep(s);
        const double now = clock.Monotonic();
        EXPECT_GE(now - before, s);
        before = now;
    }
    Key(SDLK_F3);  // input ends an idle wait early: the clock still goes on
    clock.Idle(0.5);
    EXPECT_GE(clock.Monotonic(), before);
    EXPECT_EQ(machine->keyboard().Poll(), keys::F(3));
}

// A round that left the screen as the last one did sleeps to the caller's
// deadline; a round that changed it, or a key, keeps the wait short.
TEST_F(SdlMachineTest, AStillPanelSleepsToItsDeadlineAndAKeyEndsTheSleep) {
    platform::Clock& clock = machine->clock();
    clock.IdleRepeating(0.02, clock.Monotonic() + 60);  // the first round has none to compare
    double start = clock.Monotonic();
    clock.IdleRepeating(0.02, start + 0.3);
    const double slept = clock.Monotonic() - start;
    // Up to the deadline, unless the minute of the time of day turned first.
    EXPECT_TRUE(slept >= 0.3 || clock.Now().second == 0) << slept;

    fb.PSet(10, 10, 15);  // what the round showed changed: one round
    start = clock.Monotonic();
    clock.IdleRepeating(0.02, start + 0.3);
    EXPECT_LT(clock.Monotonic() - start, 0.25);

    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Key(SDLK_F2);
    });
    start = clock.Monotonic();
    clock.IdleRepeating(0.02, start + 60);
    typist.join();
    EXPECT_LT(clock.Monotonic() - start, 2.0);  // not the sleep's end
    EXPECT_EQ(machine->keyboard().Poll(), keys::F(2));
}

// Tones through SDL's file audio driver: what reaches the device is the
// square wave, and silence alone opens no device at all.
TEST(SdlSpeaker, TonesReachTheSoundDevice) {
    const std::string file = ::testing::TempDir() + "mok-audio.raw";
    std::remove(file.c_str());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    platform::Framebuffer fb;
    std::string error;
    auto machine = sdl::SdlMachine::Create(fb, sdl::SdlOptions{"mok test", true}, error);
    ASSERT_TRUE(machine) << error;
    machine->speaker().Silence(1);
    EXPECT_FALSE(std::ifstream(file).good());
    machine->speaker().Tone(1000, 4);  // about 0.22 s
    machine->clock().Sleep(0.2);       // let the device play it out
    machine.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
    int high = 0, low = 0;
    for (std::int16_t v : samples) {
        if (v > 1000) ++high;
        if (v < -1000) ++low;
    }
    EXPECT_GT(high, 1000);
    EXPECT_GT(low, 1000);
    std::remove(file.c_str());
}

// Sound and the joystick start after the window's first frame; a tone made
// before it (the one the panel is drawn after) passes on the program's clock
// at once, so the panel is not kept waiting, and is heard once sound is up.
TEST(SdlSpeaker, SoundStartsAfterTheFirstFrameAndPlaysTheToneHeldBeforeIt) {
    const std::string file = ::testing::TempDir() + "mok-audio-held.raw";
    std::remove(file.c_str());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    platform::Framebuffer fb;
    std::string error;
    auto machine = sdl::SdlMachine::Create(fb, sdl::SdlOptions{"mok test", true}, error);
    ASSERT_TRUE(machine) << error;
    machine->display().SetGraphicsMode();
    const double before = machine->clock().Monotonic();
    machine->speaker().Tone(1000, 4);  // about 0.22 s
    EXPECT_GE(machine->clock().Monotonic() - before, 4 / 18.2 - 1e-6);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_JOYSTICK), 0u);

    fb.PSet(10, 10, 15);  // the panel drawn; the next wait shows it
    machine->clock().Sleep(0.05);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO | SDL_INIT_JOYSTICK), SDL_INIT_AUDIO | SDL_INIT_JOYSTICK);
    machine->clock().Sleep(0.3);  // let the device play it out
    machine.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    int high = 0;
    for (std::int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);) high += v > 1000;
    EXPECT_GT(high, 1000);
    std::remove(file.c_str());
}

// With no display to be had, the line names what there was to try.
struct NoDisplayCase {
    const char* x11;      // DISPLAY, null: unset
    const char* wayland;  // WAYLAND_DISPLAY, null: unset
    const char* expected;
};

TEST(SdlMachineStart, NoDisplayNamesTheDisplaysThatWereTried) {
    const NoDisplayCase cases[] = {
        {nullptr, nullptr, "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"", "", "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {nullptr, "mok-test-none", "cannot open a window on Wayland display mok-test-none"},
        {":65533", nullptr, "cannot open a window on display :65533"},
        {":65533", "mok-test-none",
         "cannot open a window on display :65533 or Wayland display mok-test-none"},
    };
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto display = keep("DISPLAY"), wayland = keep("WAYLAND_DISPLAY"),
               runtime = keep("XDG_RUNTIME_DIR");
    unsetenv("SDL_VIDEODRIVER");
    // No compositor is found under a folder without one.
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    for (const auto& c : cases) {
        c.x11 ? setenv("DISPLAY", c.x11, 1) : unsetenv("DISPLAY");
        c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(sdl::NoDisplayReason(c.x11, c.wayland), c.expected);
        platform::Framebuffer fb;
        std::string error;
        EXPECT_FALSE(sdl::SdlMachine::Create(fb, sdl::SdlOptions{"mok test", false}, error));
        EXPECT_EQ(error, c.expected);
    }
    auto restore = [](const char* name, const std::optional<std::string>& v) {
        v ? setenv(name, v->c_str(), 1) : unsetenv(name);
    };
    restore("DISPLAY", display);
    restore("WAYLAND_DISPLAY", wayland);
    restore("XDG_RUNTIME_DIR", runtime);
}

TEST(SquareWave, TonesJoinWithoutAClickAndImpossibleTonesAreSilent) {
    std::vector<std::int16_t> out;
    double phase = 0;
    sdl::SquareWave(1000, 0.01, 8000, 100, phase, out);  // 8 samples a period, 10 periods
    ASSERT_EQ(out.size(), 80u);
    EXPECT_EQ((std::vector<std::int16_t>(out.begin(), out.begin() + 8)),
              (std::vector<std::int16_t>{100, 100, 100, 100, -100, -100, -100, -100}));
    sdl::SquareWave(1000, 0.0005, 8000, 100, phase, out);  // half a period on from where it stopped
    EXPECT_EQ(out, (std::vector<std::int16_t>{100, 100, 100, 100}));
    sdl::SquareWave(1000, 0.0005, 8000, 100, phase, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{-100, -100, -100, -100}));
    for (int hz : {0, -5, 4001}) {  // silence, nonsense, above half the sample rate
        sdl::SquareWave(hz, 0.001, 8000, 100, phase, out);
        EXPECT_EQ(out, std::vector<std::int16_t>(8, 0)) << hz;
    }
}

}  // namespace

#endif  // MOK_HAVE_SDL
